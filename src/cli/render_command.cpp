#include "cli/render_command.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>

#include "animation/animation.h"
#include "cli/options.h"
#include "game/game.h"
#include "game/pictures.h"
#include "game/view.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "platform/pngio.h"
#include "scene/scene.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* usage =
    "usage: tandrel --render PICFILE --output OUT.png [--priority]\n"
    "       tandrel --render GAMEDIR|PICDIR --output DIR [--priority] [-j N|--jobs=N] [--quiet]\n"
    "       tandrel --render GAMEDIR --picture N --output OUT.png [--priority]\n"
    "               [--view V [--loop L] [--cel C] --at X,Y [--priority P]] [--lens walk]\n"
    "       tandrel --render PICFILE --animate OUT.gif [--priority] [--fps N]\n"
    "       tandrel --render GAMEDIR --picture N --animate OUT.gif [--priority] [--fps N]\n"
    "       (tandrel --help lists every mode, option and key)\n";

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "tandrel: %s\n", message.c_str());
    return status;
}

int usageError(const std::string& message) {
    std::fputs(usage, stderr);
    return fail(message, 2);
}

// Writes an image of the picture area as an indexed PNG: the 16 colours of
// the rasters, and the graphics mode's further default colours for higher
// values, so that every pixel has its palette entry.
std::string writeImage(const std::string& output, const std::uint8_t* pixels) {
    const int highest = *std::max_element(pixels, pixels + picture::rasterBytes);
    std::string error;
    if (!platform::writeIndexed(output, 320, picture::picHeight, pixels, platform::defaultPalette().data(),
                             std::max(16, highest + 1), &error))
        return "cannot write " + output + ": " + error;
    return "";
}

// Renders the codes into the canvas; an empty answer when done, else what
// went wrong, naming the picture as `name`. The canvas is the caller's, so
// that renders on several threads never share one; nothing on this path
// touches a global.
std::string renderInto(picture::Canvas& canvas, const std::vector<std::uint8_t>& codes, const std::string& name) {
    canvas.picDrawEnabled = canvas.priDrawEnabled = false;
    if (auto unknown = picture::renderCodes(canvas, codes)) return "damaged picture " + name + ": " + picture::describe(*unknown);
    return "";
}

// Renders the codes into the canvas and writes the PNG of the visual (or
// priority) raster; an empty answer when done, else what went wrong.
std::string renderToPng(const std::vector<std::uint8_t>& codes, const std::string& name, const std::string& output,
                        bool priority, picture::Canvas& canvas) {
    if (std::string failure = renderInto(canvas, codes, name); !failure.empty()) return failure;
    return writeImage(output, (priority ? canvas.priority : canvas.picture).data());
}

// Reads, renders and writes one picture file; running out of memory throws
// std::bad_alloc.
int renderPicture(const std::string& picFile, const std::string& output, bool priority) {
    std::string error;
    auto codes = picture::readPicture(picFile, &error);
    if (!codes) {
        // A file that cannot be opened is reported in the system's words.
        const std::string why = platform::openFailure(picFile);
        return fail("cannot read picture " + picFile + ": " + (why.empty() ? error : why), 1);
    }
    auto canvas = std::make_unique<picture::Canvas>();
    const std::string failure = renderToPng(*codes, picFile, output, priority, *canvas);
    return failure.empty() ? 0 : fail(failure, 1);
}

// Writes the animated GIF of the codes (named `name` in messages); the file
// is replaced only when all of it was written.
int writeAnimation(const std::vector<std::uint8_t>& codes, const std::string& name, const std::string& output,
                   bool priority, int fps) {
    std::string error;
    const auto gif = animation::encodeAnimation(codes, priority, fps, &error);
    if (!gif) return fail("damaged picture " + name + ": " + error, 1);
    if (!platform::writeFileExact(output, *gif, &error)) return fail("cannot write " + output + ": " + error, 1);
    return 0;
}

// ---- every picture of a game or a folder ----------------------------------------

struct Job {
    int number;
    std::string name;  // in messages: PICTURE.n of a game, the file's path in a folder
    std::string path;  // a folder's file; empty for a game's picture
    std::string failure;
};

struct Batch {
    std::string folder, output;
    bool priority = false, quiet = false;
    int threads = 1;
};

// The progress line on a terminal: pictures done of the total, and the rate.
class Progress {
public:
    Progress(std::size_t total, bool shown) : total(total), shown(shown), start(Clock::now()), last(start) {}
    void update(std::size_t done, bool final = false) {
        if (!shown) return;
        const auto now = Clock::now();
        if (!final && now - last < std::chrono::milliseconds(100)) return;
        last = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        std::fprintf(stderr, "\rrendered %zu of %zu pictures, %.0f a second ", done, total,
                     seconds > 0 ? double(done) / seconds : 0.0);
        if (final) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::size_t total;
    bool shown;
    Clock::time_point start, last;
};

// One picture of a batch: read from the game or the folder, rendered, written
// as OUTPUT/PICTURE.n.png; an empty answer when done.
std::string renderJob(const Job& job, const game::Game* gameFolder, const Batch& batch, picture::Canvas& canvas) {
    try {
        std::string why;
        auto bytes = gameFolder ? game::readPicture(*gameFolder, job.number, &why)
                                : picture::readPicture(job.path, &why, true);
        if (!bytes) return "cannot read picture " + job.name + ": " + why;
        const auto codes = picture::pictureCodes(std::move(*bytes));
        const std::string output = game::joinPath(batch.output, game::pictureFileName(job.number) + ".png");
        return renderToPng(codes, job.name, output, batch.priority, canvas);
    } catch (const std::bad_alloc&) {
        return "cannot render picture " + job.name + ": not enough memory";
    }
}

int renderBatch(const Batch& batch) {
    game::FolderPictures listed = game::listPictures(batch.folder);
    if (!listed.error.empty()) return fail(listed.error, 1);
    const bool isGame = listed.game.has_value();
    const game::Game gameFolder = isGame ? std::move(*listed.game) : game::Game();
    if (isGame)
        for (const std::string& note : gameFolder.notes) std::fprintf(stderr, "tandrel: %s\n", note.c_str());
    std::vector<Job> jobs;
    for (const game::PictureFile& p : listed.pictures) {
        if (isGame)
            jobs.push_back({p.number, p.name, "", ""});
        else
            jobs.push_back({p.number, game::joinPath(batch.folder, p.name), game::joinPath(batch.folder, p.name), ""});
    }
    // Files named like pictures that name none (PICTURE.BAK, PICTURE.1000)
    // are no pictures: named, and the run goes on.
    for (const std::string& other : listed.others)
        std::fprintf(stderr, "tandrel: left out %s: not a picture name (PICTURE.0 to PICTURE.999)\n",
                     game::joinPath(batch.folder, other).c_str());
    if (jobs.empty()) return fail("no pictures in " + batch.folder, 1);
    std::error_code ec;
    fs::create_directories(batch.output, ec);
    if (ec) return fail("cannot make the folder " + batch.output + ": " + ec.message(), 1);

    // Two files of one number in a folder (PICTURE.7 and PICTURE.007, or
    // picture.7 and PICTURE.7) would write one image: the first listed (the
    // name the picture is written under) is rendered, the other named and
    // left out, and the run fails.
    for (std::size_t i = 1; i < jobs.size(); ++i)
        if (jobs[i].number == jobs[i - 1].number)
            jobs[i].failure = "left out " + jobs[i].name + ": " + jobs[i - 1].name + " has the same number";

    Progress progress(jobs.size(), !batch.quiet && isatty(STDERR_FILENO));
    // The images wait under temporary names and are flushed and put in
    // place together, a chunk at a time: no flush a file.
    platform::beginWriteBatch();
    // Each picture allocates and frees the same buffers (the code bytes, the
    // encoder's state, the PNG): the heap keeps them instead of giving its
    // top back to the system after every picture.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    // Each worker takes the next picture and renders it into its own canvas.
    std::atomic<std::size_t> next{0}, done{0};
    auto work = [&](picture::Canvas* canvas, bool reports) {
        for (std::size_t i; (i = next++) < jobs.size();) {
            Job& job = jobs[i];
            if (job.failure.empty()) job.failure = renderJob(job, isGame ? &gameFolder : nullptr, batch, *canvas);
            ++done;
            if (reports) progress.update(done);
        }
    };
    const std::size_t threads = std::min<std::size_t>(std::size_t(std::max(1, batch.threads)), jobs.size());
    std::vector<std::unique_ptr<picture::Canvas>> canvases;
    for (std::size_t t = 0; t < threads; ++t) canvases.push_back(std::make_unique<picture::Canvas>());
    if (threads == 1) {
        work(canvases[0].get(), true);
    } else {
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work, canvases[t].get(), false);
        while (done < jobs.size()) {
            progress.update(done);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (auto& w : workers) w.join();
    }
    progress.update(done, true);
    const std::vector<std::string> unplaced = platform::endWriteBatch();

    int failed = 0;
    for (const Job& job : jobs)
        if (!job.failure.empty()) ++failed, fail(job.failure, 1);
    for (const std::string& failure : unplaced) ++failed, fail("cannot write " + failure, 1);
    if (failed) fail(std::to_string(failed) + " of " + std::to_string(jobs.size()) + " pictures not rendered", 1);
    return failed ? 1 : 0;
}

// ---- one picture of a game, with an object or the walk lens ----------------------

struct Room {
    std::string folder, output;
    int picture = 0;
    bool priorityScreen = false;  // --priority without a value
    bool walkLens = false;
    std::optional<int> view;
    int loop = 0, cel = 0;
    std::optional<scene::Placement> at;
};

int renderRoom(const Room& room) {
    game::Game g;
    std::string error;
    if (!game::openGame(room.folder, g, &error)) return fail(error, 1);
    for (const std::string& note : g.notes) std::fprintf(stderr, "tandrel: %s\n", note.c_str());
    auto bytes = game::readPicture(g, room.picture, &error);
    if (!bytes) return fail("cannot read picture " + game::pictureFileName(room.picture) + ": " + error, 1);
    // The object is read before anything is drawn or written.
    std::optional<game::Cel> cel;
    if (room.view) {
        const std::string name = game::viewName(*room.view);
        if (!game::findEntry(g, game::ResourceType::View, *room.view))
            return fail("the game has no view " + std::to_string(*room.view) + " (" + name + ")", 1);
        const auto view = game::readView(g, *room.view, &error);
        if (!view) return fail("damaged view " + error, 1);
        if (std::size_t(room.loop) >= view->loops.size())
            return fail(name + " has no loop " + std::to_string(room.loop) + " (it has " +
                            std::to_string(view->loops.size()) + ")",
                        1);
        const auto& cels = view->loops[std::size_t(room.loop)];
        if (std::size_t(room.cel) >= cels.size())
            return fail(name + " loop " + std::to_string(room.loop) + " has no cel " + std::to_string(room.cel) +
                            " (it has " + std::to_string(cels.size()) + ")",
                        1);
        cel = game::celImage(*view, room.loop, room.cel);
    }
    auto canvas = std::make_unique<picture::Canvas>();
    const std::string name = game::pictureFileName(room.picture);
    const auto codes = picture::pictureCodes(std::move(*bytes));
    if (std::string failure = renderInto(*canvas, codes, name); !failure.empty()) return fail(failure, 1);
    scene::Image image = room.walkLens         ? scene::walkLens(*canvas)
                         : room.priorityScreen ? scene::Image(canvas->priority.begin(),
                                                              canvas->priority.begin() + picture::rasterBytes)
                                               : scene::visualImage(*canvas);
    if (cel) scene::drawObject(image, *canvas, *cel, *room.at);
    const std::string failure = writeImage(room.output, image.data());
    return failure.empty() ? 0 : fail(failure, 1);
}

// A whole number from `low` to `high`.
std::optional<int> number(const std::string& text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || n < low || n > high) return std::nullopt;
    return int(n);
}

}  // namespace

int renderCommand(const std::vector<std::string>& args) {
    std::string picFile, output, animate;
    std::optional<int> fps;
    Batch batch;
    Room room;
    bool priority = false, picture = false, objectOptions = false, jobOptions = false, hasAt = false;
    // With an object, --priority is followed by the object's fixed priority.
    const bool withView = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "--view" || a.rfind("--view=", 0) == 0;
    });
    const auto parsed = cli::parseOptions(
        args, {{"output", 0, "--output needs a file name"},
               {"priority", 0, withView ? "--priority with --view needs the object's priority, 4 to 15" : nullptr},
               {"quiet"},
               {"jobs", 'j', "-j needs a number of threads"},
               {"picture", 0, "--picture needs a picture number, 0 to 255"},
               {"view", 0, "--view needs a number, 0 to 255"},
               {"loop", 0, "--loop needs a number, 0 to 255"},
               {"cel", 0, "--cel needs a number, 0 to 255"},
               {"at", 0, "--at needs the object's bottom-left pixel as X,Y"},
               {"lens", 0, "--lens needs walk"},
               {"animate", 0, "--animate needs a file name"},
               {"fps", 0, "--fps needs frames a second, 1 to 100"}});
    if (!parsed.error.empty()) return usageError(parsed.error);
    for (const auto& [name, value] : parsed.options) {
        if (name == "output") {
            output = value;
        } else if (name == "priority" && withView) {
            const auto n = number(value, scene::lowestFixedPriority, scene::highestFixedPriority);
            if (!n) return usageError("--priority with --view needs the object's priority, 4 to 15");
            (room.at ? *room.at : room.at.emplace()).priority = n;
        } else if (name == "priority") {
            priority = true;
        } else if (name == "picture") {
            const auto n = number(value, 0, 255);
            if (!n) return usageError("--picture needs a picture number, 0 to 255");
            room.picture = *n;
            picture = true;
        } else if (name == "view" || name == "loop" || name == "cel") {
            const auto n = number(value, 0, 255);
            if (!n) return usageError("--" + name + " needs a number, 0 to 255");
            if (name == "view") room.view = *n;
            if (name == "loop") room.loop = *n;
            if (name == "cel") room.cel = *n;
            objectOptions = true;
        } else if (name == "at") {
            const std::size_t comma = value.find(',');
            const auto x = comma != std::string::npos ? number(value.substr(0, comma), -1000, 1000) : std::nullopt;
            const auto y = comma != std::string::npos ? number(value.substr(comma + 1), -1000, 1000) : std::nullopt;
            if (!x || !y) return usageError("--at needs the object's bottom-left pixel as X,Y");
            auto& at = room.at ? *room.at : room.at.emplace();
            at.x = *x;
            at.y = *y;
            objectOptions = hasAt = true;
        } else if (name == "lens") {
            if (value != "walk") return usageError("--lens needs walk");
            room.walkLens = true;
        } else if (name == "animate") {
            animate = value;
        } else if (name == "fps") {
            fps = number(value, animation::lowestFps, animation::highestFps);
            if (!fps) return usageError("--fps needs frames a second, 1 to 100: " + value);
        } else if (name == "quiet") {
            batch.quiet = jobOptions = true;
        } else if (name == "jobs") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < 0 || n > 1024) return usageError("-j needs a number of threads: " + value);
            batch.threads = n == 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : int(n);
            jobOptions = true;
        }
    }
    for (const std::string& operand : parsed.operands) {
        if (!picFile.empty()) return usageError("more than one picture file: " + operand);
        picFile = operand;
    }
    if (fps && animate.empty()) return usageError("--fps goes with --animate");
    if (!animate.empty()) {
        if (!output.empty()) return usageError("--animate writes the GIF: not with --output");
        if (objectOptions || withView || room.walkLens || jobOptions)
            return usageError("--animate takes --priority and --fps only");
        if (picFile.empty()) return usageError("--render needs a picture file");
        std::string error;
        std::optional<std::vector<std::uint8_t>> codes;
        std::string name = picFile;
        if (picture) {
            if (!game::isGameFolder(picFile)) {
                std::string why;
                game::detectVersion(picFile, &why);
                return fail("--picture needs a game folder: " + why, 1);
            }
            game::Game g;
            if (!game::openGame(picFile, g, &error)) return fail(error, 1);
            for (const std::string& note : g.notes) std::fprintf(stderr, "tandrel: %s\n", note.c_str());
            name = game::pictureFileName(room.picture);
            auto bytes = game::readPicture(g, room.picture, &error);
            if (!bytes) return fail("cannot read picture " + name + ": " + error, 1);
            codes = picture::pictureCodes(std::move(*bytes));
        } else {
            codes = picture::readPicture(picFile, &error);
            if (!codes) {
                const std::string why = platform::openFailure(picFile);
                return fail("cannot read picture " + picFile + ": " + (why.empty() ? error : why), 1);
            }
        }
        try {
            return writeAnimation(*codes, name, animate, priority, fps.value_or(animation::defaultFps));
        } catch (const std::bad_alloc&) {
            return fail("cannot render picture " + name + ": not enough memory", 1);
        }
    }
    if ((objectOptions || room.walkLens) && !picture) return usageError("--view, --at and --lens need --picture N");
    if (objectOptions && !withView) return usageError("--loop, --cel and --at need --view");
    if (withView && !hasAt)
        return usageError("--view needs --at X,Y, the object's bottom-left pixel");
    if (room.walkLens && priority) return usageError("--lens walk shows the visual screen: not with --priority");
    if (picture) {
        if (picFile.empty()) return usageError("--render needs a game folder");
        if (output.empty()) return usageError("--render needs --output");
        if (jobOptions) return usageError("-j and --quiet are for a whole folder, not with --picture");
        if (!game::isGameFolder(picFile)) {
            std::string why;
            game::detectVersion(picFile, &why);
            return fail("--picture needs a game folder: " + why, 1);
        }
        room.folder = picFile;
        room.output = output;
        room.priorityScreen = priority;
        try {
            return renderRoom(room);
        } catch (const std::bad_alloc&) {
            return fail("cannot render picture " + std::to_string(room.picture) + " of " + picFile + ": not enough memory", 1);
        }
    }
    if (picFile.empty()) return usageError("--render needs a picture file");
    if (output.empty()) return usageError("--render needs --output");
    std::error_code ec;
    if (fs::is_directory(picFile, ec)) {
        batch.folder = picFile;
        batch.output = output;
        batch.priority = priority;
        try {
            return renderBatch(batch);
        } catch (const std::bad_alloc&) {
            return fail("cannot render " + picFile + ": not enough memory", 1);
        }
    }
    try {
        return renderPicture(picFile, output, priority);
    } catch (const std::bad_alloc&) {
        return fail("cannot render picture " + picFile + ": not enough memory", 1);
    }
}

}  // namespace cli
