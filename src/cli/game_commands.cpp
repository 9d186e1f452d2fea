/*
 * Carries out four command line jobs on a game folder: listing its pictures, extracting them,
 * inserting picture files and compacting. Each command returns its exit status: 2 for wrong
 * arguments, 1 for a job that failed, 0 once the result is printed. Extracting and inserting
 * gather all their pictures in memory before the first write, so one unreadable picture stops the
 * job with nothing written. Failures go to stderr, results and the game's notes to stdout.
 */
#include "cli/game_commands.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "cli/options.h"
#include "game/game.h"
#include "game/pictures.h"
#include "image/image.h"
#include "picture/agicode.h"
#include "picture/codes.h"
#include "platform/platform.h"

namespace cli {

namespace {

// Hands the status back so that a command can report and return in one statement. The message is
// an argument of %s, so a percent sign in a path prints as it stands.
int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "tandrel: %s\n", message.c_str());
    return status;
}

void printNotes(const game::Game& game) {
    for (const std::string& note : game.notes) std::printf("tandrel: %s\n", note.c_str());
}

// Why `bytes` is no picture file, checked as the editor checks a picture file
// it loads; nothing when it is one.
std::optional<std::string> notAPicture(const game::Bytes& bytes) {
    if (bytes.empty()) return "the file is empty";
    // The image test comes before the one on the first byte so that an image is named by its kind.
    // A file starting with 0xFF, as a JPEG does, would also pass the first-byte test.
    if (image::sniff(bytes.data(), bytes.size()) != image::Kind::unknown)
        return std::string("an image, not a picture file (") + image::kindName(image::sniff(bytes.data(), bytes.size())) +
               ")";
    if (bytes[0] < picture::code::firstAction) return "not a picture file (no picture code first)";
    if (auto unknown = picture::checkPicture(picture::pictureCodes(bytes)))
        return "a damaged picture file: " + picture::describe(*unknown);
    return std::nullopt;
}

// A failure is already reported when this returns false, so callers only return 1.
bool open(const std::string& folder, game::Game& game) {
    std::string error;
    if (!game::openGame(folder, game, &error)) {
        fail(error);
        return false;
    }
    printNotes(game);
    return true;
}

}  // namespace

int listCommand(const std::vector<std::string>& arguments) {
    const auto parsed = cli::parseOptions(arguments, {});
    if (!parsed.error.empty()) return fail(parsed.error + "\nusage: tandrel --list GAMEDIR", 2);
    const std::vector<std::string>& args = parsed.operands;
    if (args.size() != 1) return fail("usage: tandrel --list GAMEDIR", 2);
    game::Game game;
    if (!open(args[0], game)) return 1;
    std::printf("%-12s %6s %8s %7s %6s  %s\n", "picture", "volume", "offset", "stored", "size", "storage");
    std::size_t stored = 0, size = 0;
    for (const game::Entry& e : game.entries[int(game::ResourceType::Picture)]) {
        std::printf("%-12s %6d %8u %7zu %6zu  %s\n", game::pictureFileName(e.number).c_str(), e.volume, e.offset,
                    e.storedSize, e.size, storageName(e.storage));
        stored += e.storedSize;
        size += e.size;
    }
    // Bytes of the volumes that no entry points at.
    std::uint64_t volumeBytes = 0, used = 0;
    for (const auto& [n, length] : game.volumeLengths) volumeBytes += length;
    // Entries that share a volume and offset point at the same bytes, which count once: two
    // entries at offset 0 of volume 1 with a header of 5 and 100 stored bytes use 105, not 210.
    std::set<std::pair<int, std::uint32_t>> seen;
    // Every resource type is counted here, not just pictures, because the volume lengths above
    // cover the data of all of them.
    for (const auto& entries : game.entries)
        for (const game::Entry& e : entries)
            if (seen.insert({e.volume, e.offset}).second) used += e.headerSize + e.storedSize;
    const std::size_t count = game.entries[int(game::ResourceType::Picture)].size();
    // Both byte counts are unsigned, so the unused figure is held at 0 when the entries claim more
    // than the volumes hold: 1,200 used of 1,000 would otherwise wrap to a huge number.
    std::printf("%zu %s in %s %s: %zu bytes stored, %zu uncompressed; %zu volume%s, %llu unused bytes\n", count,
                count == 1 ? "picture" : "pictures", game::describe(game).c_str(), game.folder.c_str(), stored, size,
                game.volumes.size(), game.volumes.size() == 1 ? "" : "s",
                static_cast<unsigned long long>(volumeBytes > used ? volumeBytes - used : 0));
    return 0;
}

int extractCommand(const std::vector<std::string>& args) {
    std::string folder, output;
    const auto parsed = cli::parseOptions(args, {{"output", 0, "--output needs a folder"}});
    if (!parsed.error.empty()) return fail(parsed.error, 2);
    for (const auto& option : parsed.options) output = option.second;
    if (parsed.operands.size() > 1) return fail("usage: tandrel --extract GAMEDIR --output DIR", 2);
    if (!parsed.operands.empty()) folder = parsed.operands[0];
    // A missing folder and a missing --output end in the same usage message, also when either was
    // given as an empty string.
    if (folder.empty() || output.empty()) return fail("usage: tandrel --extract GAMEDIR --output DIR", 2);
    game::Game game;
    if (!open(folder, game)) return 1;
    // Every picture is read before any file is written.
    std::vector<std::pair<int, game::Bytes>> pictures;
    std::string error;
    for (int n : game::pictureNumbers(game)) {
        auto bytes = game::readPicture(game, n, &error);
        if (!bytes) return fail(folder + ": " + game::pictureFileName(n) + ": " + error);
        pictures.emplace_back(n, std::move(*bytes));
    }
    std::error_code ec;
    // A folder that already exists is no error here and leaves ec clear; missing parent folders
    // are made too.
    std::filesystem::create_directories(output, ec);
    if (ec) return fail("cannot make the folder " + output + ": " + ec.message());
    // The files wait under temporary names and are flushed and put in place
    // together: one flush for the batch, not one a file.
    platform::beginWriteBatch();
    for (const auto& [n, bytes] : pictures) {
        const std::string path = game::joinPath(output, game::pictureFileName(n));
        if (!platform::writeFileExact(path, bytes, &error)) {
            // The batch has to be ended on this path as well, or it would stay open after the
            // return. The write's own error is the one reported.
            platform::endWriteBatch();
            return fail("cannot write " + path + ": " + error);
        }
    }
    // A file can be written under its temporary name and still fail to reach its place, so success
    // is known only here. Each failure gets its own line.
    if (const auto unplaced = platform::endWriteBatch(); !unplaced.empty()) {
        for (const std::string& failure : unplaced) fail("cannot write " + failure);
        return 1;
    }
    std::printf("%zu %s written to %s\n", pictures.size(), pictures.size() == 1 ? "picture" : "pictures",
                output.c_str());
    return 0;
}

int insertCommand(const std::vector<std::string>& arguments) {
    const auto parsed = cli::parseOptions(arguments, {});
    if (!parsed.error.empty()) return fail(parsed.error + "\nusage: tandrel --insert GAMEDIR PICTURE.n...", 2);
    const std::vector<std::string>& args = parsed.operands;
    if (args.size() < 2) return fail("usage: tandrel --insert GAMEDIR PICTURE.n...", 2);
    std::vector<std::pair<int, game::Bytes>> pictures;
    std::set<int> numbers;
    std::string error;
    // Operand 0 is the game folder; the picture files start at 1.
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto number = game::pictureNumberFromName(args[i]);
        if (!number) return fail(args[i] + ": not named PICTURE.<n>; nothing written", 2);
        // The number comes from the name, so a/PICTURE.5 and b/PICTURE.5 clash: both would go to
        // picture 5.
        if (!numbers.insert(*number).second)
            return fail(args[i] + ": picture " + std::to_string(*number) + " given twice; nothing written", 2);
        auto bytes = platform::readFileExact(args[i], &error, picture::maxPictureFileSize);
        if (!bytes) return fail(args[i] + ": " + error + "; nothing written");
        if (auto why = notAPicture(*bytes)) return fail(args[i] + ": " + *why + "; nothing written");
        pictures.emplace_back(*number, std::move(*bytes));
    }
    game::Game game;
    // Only the folder is filled in, with no open() first; the notes printed after the write are
    // those writePictures leaves in this object.
    game.folder = args[0];
    // Set before the write, which is where the wait can happen; stderr keeps the notice out of the
    // printed result.
    game::setWaitNotice([](const std::string& folder) {
        std::fprintf(stderr, "tandrel: %s: waiting for another writer of this game to finish\n", folder.c_str());
    });
    // All pictures go in with one call, after every file has passed its checks.
    if (!game::writePictures(game, pictures, &error)) return fail(args[0] + ": " + error);
    printNotes(game);
    std::printf("%zu %s written into %s\n", pictures.size(), pictures.size() == 1 ? "picture" : "pictures",
                args[0].c_str());
    return 0;
}

int compactCommand(const std::vector<std::string>& arguments) {
    const auto parsed = cli::parseOptions(arguments, {});
    if (!parsed.error.empty()) return fail(parsed.error + "\nusage: tandrel --compact GAMEDIR", 2);
    const std::vector<std::string>& args = parsed.operands;
    if (args.size() != 1) return fail("usage: tandrel --compact GAMEDIR", 2);
    std::string message, error;
    // The message is printed only on success; on failure the error takes its place.
    if (!game::compactGame(args[0], &message, &error)) return fail(args[0] + ": " + error);
    std::printf("tandrel: %s\n", message.c_str());
    return 0;
}

}  // namespace cli
