// Compaction: the volumes rewritten without the bytes no entry points at.
// Several files change together, so the new files are written beside the old
// ones and read back, then a journal lists the renames that put them in
// place (the old files into a backup folder first); the renames are done and
// the journal removed. Opening a game with a journal present finishes its
// renames, so an interruption leaves either the old game or the new one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "game/format.h"
#include "game/game.h"

namespace game {

namespace fs = std::filesystem;

namespace {

const char* const kJournal = "tandrel-compact.journal";
const char* const kJournalFirstLine = "tandrel compaction journal";
const char* const kNewSuffix = ".compact-new";
const char* const kBackupFolder = "compact-backup-";

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool exists(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// The mode of `path` (permission bits), or 0644 for a file not there.
mode_t fileMode(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
}

// Whether a file of the game may be changed: the mode grants writing and
// this process may write it (the same rule as writing pictures, so that a
// game made read-only by its modes stays so even for root).
bool writable(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) && access(path.c_str(), W_OK) == 0;
}

// A new file beside the old one, with the old one's mode: made private,
// written, given the mode and flushed. It is one of the compaction's own
// temporaries, read back before anything is renamed.
bool writeNewFile(const std::string& path, const Bytes& bytes, mode_t mode, std::string* error) {
    ::unlink(path.c_str());  // a leftover of an earlier attempt
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0 || !ok) {
        if (!ok) errno = savedErrno;
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

std::string upperCase(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A bare name of a file of a game: a directory file (the four of version 2,
// "<ID>DIR" of version 3) or a volume ("VOL.<n>", "<ID>VOL.<n>").
bool isGameFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    const std::string u = upperCase(name);
    if (u.size() > 3 && u.compare(u.size() - 3, 3, "DIR") == 0) return true;
    const auto dot = u.rfind("VOL.");
    if (dot == std::string::npos) return false;
    const std::string digits = u.substr(dot + 4);
    if (digits.empty() || digits.size() > 2 || (digits.size() > 1 && digits[0] == '0')) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::stoi(digits) < 16;
}

// The backup folder of a compaction, "compact-backup-<k>".
bool isBackupFolderName(const std::string& name) {
    const std::string prefix = kBackupFolder;
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string digits = name.substr(prefix.size());
    return digits[0] != '0' &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One rename of a journal: a game file into the backup folder, or a new
// file over the game file it replaces.
struct Rename {
    std::string from, to;    // as the journal names them
    std::string name;        // the game file
    std::string backup;      // the backup folder, for a move into it
};

// Reads one journal line as one of the two renames a compaction writes, or
// says why it is not one.
std::optional<Rename> journalRename(const std::string& line, std::string* why) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
        *why = "damaged line \"" + line + "\"";
        return std::nullopt;
    }
    Rename r{line.substr(0, tab), line.substr(tab + 1), {}, {}};
    const std::string suffix = kNewSuffix;
    if (r.from.size() > suffix.size() && r.from.compare(r.from.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        r.from.substr(0, r.from.size() - suffix.size()) == r.to && isGameFileName(r.to)) {
        r.name = r.to;
        return r;
    }
    const auto slash = r.to.find('/');
    if (slash != std::string::npos && isBackupFolderName(r.to.substr(0, slash)) && r.to.substr(slash + 1) == r.from &&
        isGameFileName(r.from)) {
        r.name = r.from;
        r.backup = r.to.substr(0, slash);
        return r;
    }
    *why = "the entry \"" + r.from + "\" -> \"" + r.to + "\" is not a rename of the game's own files";
    return std::nullopt;
}

}  // namespace

bool hasJournal(const std::string& folder) { return exists(joinPath(folder, kJournal)); }

bool finishJournal(const std::string& folder, JournalResult& result, std::string* error) {
    result = JournalResult{};
    const std::string journal = joinPath(folder, kJournal);
    struct stat st{};
    if (lstat(journal.c_str(), &st) != 0) return true;
    // A journal is followed only when every line is a rename the compaction
    // itself writes; anything else (a path out of the folder, a file that is
    // not the game's) leaves every file where it is.
    auto refuse = [&](const std::string& why) {
        result.refused = journal + ": " + why + "; the journal is refused and nothing in it done, and the game is " +
                         "read-only until the journal is removed";
        return true;
    };
    // Never a pipe to wait on, nor more than the 2 x 32 lines a compaction writes.
    if (!S_ISREG(st.st_mode)) return refuse("not a plain file");
    if (st.st_size > 65536) return refuse("larger than any compaction journal");
    auto text = readFileBytes(journal, error);
    if (!text) return false;
    // Its lines, each up to a newline; the last needs none.
    std::vector<std::string> lines;
    for (auto at = text->begin(); at != text->end();) {
        const auto end = std::find(at, text->end(), std::uint8_t('\n'));
        lines.emplace_back(at, end);
        at = end == text->end() ? end : end + 1;
    }
    if (lines.empty() || lines.front() != kJournalFirstLine) return refuse("not a compaction journal");
    std::vector<Rename> renames;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string why;
        auto r = journalRename(line, &why);
        if (!r) return refuse(why);
        renames.push_back(*r);
    }

    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        setError(error, "cannot open the folder " + folder + ": " + std::strerror(errno));
        return false;
    }
    std::map<std::string, int> backups;  // backup folder -> its descriptor
    auto closeAll = [&] {
        for (const auto& [name, fd] : backups) ::close(fd);
        ::close(dir);
    };
    auto present = [](int at, const std::string& name, struct stat* st) {
        return ::fstatat(at, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    // Every backup folder a real folder inside this one, every file to move
    // a plain file: a link would carry the rename elsewhere.
    for (const Rename& r : renames) {
        struct stat st{};
        if (!r.backup.empty() && !backups.count(r.backup)) {
            const int fd = ::openat(dir, r.backup.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                closeAll();
                return refuse(r.backup + " is not a folder inside the game");
            }
            backups[r.backup] = fd;
        }
        if (present(dir, r.from, &st) && !S_ISREG(st.st_mode)) {
            closeAll();
            return refuse(r.from + " is not a plain file");
        }
    }
    // A rename whose target exists was done before the interruption.
    for (const Rename& r : renames) {
        const int toDir = r.backup.empty() ? dir : backups.at(r.backup);
        const std::string toName = r.backup.empty() ? r.to : r.name;
        struct stat st{};
        if (present(toDir, toName, &st)) continue;
        if (!present(dir, r.from, &st)) {
            closeAll();
            setError(error, journal + ": " + r.from + " is missing, so the compaction cannot be finished");
            return false;
        }
        if (::renameat(dir, r.from.c_str(), toDir, toName.c_str()) != 0) {
            setError(error, "cannot rename " + joinPath(folder, r.from) + " to " + joinPath(folder, r.to) + ": " +
                                std::strerror(errno) + "; the compaction is not finished");
            closeAll();
            return false;
        }
    }
    bool flushed = true;
    for (const auto& [name, fd] : backups) flushed = flushed && ::fsync(fd) == 0;
    flushed = flushed && ::fsync(dir) == 0;
    if (!flushed) {
        setError(error, "every file of the compaction is in place, but the folder " + folder +
                            " cannot be flushed: " + std::strerror(errno) +
                            "; the journal stays, and opening the game again finishes it");
        closeAll();
        return false;
    }
    if (::unlinkat(dir, kJournal, 0) != 0) {
        setError(error, "every file of the compaction is in place, but " + journal + " cannot be removed: " +
                            std::strerror(errno) + "; opening the game again finishes it");
        closeAll();
        return false;
    }
    result.finished = true;
    // The compaction is complete; only its durability is in doubt.
    if (::fsync(dir) != 0)
        result.unflushed = "the folder " + folder + " cannot be flushed (" + std::strerror(errno) +
                           "), so it is not confirmed that the change is on the disk";
    closeAll();
    return true;
}

void removeCompactionLeftovers(const std::string& folder) {
    if (hasJournal(folder)) return;  // the next open finishes that compaction
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_symlink(typeError)) continue;
        const bool newFile = name.size() > std::strlen(kNewSuffix) &&
                             name.compare(name.size() - std::strlen(kNewSuffix), std::string::npos, kNewSuffix) == 0;
        if (newFile && it->is_regular_file(typeError)) {
            ::unlink(it->path().c_str());
        } else if (name.rfind(kBackupFolder, 0) == 0 && it->is_directory(typeError)) {
            ::rmdir(it->path().c_str());  // only an empty one: a backup holding files stays
        }
    }
}

bool compactGame(const std::string& folder, std::string* message, std::string* error) {
    // A compaction is a writer of the game: one writer at a time.
    WriterLock lock;
    std::string why;
    if (!lockForWriting(folder, lock, &why)) {
        setError(error, "nothing compacted: " + why);
        return false;
    }
    Game game;
    if (!openGame(folder, game, &why)) {
        setError(error, "nothing compacted: " + why);
        return false;
    }
    if (!game.readOnly.empty()) {
        setError(error, "nothing compacted: " + game.readOnly);
        return false;
    }
    removeStaleTemporaries(folder);
    std::string notes;
    for (const std::string& note : game.notes) notes += note + "\n";

    // The new volumes: the resources of each in the order they stand.
    Game compacted = game;
    std::map<std::pair<int, std::uint32_t>, std::uint32_t> moved;  // (volume, old offset) -> new offset
    std::size_t removed = 0;
    int volumesChanged = 0;
    for (auto& [volume, bytes] : compacted.volumes) {
        std::map<std::uint32_t, std::size_t> ranges;  // offset -> end
        for (const auto& entries : game.entries)
            for (const Entry& e : entries)
                if (e.volume == volume) ranges[e.offset] = std::max(ranges[e.offset], e.end());
        const Bytes& old = game.volumes.at(volume);
        Bytes fresh;
        for (const auto& [offset, end] : ranges) {
            moved[{volume, offset}] = std::uint32_t(fresh.size());
            fresh.insert(fresh.end(), old.begin() + offset, old.begin() + std::ptrdiff_t(end));
        }
        // A volume is read only as far as an offset reaches: what lies beyond
        // is unused too.
        const std::uint64_t length = std::max<std::uint64_t>(game.volumeLengths[volume], old.size());
        removed += std::size_t(length - std::min<std::uint64_t>(length, fresh.size()));
        volumesChanged += fresh != old || length != old.size();
        bytes = std::move(fresh);
    }
    for (int t = 0; t < kResourceTypes; ++t)
        for (const Entry& e : game.entries[t])
            setEntry(compacted, ResourceType(t), e.number, e.volume, moved.at({e.volume, e.offset}));

    // The files that change, by name.
    std::map<std::string, Bytes> changed;
    for (const auto& [volume, bytes] : compacted.volumes)
        if (bytes != game.volumes.at(volume) || game.volumeLengths[volume] > game.volumes.at(volume).size())
            changed[game.volumeFiles.at(volume)] = bytes;
    const auto oldDirs = directoryFiles(game);
    for (const auto& [name, bytes] : directoryFiles(compacted))
        if (bytes != oldDirs.at(name)) changed[name] = bytes;
    if (changed.empty()) {
        if (message) *message = notes + folder + ": nothing to compact, no unused bytes in the volumes";
        return true;
    }
    // A read-only game changes nothing: its folder and every file that would
    // be replaced must be writable, as for writing pictures.
    std::vector<std::string> touched{folder};
    for (const auto& [name, bytes] : changed) touched.push_back(joinPath(folder, name));
    for (const std::string& path : touched) {
        if (!writable(path)) {
            setError(error, "nothing compacted: the game is read-only (" + path + " cannot be written)");
            return false;
        }
    }

    // Write the new files beside the old ones and read them back.
    for (const auto& [name, bytes] : changed) {
        if (!writeNewFile(joinPath(folder, name + kNewSuffix), bytes, fileMode(joinPath(folder, name)), &why)) {
            for (const auto& [written, unused] : changed) ::unlink(joinPath(folder, written + kNewSuffix).c_str());
            setError(error, "nothing compacted: " + why);
            return false;
        }
    }
    Game check = game;
    for (const auto& [name, bytes] : changed) {
        auto back = readFileBytes(joinPath(folder, name + kNewSuffix), &why);
        if (!back) {
            setError(error, "nothing compacted: " + why);
            return false;
        }
        for (const auto& [volume, volName] : game.volumeFiles)
            if (volName == name) check.volumes[volume] = *back;
        for (int t = 0; t < kResourceTypes; ++t) {
            if (game.dirFiles[t] != name) continue;
            if (game.version == 3) {
                if (!parseV3Directory(check, *back, &why)) break;
            } else {
                check.directories[t] = *back;
            }
        }
    }
    bool same = checkGame(check, &why);
    for (int t = 0; same && t < kResourceTypes; ++t) {
        same = check.entries[t].size() == game.entries[t].size();
        for (std::size_t i = 0; same && i < game.entries[t].size(); ++i) {
            const Entry& a = game.entries[t][i];
            const Entry& b = check.entries[t][i];
            const auto headerA = std::span(game.volumes.at(a.volume)).subspan(a.offset, a.headerSize);
            const auto headerB = std::span(check.volumes.at(b.volume)).subspan(b.offset, b.headerSize);
            const auto storedA = storedBytes(game, a), storedB = storedBytes(check, b);
            same = a.number == b.number && a.volume == b.volume &&
                   std::equal(headerA.begin(), headerA.end(), headerB.begin(), headerB.end()) &&
                   std::equal(storedA.begin(), storedA.end(), storedB.begin(), storedB.end());
            if (!same) why = std::string(typeName(ResourceType(t))) + " " + std::to_string(a.number) + " differs";
        }
    }
    if (!same) {
        for (const auto& [name, bytes] : changed) ::unlink(joinPath(folder, name + kNewSuffix).c_str());
        setError(error, "nothing compacted: the new files do not read back the same: " + why);
        return false;
    }

    // A backup folder for the old files, then the journal, then the renames.
    std::string backup;
    for (int k = 1;; ++k) {
        backup = kBackupFolder + std::to_string(k);
        if (!exists(joinPath(folder, backup))) break;
    }
    if (::mkdir(joinPath(folder, backup).c_str(), 0755) != 0) {
        setError(error, "nothing compacted: cannot make the backup folder " + joinPath(folder, backup) + ": " +
                            std::strerror(errno));
        return false;
    }
    std::string journal = std::string(kJournalFirstLine) + "\n";
    for (const auto& [name, bytes] : changed) journal += name + "\t" + backup + "/" + name + "\n";
    for (const auto& [name, bytes] : changed) journal += name + kNewSuffix + "\t" + name + "\n";
    if (!replaceFile(joinPath(folder, kJournal), Bytes(journal.begin(), journal.end()), &why)) {
        setError(error, "nothing compacted: " + why);
        return false;
    }
    JournalResult done;
    if (!finishJournal(folder, done, &why)) {
        setError(error, "the compaction is not finished: " + why);
        return false;
    }
    if (message) {
        *message = notes + folder + ": compacted, " + std::to_string(removed) + " unused bytes removed from " +
                   std::to_string(volumesChanged) + (volumesChanged == 1 ? " volume" : " volumes") +
                   "; the old files are kept in " + joinPath(folder, backup) + " until you remove it";
        if (!done.unflushed.empty()) *message += "; but " + done.unflushed;
    }
    return true;
}

}  // namespace game
