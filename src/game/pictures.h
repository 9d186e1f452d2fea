// Picture names and the pictures a folder holds: the one rule for the name
// PICTURE.n, and the one listing of a folder's or a game's pictures that the
// command line and the dialogs show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/game.h"

namespace game {

// A picture name is "PICTURE." in any case and one to three decimal digits:
// PICTURE.0 to PICTURE.999. Leading zeros are allowed and mean nothing
// (PICTURE.007 is picture 7). The name is bare: a name with anything in
// front ("../PICTURE.1", "XPICTURE.5") is no picture name.
std::optional<int> pictureNumber(const std::string& name);
// The number the last part of a path names (dir/picture.12 is picture 12).
std::optional<int> pictureNumberFromName(const std::string& path);
// How picture n is named in lists and written: "PICTURE.<n>", no zeros in
// front.
std::string pictureFileName(int number);

// True when `folder` holds a game, or a game a compaction left with its
// journal (perhaps with its directory file renamed away until the journal
// is finished on opening).
bool holdsGame(const std::string& folder);

struct PictureFile {
    int number = 0;
    std::string name;  // a game's picture: PICTURE.<n>; a folder's: the file's real name
};

struct FolderPictures {
    std::optional<Game> game;           // the game opened, when the folder holds one
    std::vector<PictureFile> pictures;  // in numeric order (see listPictures)
    // A plain folder's files named PICTURE or PICTURE.<anything> that name
    // no picture (PICTURE.BAK, PICTURE.1000), shortest first, then by text.
    std::vector<std::string> others;
    std::string error;  // why the folder or game cannot be read; then nothing is listed
};

// The pictures `folder` holds. A game folder: the game is opened (which
// finishes a compaction journal) and its pictures listed as PICTURE.<n>; a
// game that cannot be opened gives openGame's message. Any other folder:
// its regular files with a picture name, in any case, under their real
// names, in numeric order (PICTURE.2 before PICTURE.10). Two files may name
// one number (picture.5 and PICTURE.5, PICTURE.7 and PICTURE.007): both are
// listed, the one with the shorter name first, then by the name in capitals,
// then by its bytes; so the name a game's picture is written under comes
// before its spellings with zeros in front.
FolderPictures listPictures(const std::string& folder);

}  // namespace game
