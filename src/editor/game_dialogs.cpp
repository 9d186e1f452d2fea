// Game folders in the editor: the game being worked on, its pictures in the
// lists of the Load and Save dialogs, reading and writing them through the
// game library, and the one function every save of the current picture goes
// through.
//
// The game is read afresh from disk before a picture is read from it, and
// the game library reads it afresh before it writes: a game changed by
// another program since it was listed is never written from a stale copy.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <system_error>

#include "editor/editor.h"
#include "game/pictures.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "screen/colours.h"
#include "screen/graphics.h"

namespace editor {

namespace fs = std::filesystem;

std::string absoluteFolder(const std::string& folder) {
    std::error_code ec;
    fs::path path = fs::absolute(folder.empty() ? "." : folder, ec);
    if (ec) return folder;
    path = path.lexically_normal();
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string folderName(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::size_t slash = folder.find_last_of('/');
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    return name.empty() ? folder : name;
}

namespace {

// The messages of the game library name the files with the game's folder in
// front; the dialogs name the files alone (the folder is the one typed).
std::string withinGame(std::string text, const std::string& folder) {
    const std::string prefix = folder + "/";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// The picture being edited as a picture resource: every code of the list and
// the closing 0xFF, as a picture file holds it.
game::Bytes currentPictureBytes() {
    game::Bytes bytes = picture::codes(1);
    bytes.push_back(0xFF);
    return bytes;
}

bool isTheGameBeingWorkedOn(const std::string& absolute) {
    return state.files.game && state.files.game->folder == absolute;
}

// The note of a save that went well: "Saved PICTURE.3 into KQ1 (v3 game)",
// or "Saved PICTURE.3 in C:\PICS" with the folder as the dialogs show it; a
// place too long for the line keeps its end.
std::string saveNote(const std::string& dirOrGame, const std::string& name) {
    const std::string absolute = absoluteFolder(dirOrGame);
    std::string place, after, before = "Saved " + name;
    if (isTheGameBeingWorkedOn(absolute)) {
        before += " into ";
        place = folderName(absolute);
        after = " (v" + std::to_string(state.files.game->version) + " game)";
    } else {
        before += " in ";
        place = platform::dosPath(absolute);
    }
    constexpr std::size_t cells = 38;  // the screen's 40, less a blank on either side
    const std::size_t fixed = before.size() + after.size();
    if (fixed + place.size() > cells) {
        const std::size_t room = cells > fixed + 3 ? cells - fixed - 3 : 0;
        place = "..." + place.substr(place.size() - std::min(room, place.size()));
    }
    return (before + place + after).substr(0, cells);
}

}  // namespace

bool isGameFolder(const std::string& folder) { return game::holdsGame(folder.empty() ? "." : folder); }

bool openGameFolder(const std::string& folder, std::vector<std::string>* notes, std::string* error) {
    const std::string absolute = absoluteFolder(folder);
    state.files.game.reset();
    try {
        game::Game opened;
        std::string why;
        if (!game::openGame(absolute, opened, &why)) {
            if (error) *error = withinGame(why, absolute);
            return false;
        }
        if (notes) *notes = opened.notes;
        state.files.game = std::move(opened);
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory";
        return false;
    }
    return true;
}

bool gamePictureExists(const std::string& name) {
    const auto number = game::pictureNumber(name);
    if (!state.files.game || !number) return false;
    const auto numbers = game::pictureNumbers(*state.files.game);
    return std::find(numbers.begin(), numbers.end(), *number) != numbers.end();
}

std::string gameStatus() {
    if (!state.files.game) return "";
    const game::Game& g = *state.files.game;
    return "AGI v" + std::to_string(g.version) + " game" + (g.version == 3 ? " " + g.id : "") + " in " +
           folderName(g.folder);
}

bool writePictureFile(const std::string& dirOrGame, const std::string& name, std::string* error, bool exactName,
                      game::WriteState* written) {
    game::WriteState ignored{};
    game::WriteState& outcome = written ? *written : ignored;
    outcome = game::WriteState::Nothing;
    const std::string absolute = absoluteFolder(dirOrGame);
    if (!isGameFolder(dirOrGame) && !isTheGameBeingWorkedOn(absolute)) {
        const std::string path = dirOrGame.empty() || dirOrGame == "." ? name : dirOrGame + "/" + name;
        const bool saved = picture::savePicture(path, error, exactName);
        if (saved) outcome = game::WriteState::Written;
        return saved;
    }
    const auto number = game::pictureNumber(name);
    if (!number) {
        if (error) *error = "nothing written: " + name + " is not a picture name (PICTURE.<n>)";
        return false;
    }
    try {
        game::Game written;
        written.folder = absolute;
        std::string why;
        if (!game::writePicture(written, *number, currentPictureBytes(), &why, &outcome)) {
            if (error) *error = withinGame(why, absolute);
            // Written with its durability not confirmed: the game holds it.
            if (outcome == game::WriteState::Unconfirmed) {
                if (written.version)
                    state.files.game = std::move(written);
                else
                    state.files.game.reset();
            }
            return false;
        }
        state.files.game = std::move(written);
    } catch (const std::bad_alloc&) {
        if (error) *error = "nothing written: not enough memory";
        return false;
    }
    return true;
}

bool savePictureTelling(const std::string& dirOrGame, const std::string& name, bool exactName,
                        void (*show)(const std::vector<std::string>&, platform::MayWait)) {
    for (;;) {
        std::string error;
        game::WriteState written{};
        if (writePictureFile(dirOrGame, name, &error, exactName, &written)) {
            showSaveNote(saveNote(dirOrGame, name));
            return true;
        }
        if (written == game::WriteState::Unconfirmed) {
            show({name + " is written into the game,", "but the disk did not confirm that it", "is kept.",
                  "(" + error + ")"},
                 {});
            return true;
        }
        if (written == game::WriteState::ChangedByAnother) {
            updateScreen();
            if (askYesNo({"Another program changed", "the game; nothing written.", "Read it again and save",
                          "the picture anew?"}))
                continue;
        }
        show({"Error saving picture : " + name + ".", "(" + error + ")", "The picture was not saved."}, {});
        return false;
    }
}

void listGamePictures(int& numPicFiles) {
    numPicFiles = 0;
    state.files.picFileNames.clear();
    state.files.picFileRealNames.clear();
    const std::string absolute = absoluteFolder(".");
    state.files.game.reset();
    game::FolderPictures listed;
    try {
        listed = game::listPictures(absolute);
        // Not a game after all (another program changed the folder since):
        // why not.
        if (!listed.game && listed.error.empty()) game::detectVersion(absolute, &listed.error);
    } catch (const std::bad_alloc&) {
        listed = {};
        listed.error = "not enough memory";
    }
    if (!listed.game) {
        state.files.badPath = true;
        reportBox({"The game in " + folderName(absolute) + " cannot be opened.",
                   "(" + withinGame(listed.error, absolute) + ")"});
        return;
    }
    state.files.game = std::move(listed.game);
    if (!state.files.game->notes.empty()) {
        reportBox(state.files.game->notes);
        updateScreen();
    }
    for (const game::PictureFile& p : listed.pictures) state.files.picFileNames.push_back(p.name);
    state.files.picFileRealNames = state.files.picFileNames;
    numPicFiles = int(state.files.picFileNames.size());
}

std::optional<std::vector<std::uint8_t>> readGamePicture(const std::string& name, std::string* error) {
    if (!state.files.game) {
        if (error) *error = "no game is open";
        return std::nullopt;
    }
    const auto number = game::pictureNumber(name);
    if (!number) {
        if (error) *error = name + " is not a picture name";
        return std::nullopt;
    }
    const std::string folder = state.files.game->folder;
    std::vector<std::string> notes;
    if (!openGameFolder(folder, &notes, error)) return std::nullopt;
    if (!notes.empty()) {
        reportBox(notes);
        updateScreen();
    }
    auto bytes = game::readPicture(*state.files.game, *number, error);
    if (!bytes) {
        if (error) *error = withinGame(*error, folder);
        return std::nullopt;
    }
    return picture::pictureCodes(std::move(*bytes));
}

void showGameStatus(int x, int y, std::size_t cells) {
    std::string status = gameStatus();
    if (status.empty()) return;
    if (status.size() > cells) status = status.substr(0, cells);
    screen::drawString(status, x, y, screen::colour::black, screen::colour::white);
}

}  // namespace editor
