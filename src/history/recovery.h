// Recovery copies: while the picture has unsaved changes, a copy of its
// codes and its file name waits in the user's state directory, so that a
// crash or a killed process loses at most the last change. A change is
// appended to the copy as an edit (the codes taken out at a position and
// those put in); the copy is written whole again when the file name
// changes or the edits have grown as large as the codes. Each running
// editor keeps its own copy, named by its process number and guarded by a
// lock that it holds while it runs: a copy whose lock nobody holds was left
// by an editor that ended without saving, and is offered at the next start.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace history {

// $XDG_STATE_HOME/tandrel, or ~/.local/state/tandrel; empty when neither
// variable is set.
std::string defaultDirectory();

// What tells this editor's copy from those of other editors in the same
// directory: the process number unless set (a web page, where every page is
// process 42 to the C library, sets a name of its own). Letters, digits and
// '-' only.
extern std::string instanceName;

// The copy of a running editor.
struct Keeper {
    std::string directory;
    std::string copyPath, lockPath, tempPath;
    int lockFd = -1;
    bool kept = false;  // a copy is on the disk
    // What the copy on the disk holds, and the bytes of edits appended to
    // it since it was last written whole.
    std::string heldFile;
    std::vector<std::uint8_t> held;
    std::size_t appended = 0;
    bool appendable = false;  // an edit may be appended (else the copy is written whole)
};

// Creates the directory when it is missing (mode 0700) and takes this
// process's lock; false with the reason when it cannot.
bool open(Keeper& keeper, const std::string& directory, std::string* error = nullptr);
bool isOpen(const Keeper& keeper);
// Brings the copy up to `file` and `codes`: the edit from what it holds
// appended (a copy cut short in an edit reads as the copy before it), or
// the copy written whole to a temporary file renamed over the last copy, so
// that the copy on the disk always reads whole. False with the reason.
bool write(Keeper& keeper, const std::string& file, const std::vector<std::uint8_t>& codes,
           std::string* error = nullptr);
// Removes the copy (nothing is unsaved any more).
void discard(Keeper& keeper);
// The end of the editor: with `keepCopy` the copy stays for the next start,
// else it goes; the lock goes either way.
void close(Keeper& keeper, bool keepCopy);

// A copy left by an editor that has ended.
struct Copy {
    std::string path;                // the copy itself
    std::string file;                // the picture file it belongs to, or empty
    std::vector<std::uint8_t> codes;
    std::timespec written{};
    bool newerThanFile = true;       // false when its file was written after it
    // Why the copy is not whole ("is cut short", "is damaged (...)"), with
    // no file or codes; empty for a whole copy.
    std::string damage;
};
// The copies in `directory` whose editors have ended, newest first, the
// damaged ones among them (marked). The temporary copies of editors that
// ended while writing one are removed.
std::vector<Copy> leftCopies(const std::string& directory);
// Removes a left copy and its lock.
void remove(const Copy& copy);
// Moves a damaged copy aside, to "damaged-<its name>" beside it (never
// offered again, kept for whoever wants its bytes); the new path, or empty
// when it cannot be moved.
std::string setAside(const Copy& copy);

// The bytes of a copy, and back; false for bytes that are no whole copy
// (then *why says what is wrong). Decoding applies the edits appended to
// the copy, up to the first that was cut short.
std::vector<std::uint8_t> encode(const std::string& file, const std::vector<std::uint8_t>& codes);
bool decode(const std::vector<std::uint8_t>& bytes, std::string& file, std::vector<std::uint8_t>& codes,
            std::string* why = nullptr);
// The bytes of an edit appended to a copy: at `at`, `removed` codes taken
// out and `inserted` put in.
std::vector<std::uint8_t> encodeEdit(std::size_t at, std::size_t removed, const std::vector<std::uint8_t>& inserted);

}  // namespace history
