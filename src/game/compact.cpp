// Compaction: the volumes rewritten without the bytes no entry points at.
// Several files change together, so the new files are written beside the old
// ones and read back, then a journal lists the renames that put them in
// place (the old files into a backup folder first); the renames are done and
// the journal removed. Opening a game with a journal present finishes its
// renames, so an interruption leaves either the old game or the new one.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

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

bool writeNewFile(const std::string& path, const Bytes& bytes, std::string* error) {
    // replaceFile writes through a temporary file and flushes it.
    return replaceFile(path, bytes, error);
}

}  // namespace

bool hasJournal(const std::string& folder) { return exists(joinPath(folder, kJournal)); }

bool finishJournal(const std::string& folder, bool* finished, std::string* error) {
    if (finished) *finished = false;
    const std::string journal = joinPath(folder, kJournal);
    if (!exists(journal)) return true;
    auto text = readFileBytes(journal, error);
    if (!text) return false;
    std::istringstream in(std::string(text->begin(), text->end()));
    std::string line;
    if (!std::getline(in, line) || line != kJournalFirstLine) {
        setError(error, journal + ": not a compaction journal; the game is left as it is");
        return false;
    }
    std::vector<std::pair<std::string, std::string>> renames;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            setError(error, journal + ": damaged line \"" + line + "\"; the game is left as it is");
            return false;
        }
        renames.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // A rename whose target exists was done before the interruption.
    std::vector<std::string> folders{folder};
    for (const auto& [from, to] : renames) {
        const std::string source = joinPath(folder, from), target = joinPath(folder, to);
        const std::string targetFolder = fs::path(target).parent_path().string();
        if (std::find(folders.begin(), folders.end(), targetFolder) == folders.end()) folders.push_back(targetFolder);
        if (exists(target)) continue;
        if (!exists(source)) {
            setError(error, journal + ": " + from + " is missing, so the compaction cannot be finished");
            return false;
        }
        if (::rename(source.c_str(), target.c_str()) != 0) {
            setError(error, "cannot rename " + source + " to " + target + ": " + std::strerror(errno) +
                                "; the compaction is not finished");
            return false;
        }
    }
    for (const std::string& f : folders)
        if (!syncFolder(f, error)) return false;
    if (::unlink(journal.c_str()) != 0) {
        setError(error, "cannot remove " + journal + ": " + std::strerror(errno));
        return false;
    }
    if (!syncFolder(folder, error)) return false;
    if (finished) *finished = true;
    return true;
}

bool compactGame(const std::string& folder, std::string* message, std::string* error) {
    Game game;
    std::string why;
    if (!openGame(folder, game, &why)) {
        setError(error, "nothing compacted: " + why);
        return false;
    }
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
        removed += old.size() - std::min(old.size(), fresh.size());
        volumesChanged += fresh != old;
        bytes = std::move(fresh);
    }
    for (int t = 0; t < kResourceTypes; ++t)
        for (const Entry& e : game.entries[t])
            setEntry(compacted, ResourceType(t), e.number, e.volume, moved.at({e.volume, e.offset}));

    // The files that change, by name.
    std::map<std::string, Bytes> changed;
    for (const auto& [volume, bytes] : compacted.volumes)
        if (bytes != game.volumes.at(volume)) changed[game.volumeFiles.at(volume)] = bytes;
    const auto oldDirs = directoryFiles(game);
    for (const auto& [name, bytes] : directoryFiles(compacted))
        if (bytes != oldDirs.at(name)) changed[name] = bytes;
    if (changed.empty()) {
        if (message) *message = notes + folder + ": nothing to compact, no unused bytes in the volumes";
        return true;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        setError(error, "nothing compacted: the game is read-only (" + folder + " cannot be written)");
        return false;
    }

    // Write the new files beside the old ones and read them back.
    for (const auto& [name, bytes] : changed) {
        if (!writeNewFile(joinPath(folder, name + kNewSuffix), bytes, &why)) {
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
    if (!finishJournal(folder, nullptr, &why)) {
        setError(error, "the compaction was interrupted: " + why +
                            "; the journal stays and opening the game again finishes it");
        return false;
    }
    if (message)
        *message = notes + folder + ": compacted, " + std::to_string(removed) + " unused bytes removed from " +
                   std::to_string(volumesChanged) + (volumesChanged == 1 ? " volume" : " volumes") + "; the old files are kept in " +
                   joinPath(folder, backup) + " until you remove it";
    return true;
}

}  // namespace game
