// A game folder of AGI version 2 or 3: its directories and volumes, the
// pictures in it, reading them and writing them back without touching any
// other resource. Uses only the standard library and POSIX.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/compression.h"

namespace game {

enum class ResourceType { Logic, Picture, View, Sound };
constexpr int kResourceTypes = 4;
const char* typeName(ResourceType type);  // "LOGIC", "PICTURE", "VIEW", "SOUND"

enum class Storage { AsIs, PictureCompressed, Lzw };
const char* storageName(Storage storage);  // "as is", "picture-compressed", "LZW"

// A directory entry that names a resource, checked against its volume.
struct Entry {
    int number = 0;
    int volume = 0;
    std::uint32_t offset = 0;      // of the resource's header in the volume
    std::size_t headerSize = 0;    // 5 in version 2, 7 in version 3
    std::size_t size = 0;          // uncompressed
    std::size_t storedSize = 0;    // the bytes after the header
    Storage storage = Storage::AsIs;
    std::size_t end() const { return offset + headerSize + storedSize; }
};

struct FileStamp {
    std::uint64_t device = 0, inode = 0, length = 0;
    bool operator==(const FileStamp&) const = default;
};

struct Game {
    std::string folder;
    int version = 0;     // 2 or 3
    std::string id;      // version 3: the initials as the directory file spells them
    // The directory file of each type as named on disk; in version 3 all
    // four name the one file. Empty for an absent version-2 directory.
    std::array<std::string, kResourceTypes> dirFiles;
    // The entries of each type's directory, as stored.
    std::array<Bytes, kResourceTypes> directories;
    // Version 3: the bytes between the header and the first directory, and
    // the order of the four directories in the file.
    Bytes v3Gap;
    std::array<int, kResourceTypes> v3Order{0, 1, 2, 3};
    std::map<int, std::string> volumeFiles;  // volume number -> name on disk
    // The volumes' contents as far as a directory entry can point
    // (format::kVolumeReadLimit), and the length of each file.
    std::map<int, Bytes> volumes;
    std::map<int, std::uint64_t> volumeLengths;
    std::array<std::vector<Entry>, kResourceTypes> entries;  // present resources by number
    // What opening did besides reading, e.g. finishing an interrupted compaction.
    std::vector<std::string> notes;
    // The files as read, to tell whether another program changed them since:
    // each file's identity and length, and the directory files' bytes.
    std::map<std::string, FileStamp> stamps;
    std::map<std::string, Bytes> dirFileBytes;
    // Why the game may not be written (a compaction journal that was
    // refused); empty when it may.
    std::string readOnly;
};

// The version of the game in `folder` from the files present: 2, 3, or 0
// when it is not a game folder (and then a message in *error).
int detectVersion(const std::string& folder, std::string* error = nullptr);
bool isGameFolder(const std::string& folder);

// Reads and checks the whole game: every entry of every directory against
// its volume, and every picture's stream. A damaged game gives false and a
// message naming the file, the resource type and number and what is wrong.
// A compaction journal left behind is finished first (and noted in notes).
// The folder is listed once; a file that is gone or replaced by the time it
// is read gives "the game changed while it was read: ...".
bool openGame(const std::string& folder, Game& game, std::string* error);

// The numbers of the game's pictures in numeric order.
std::vector<int> pictureNumbers(const Game& game);
const Entry* findEntry(const Game& game, ResourceType type, int number);

// The uncompressed bytes of a resource; the stored bytes (after the header).
std::optional<Bytes> readResource(const Game& game, ResourceType type, int number, std::string* error);
std::optional<Bytes> readPicture(const Game& game, int number, std::string* error);
std::span<const std::uint8_t> storedBytes(const Game& game, const Entry& entry);

// Writes pictures into the game as the given numbers, replacing or adding
// them, holding the writer's lock of the folder (lockForWriting): the game is
// read afresh, the new resources are appended to the volumes and flushed,
// the game is checked to be still as read, then the directory file is
// replaced atomically and the folder flushed. True when all of it was done;
// `game` is then the game as written. Otherwise *state says what the game
// holds and *error says so in words:
//   Nothing            "nothing written: ..." (at most unused bytes appended)
//   ChangedByAnother   nothing written, as another program changed the game
//                      since it was read (read it again and write again)
//   Unconfirmed        the directory file was replaced, so the pictures are
//                      in the game, but a flush failed afterwards: "PICTURE.n
//                      written, but its durability could not be confirmed: ..."
enum class WriteState { Nothing, Written, Unconfirmed, ChangedByAnother };
bool writePictures(Game& game, const std::vector<std::pair<int, Bytes>>& pictures, std::string* error,
                   WriteState* state = nullptr);
bool writePicture(Game& game, int number, const Bytes& picture, std::string* error,
                  WriteState* state = nullptr);

// Tandrel's writers of one game take turns: each holds an exclusive advisory
// lock (flock) on the game folder itself while it writes, so no lock file is
// made. Waits for another writer (up to a minute, telling the wait notice
// once) before giving up with a message. The lock goes with the object.
struct WriterLock {
    int fd = -1;
    WriterLock() = default;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    ~WriterLock();
};
bool lockForWriting(const std::string& folder, WriterLock& lock, std::string* error);
// Told when a writer starts to wait for another (the command line says so).
void setWaitNotice(std::function<void(const std::string& folder)> notice);

// Temporary files in a game folder: every writer names them by
// temporaryName, so that no reader takes them for game files (readers pass
// over every name starting with a dot); removeStaleTemporaries, called by a
// writer holding the lock with no compaction journal present, removes those
// a killed writer left (and those of the older ".NAME.tmpXXXXXX" form).
std::string temporaryName(const std::string& name);  // ".tandrel-NAME-XXXXXX.tmp", a mkstemps pattern
constexpr int kTemporarySuffixLength = 4;            // ".tmp", for mkstemps
bool isTemporaryName(const std::string& fileName);
void removeStaleTemporaries(const std::string& folder);
// The leftovers of a compaction that never wrote its journal (killed, or
// failed before it): its NAME.compact-new files and empty backup folders.
// Nothing while a journal is present. Called like removeStaleTemporaries.
void removeCompactionLeftovers(const std::string& folder);

// Rewrites the volumes without their unused bytes (see compact.cpp). On
// success *message says what was done and where the old files were kept.
bool compactGame(const std::string& folder, std::string* message, std::string* error);
// What finishing a compaction journal did.
struct JournalResult {
    bool finished = false;  // there was one; its renames are done and it is removed
    std::string refused;    // why it was refused: nothing in it was done
    std::string unflushed;  // finished, but the last flush of the folder failed
};
// Finishes the renames of a compaction journal left in `folder`. A journal
// is followed only when each of its lines renames a file of the game (a
// bare name of a directory file or volume) to its backup folder or a new
// file of the compaction over its game file; any other makes it refused,
// nothing renamed. False when it could not be finished (*error says why).
bool finishJournal(const std::string& folder, JournalResult& result, std::string* error);
// True when `folder` holds a compaction journal: a game, perhaps with its
// directory file renamed away until the journal is finished.
bool hasJournal(const std::string& folder);

// Picture names (PICTURE.n) and the listing of a folder's pictures:
// game/pictures.h.

// "AGI version 3 game XY" or "AGI version 2 game".
std::string describe(const Game& game);

// --- File helpers shared by the writers ---------------------------------------
std::string joinPath(const std::string& folder, const std::string& name);
std::optional<Bytes> readFileBytes(const std::string& path, std::string* error);
// Writes `bytes` to `path` through a temporary file in the same folder,
// flushed and renamed over it, then flushes the folder. *replaced tells
// whether the rename was done (a failure after it is a failed flush of the
// folder: the new file is in place, its durability not confirmed).
bool replaceFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error,
                 bool* replaced = nullptr);
bool syncFolder(const std::string& folder, std::string* error);
// Parses the directories and volumes of `game` (files already read) and
// checks every entry; used by opening and by compaction's read-back.
bool checkGame(Game& game, std::string* error);
// Splits a version-3 directory file (named in dirFiles) into the four
// directories.
bool parseV3Directory(Game& game, const Bytes& all, std::string* error);
// The directory file contents of `game` for each file name on disk.
std::map<std::string, Bytes> directoryFiles(const Game& game);
// Sets the directory entry of a resource.
void setEntry(Game& game, ResourceType type, int number, int volume, std::uint32_t offset);

// --- Hooks for the tests ------------------------------------------------------
// Moments of reading and writing a game where a test can step in, as another
// program or a failing disk would. Unset in the program.
struct Hooks {
    // After a game folder was listed, before its files are read.
    std::function<void(const std::string& folder)> afterListing;
    // Before each flush of a file or folder: a non-zero errno makes it fail.
    std::function<int(const std::string& path)> flush;
    // Before the new directory file is renamed into place.
    std::function<void(const std::string& path)> beforeReplace;
};
Hooks& hooks();

}  // namespace game
