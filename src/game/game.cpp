#include "game/game.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <chrono>
#include <set>
#include <thread>

#include "game/format.h"
#include "game/pictures.h"

namespace game {

namespace fs = std::filesystem;
namespace fmt = format;

namespace {

const char* const kV2DirNames[kResourceTypes] = {"LOGDIR", "PICDIR", "VIEWDIR", "SNDDIR"};

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// fsync, or the failure a test's hook asks for.
int flushFile(int fd, const std::string& path) {
    if (hooks().flush) {
        if (const int fault = hooks().flush(path)) {
            errno = fault;
            return -1;
        }
    }
    return ::fsync(fd);
}

std::string sysError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The regular files of a folder by their upper-case names, the folder read
// once; names starting with a dot are no game files (temporaries among them).
bool listFolder(const std::string& folder, std::map<std::string, std::string>& files, std::string* error) {
    files.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        files.emplace(upper(name), name);
    }
    if (ec) {
        setError(error, "cannot read the folder " + folder + ": " + ec.message());
        return false;
    }
    if (hooks().afterListing) hooks().afterListing(folder);
    return true;
}

// The volume number in "VOL.<n>" after `prefix`, or -1.
int volumeNumber(const std::string& upperName, const std::string& prefix) {
    if (upperName.rfind(prefix + "VOL.", 0) != 0) return -1;
    const std::string digits = upperName.substr(prefix.size() + 4);
    if (digits.empty() || digits.size() > 2 || !allDigits(digits)) return -1;
    if (digits.size() > 1 && digits[0] == '0') return -1;
    const int n = std::stoi(digits);
    return n < fmt::kMaxVolumes ? n : -1;
}

// The version-3 directory file names present: "<ID>DIR" that are not
// version-2 names.
std::vector<std::string> v3DirCandidates(const std::map<std::string, std::string>& files) {
    std::vector<std::string> found;
    for (const auto& [upperName, name] : files) {
        if (upperName.size() <= 3 || upperName.compare(upperName.size() - 3, 3, "DIR") != 0) continue;
        if (std::find(std::begin(kV2DirNames), std::end(kV2DirNames), upperName) != std::end(kV2DirNames)) continue;
        found.push_back(name);
    }
    return found;
}

std::string volumeFileName(const Game& game, int volume) {
    if (auto it = game.volumeFiles.find(volume); it != game.volumeFiles.end()) return it->second;
    // Spelled like the volumes present, or like the directory file.
    std::string stem;
    if (!game.volumeFiles.empty()) {
        const std::string& some = game.volumeFiles.begin()->second;
        stem = some.substr(0, some.rfind('.') + 1);
    } else {
        const std::string& dir = game.dirFiles[int(ResourceType::Picture)];
        const bool lower = !dir.empty() && std::islower(static_cast<unsigned char>(dir.back()));
        stem = (game.version == 3 ? game.id : std::string()) + (lower ? "vol." : "VOL.");
    }
    return stem + std::to_string(volume);
}

bool hasWriteBit(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) && access(path.c_str(), W_OK) == 0;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

Bytes resourceBytes(const Game& game, int volume, const Bytes& picture) {
    Bytes out{fmt::kSignature0, fmt::kSignature1};
    const std::size_t size = picture.size();
    if (game.version == 2) {
        out.push_back(std::uint8_t(volume));
        out.push_back(std::uint8_t(size & 0xFF));
        out.push_back(std::uint8_t(size >> 8));
        out.insert(out.end(), picture.begin(), picture.end());
        return out;
    }
    auto packed = packPicture(picture);
    const bool smaller = packed && packed->size() < picture.size();
    const Bytes& stored = smaller ? *packed : picture;
    out.push_back(std::uint8_t(volume | fmt::kV3PictureBit));
    out.push_back(std::uint8_t(size & 0xFF));
    out.push_back(std::uint8_t(size >> 8));
    out.push_back(std::uint8_t(stored.size() & 0xFF));
    out.push_back(std::uint8_t(stored.size() >> 8));
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

}  // namespace

Hooks& hooks() {
    static Hooks installed;
    return installed;
}

const char* typeName(ResourceType type) {
    static const char* const names[] = {"LOGIC", "PICTURE", "VIEW", "SOUND"};
    return names[int(type)];
}

const char* storageName(Storage storage) {
    switch (storage) {
    case Storage::AsIs: return "as is";
    case Storage::PictureCompressed: return "picture-compressed";
    case Storage::Lzw: return "LZW";
    }
    return "?";
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<Bytes> readFileBytes(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, sysError("cannot open", path));
        return std::nullopt;
    }
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setError(error, sysError("cannot read", path));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

bool syncFolder(const std::string& folder, std::string* error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || flushFile(fd, folder) != 0) {
        setError(error, sysError("cannot flush the folder", folder));
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool replaceFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error, bool* replaced) {
    if (replaced) *replaced = false;
    const fs::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    std::string temp = joinPath(folder, temporaryName(target.filename().string()));
    const int fd = mkstemps(temp.data(), kTemporarySuffixLength);
    if (fd < 0) {
        setError(error, sysError("cannot create a file beside", path));
        return false;
    }
    struct stat old{};
    const mode_t mode = stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644;
    const bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && flushFile(fd, temp) == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : savedErrno;
        setError(error, sysError("cannot write", temp));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        setError(error, sysError("cannot replace", path));
        ::unlink(temp.c_str());
        return false;
    }
    if (replaced) *replaced = true;
    return syncFolder(folder, error);
}

std::string temporaryName(const std::string& name) { return ".tandrel-" + name + "-XXXXXX.tmp"; }

bool isTemporaryName(const std::string& fileName) {
    const std::string name = fs::path(fileName).filename().string();
    auto endsWith = [&](const std::string& tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (name.rfind(".tandrel-", 0) == 0 && endsWith(".tmp")) return true;
    // The form of older versions: ".NAME.tmpXXXXXX".
    const std::size_t at = name.rfind(".tmp");
    return name.size() > 1 && name[0] == '.' && at != std::string::npos && at > 1 && name.size() == at + 10;
}

void removeStaleTemporaries(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && isTemporaryName(it->path().filename().string()))
            ::unlink(it->path().c_str());
    }
    removeCompactionLeftovers(folder);
}

namespace {

std::function<void(const std::string&)>& waitNotice() {
    static std::function<void(const std::string&)> notice;
    return notice;
}

}  // namespace

void setWaitNotice(std::function<void(const std::string& folder)> notice) { waitNotice() = std::move(notice); }

WriterLock::~WriterLock() {
    if (fd >= 0) ::close(fd);  // closing releases the lock
}

bool lockForWriting(const std::string& folder, WriterLock& lock, std::string* error) {
    lock.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd < 0) {
        setError(error, sysError("cannot open the folder", folder));
        return false;
    }
    constexpr int kTries = 600;  // a tenth of a second each
    for (int i = 0; i < kTries; ++i) {
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        // A file system without locks: there is no taking turns to be had.
        if (errno != EWOULDBLOCK) return true;
        if (i == 0 && waitNotice()) waitNotice()(folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    setError(error, folder + ": another writer of this game has held it for a minute; try again later");
    return false;
}

namespace {

// The version a folder's listing gives, as detectVersion.
int versionOf(const std::string& folder, const std::map<std::string, std::string>& files, std::string* error) {
    for (const char* name : kV2DirNames)
        if (files.count(name)) return 2;
    const auto candidates = v3DirCandidates(files);
    if (candidates.size() == 1) return 3;
    if (candidates.empty()) {
        setError(error, folder + ": not an AGI game (no PICDIR, LOGDIR, VIEWDIR, SNDDIR nor <ID>DIR file)");
    } else {
        std::string names;
        for (const auto& c : candidates) names += " " + c;
        setError(error, folder + ": not an AGI game: several directory files:" + names);
    }
    return 0;
}

}  // namespace

int detectVersion(const std::string& folder, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        setError(error, folder + ": not a folder");
        return 0;
    }
    std::map<std::string, std::string> files;
    if (!listFolder(folder, files, error)) return 0;
    return versionOf(folder, files, error);
}

bool isGameFolder(const std::string& folder) { return detectVersion(folder) != 0; }

bool parseV3Directory(Game& game, const Bytes& all, std::string* error) {
    const std::string& dirName = game.dirFiles[0];
    if (all.size() < fmt::kV3DirectoryHeader) {
        setError(error, dirName + ": directory file too short for its header of four offsets (" +
                            std::to_string(all.size()) + " bytes)");
        return false;
    }
    std::array<std::size_t, kResourceTypes> offsets{};
    for (int t = 0; t < kResourceTypes; ++t) {
        offsets[t] = all[2 * t] | all[2 * t + 1] << 8;
        if (offsets[t] < fmt::kV3DirectoryHeader || offsets[t] > all.size()) {
            setError(error, dirName + ": " + typeName(ResourceType(t)) + " directory: offset " +
                                std::to_string(offsets[t]) + " lies outside the file (" +
                                std::to_string(all.size()) + " bytes)");
            return false;
        }
    }
    game.v3Order = {0, 1, 2, 3};
    std::stable_sort(game.v3Order.begin(), game.v3Order.end(),
                     [&](int a, int b) { return offsets[a] < offsets[b]; });
    const std::size_t first = offsets[game.v3Order[0]];
    game.v3Gap.assign(all.begin() + fmt::kV3DirectoryHeader, all.begin() + first);
    for (int i = 0; i < kResourceTypes; ++i) {
        const int t = game.v3Order[i];
        const std::size_t end = i + 1 < kResourceTypes ? offsets[game.v3Order[i + 1]] : all.size();
        game.directories[t].assign(all.begin() + offsets[t], all.begin() + end);
    }
    return true;
}

namespace {

std::string changedWhileRead(const std::string& what) {
    return "the game changed while it was read: " + what + " (another program is writing it; try again)";
}

FileStamp stampOf(const struct stat& st) {
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size)};
}

// Reads at most `limit` bytes of the game file `name`; its stamp as opened.
bool readGameFile(const std::string& folder, const std::string& name, std::size_t limit, Bytes& bytes,
                  FileStamp& stamp, std::string* error) {
    const std::string path = joinPath(folder, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno == ENOENT ? changedWhileRead(name + " is gone") : sysError("cannot open", path));
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, S_ISREG(st.st_mode) ? sysError("cannot read", path) : changedWhileRead(name + " is no file"));
        ::close(fd);
        return false;
    }
    stamp = stampOf(st);
    bytes.clear();
    const std::size_t want = std::min<std::uint64_t>(std::uint64_t(st.st_size), limit);
    bytes.resize(want);
    std::size_t done = 0;
    while (done < want) {
        const ssize_t n = ::read(fd, bytes.data() + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setError(error, sysError("cannot read", path));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    ::close(fd);
    return true;
}

// Reads the directory files and the volumes of the game in `folder`, the
// folder listed once.
bool readGameFiles(const std::string& folder, Game& game, std::string* error) {
    game = Game{};
    game.folder = folder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        setError(error, folder + ": not a folder");
        return false;
    }
    std::map<std::string, std::string> files;
    if (!listFolder(folder, files, error)) return false;
    game.version = versionOf(folder, files, error);
    if (!game.version) return false;
    auto readDirectory = [&](const std::string& name, Bytes& bytes) {
        if (!readGameFile(folder, name, std::numeric_limits<std::size_t>::max(), bytes, game.stamps[name], error))
            return false;
        game.dirFileBytes[name] = bytes;
        return true;
    };
    if (game.version == 2) {
        for (int t = 0; t < kResourceTypes; ++t) {
            auto it = files.find(kV2DirNames[t]);
            if (it == files.end()) continue;
            game.dirFiles[t] = it->second;
            if (!readDirectory(it->second, game.directories[t])) return false;
        }
    } else {
        const std::string dirName = v3DirCandidates(files).front();  // versionOf found exactly one
        game.id = dirName.substr(0, dirName.size() - 3);
        game.dirFiles.fill(dirName);
        Bytes bytes;
        if (!readDirectory(dirName, bytes)) return false;
        if (!parseV3Directory(game, bytes, error)) return false;
    }
    const std::string prefix = game.version == 3 ? upper(game.id) : std::string();
    for (const auto& [upperName, name] : files) {
        const int n = volumeNumber(upperName, prefix);
        if (n < 0 || game.volumeFiles.count(n)) continue;
        game.volumeFiles[n] = name;
        if (!readGameFile(folder, name, fmt::kVolumeReadLimit, game.volumes[n], game.stamps[name], error))
            return false;
        game.volumeLengths[n] = game.stamps[name].length;
    }
    // Every file still the one read: a directory file replaced or a volume
    // renamed in the meantime (a compaction) leaves a mixture.
    for (const auto& [name, stamp] : game.stamps) {
        struct stat st{};
        if (::stat(joinPath(folder, name).c_str(), &st) != 0)
            return setError(error, changedWhileRead(name + " is gone")), false;
        const FileStamp now = stampOf(st);
        const bool isDirectory = game.dirFileBytes.count(name) != 0;
        if (now.inode != stamp.inode || now.device != stamp.device || (isDirectory && now.length != stamp.length) ||
            now.length < stamp.length)
            return setError(error, changedWhileRead(name + " was replaced")), false;
    }
    return true;
}

}  // namespace

bool checkGame(Game& game, std::string* error) {
    const std::size_t headerSize = game.version == 2 ? fmt::kV2Header : fmt::kV3Header;
    for (int t = 0; t < kResourceTypes; ++t) {
        const ResourceType type = ResourceType(t);
        const Bytes& dir = game.directories[t];
        const std::string& dirFile = game.dirFiles[t];
        const std::string what = dirFile + ": " + typeName(type) + " directory: ";
        game.entries[t].clear();
        if (dir.size() % fmt::kEntryBytes != 0) {
            setError(error, what + "length " + std::to_string(dir.size()) + " is not a multiple of 3");
            return false;
        }
        std::size_t count = dir.size() / fmt::kEntryBytes;
        if (count > std::size_t(fmt::kMaxEntries)) {
            if (fmt::kLongDirectoryIsDamage) {
                setError(error, what + std::to_string(count) + " entries, more than " +
                                    std::to_string(fmt::kMaxEntries));
                return false;
            }
            count = fmt::kMaxEntries;
        }
        for (std::size_t n = 0; n < count; ++n) {
            const std::uint8_t* e = &dir[n * fmt::kEntryBytes];
            if (e[0] == fmt::kAbsent && e[1] == fmt::kAbsent && e[2] == fmt::kAbsent) continue;
            Entry entry;
            entry.number = int(n);
            entry.volume = e[0] >> 4;
            entry.offset = std::uint32_t((e[0] & 0x0F) << 16 | e[1] << 8 | e[2]);
            entry.headerSize = headerSize;
            const std::string name = std::string(typeName(type)) + " " + std::to_string(n) + ": ";
            const std::string volFile = volumeFileName(game, entry.volume);
            auto vol = game.volumes.find(entry.volume);
            if (vol == game.volumes.end()) {
                setError(error, dirFile + ": " + name + "volume file " + volFile + " is missing");
                return false;
            }
            const Bytes& v = vol->second;
            const std::string at = " at offset " + std::to_string(entry.offset);
            if (entry.offset >= v.size()) {
                setError(error, dirFile + ": " + name + "offset " + std::to_string(entry.offset) +
                                    " is past the end of " + volFile + " (" + std::to_string(v.size()) + " bytes)");
                return false;
            }
            if (entry.offset + headerSize > v.size()) {
                setError(error, volFile + ": " + name + "volume truncated in the resource header" + at);
                return false;
            }
            const std::uint8_t* h = &v[entry.offset];
            if (h[0] != fmt::kSignature0 || h[1] != fmt::kSignature1) {
                setError(error, volFile + ": " + name + "wrong signature" + at + " (not 12 34)");
                return false;
            }
            const int headerVolume = fmt::headerVolume(game.version, h[2]);
            if (headerVolume != entry.volume) {
                setError(error, volFile + ": " + name + "the resource header" + at + " names volume " +
                                    std::to_string(headerVolume) + ", the directory volume " +
                                    std::to_string(entry.volume));
                return false;
            }
            if (game.version == 2) {
                entry.size = entry.storedSize = h[3] | h[4] << 8;
            } else {
                entry.size = h[3] | h[4] << 8;
                entry.storedSize = h[5] | h[6] << 8;
                const bool pictureBit = (h[2] & fmt::kV3PictureBit) &&
                                        (type == ResourceType::Picture || !fmt::kOnlyPicturesPictureCompressed);
                entry.storage = fmt::storedAsIs(entry.size, entry.storedSize) ? Storage::AsIs
                                : pictureBit                                  ? Storage::PictureCompressed
                                                                              : Storage::Lzw;
            }
            if (entry.end() > v.size()) {
                setError(error, volFile + ": " + name + "resource truncated: " + std::to_string(entry.storedSize) +
                                    " bytes from offset " + std::to_string(entry.offset + headerSize) +
                                    ", the volume ends at " + std::to_string(v.size()));
                return false;
            }
            game.entries[t].push_back(entry);
            if (type == ResourceType::Picture && entry.storage != Storage::AsIs) {
                std::string why;
                if (!readResource(game, type, int(n), &why)) {
                    setError(error, volFile + ": " + name + why);
                    return false;
                }
            }
        }
    }
    return true;
}

bool openGame(const std::string& folder, Game& game, std::string* error) {
    JournalResult journal;
    if (!finishJournal(folder, journal, error)) return false;
    if (!readGameFiles(folder, game, error) || !checkGame(game, error)) {
        if (!journal.refused.empty() && error) *error = journal.refused + "; " + *error;
        return false;
    }
    if (journal.finished) game.notes.push_back("finished the renames of an interrupted compaction of " + folder);
    if (!journal.unflushed.empty()) game.notes.push_back(journal.unflushed);
    if (!journal.refused.empty()) {
        game.readOnly = journal.refused;
        game.notes.push_back(journal.refused);
    }
    return true;
}

std::vector<int> pictureNumbers(const Game& game) {
    std::vector<int> numbers;
    for (const Entry& e : game.entries[int(ResourceType::Picture)]) numbers.push_back(e.number);
    return numbers;
}

const Entry* findEntry(const Game& game, ResourceType type, int number) {
    for (const Entry& e : game.entries[int(type)])
        if (e.number == number) return &e;
    return nullptr;
}

std::span<const std::uint8_t> storedBytes(const Game& game, const Entry& entry) {
    const Bytes& v = game.volumes.at(entry.volume);
    return std::span<const std::uint8_t>(v).subspan(entry.offset + entry.headerSize, entry.storedSize);
}

std::optional<Bytes> readResource(const Game& game, ResourceType type, int number, std::string* error) {
    const Entry* entry = findEntry(game, type, number);
    if (!entry) {
        setError(error, std::string("the game has no ") + typeName(type) + " " + std::to_string(number));
        return std::nullopt;
    }
    const auto stored = storedBytes(game, *entry);
    switch (entry->storage) {
    case Storage::AsIs: return Bytes(stored.begin(), stored.end());
    case Storage::PictureCompressed: return unpackPicture(stored, entry->size, error);
    case Storage::Lzw: return lzwDecode(stored, entry->size, error);
    }
    return std::nullopt;
}

std::optional<Bytes> readPicture(const Game& game, int number, std::string* error) {
    return readResource(game, ResourceType::Picture, number, error);
}

void setEntry(Game& game, ResourceType type, int number, int volume, std::uint32_t offset) {
    Bytes& dir = game.directories[int(type)];
    const std::size_t at = std::size_t(number) * fmt::kEntryBytes;
    if (dir.size() < at + fmt::kEntryBytes) dir.resize(at + fmt::kEntryBytes, fmt::kAbsent);
    dir[at] = std::uint8_t(volume << 4 | (offset >> 16 & 0x0F));
    dir[at + 1] = std::uint8_t(offset >> 8);
    dir[at + 2] = std::uint8_t(offset);
}

std::map<std::string, Bytes> directoryFiles(const Game& game) {
    std::map<std::string, Bytes> files;
    if (game.version == 2) {
        for (int t = 0; t < kResourceTypes; ++t)
            if (!game.dirFiles[t].empty()) files[game.dirFiles[t]] = game.directories[t];
        return files;
    }
    Bytes out(fmt::kV3DirectoryHeader);
    out.insert(out.end(), game.v3Gap.begin(), game.v3Gap.end());
    for (int t : game.v3Order) {
        out[2 * t] = std::uint8_t(out.size() & 0xFF);
        out[2 * t + 1] = std::uint8_t(out.size() >> 8);
        out.insert(out.end(), game.directories[t].begin(), game.directories[t].end());
    }
    files[game.dirFiles[0]] = std::move(out);
    return files;
}

namespace {

// What another program changed in the game since `read` was read: the
// directory files (their bytes and identity) and the volumes' lengths, a
// volume appended to here being expected `added` bytes longer.
std::optional<std::string> changedSince(const Game& read, const std::map<std::string, std::uint64_t>& added) {
    for (const auto& [name, stamp] : read.stamps) {
        const std::string path = joinPath(read.folder, name);
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0) return name + " is gone";
        const FileStamp now = stampOf(st);
        if (now.inode != stamp.inode || now.device != stamp.device) return name + " was replaced";
        const auto more = added.find(name);
        if (now.length != stamp.length + (more == added.end() ? 0 : more->second)) return name + " changed length";
        if (auto bytes = read.dirFileBytes.find(name); bytes != read.dirFileBytes.end()) {
            auto now = readFileBytes(path, nullptr);
            if (!now || *now != bytes->second) return name + " was rewritten";
        }
    }
    return std::nullopt;
}

}  // namespace

bool writePictures(Game& game, const std::vector<std::pair<int, Bytes>>& pictures, std::string* error,
                   WriteState* state) {
    WriteState ignored{};
    WriteState& outcome = state ? *state : ignored;
    outcome = WriteState::Nothing;
    const std::string folder = game.folder;
    auto nothing = [&](const std::string& why) {
        setError(error, "nothing written: " + why);
        return false;
    };
    for (const auto& [number, bytes] : pictures) {
        if (number < 0 || number >= fmt::kMaxEntries)
            return nothing("picture number " + std::to_string(number) + " is not between 0 and " +
                           std::to_string(fmt::kMaxEntries - 1));
        if (bytes.size() > fmt::kMaxResourceSize)
            return nothing(pictureFileName(number) + " has " + std::to_string(bytes.size()) +
                           " bytes, more than a resource can hold (" + std::to_string(fmt::kMaxResourceSize) + ")");
    }

    // One writer at a time, reading the game afresh under the lock.
    WriterLock lock;
    std::string why;
    if (!lockForWriting(folder, lock, &why)) return nothing(why);
    Game fresh;
    if (!openGame(folder, fresh, &why)) return nothing(why);
    if (!fresh.readOnly.empty()) return nothing(fresh.readOnly);
    removeStaleTemporaries(folder);
    const int picture = int(ResourceType::Picture);
    if (fresh.version == 2 && fresh.dirFiles[picture].empty()) {
        const auto other = std::find_if(fresh.dirFiles.begin(), fresh.dirFiles.end(),
                                        [](const std::string& s) { return !s.empty(); });
        if (other == fresh.dirFiles.end()) return nothing(changedWhileRead("no directory file"));
        fresh.dirFiles[picture] = std::islower(static_cast<unsigned char>(other->back())) ? "picdir" : "PICDIR";
    }

    // Where each picture goes: appended to the last volume, or a new one.
    std::map<int, Bytes> appended;
    std::map<int, std::uint64_t> sizes = fresh.volumeLengths;
    std::vector<std::pair<int, std::uint32_t>> places;
    for (const auto& [number, bytes] : pictures) {
        int volume = sizes.empty() ? 0 : sizes.rbegin()->first;
        const Bytes probe = resourceBytes(fresh, volume, bytes);
        if (sizes.count(volume) && sizes[volume] + probe.size() > fmt::kVolumeReach) ++volume;
        if (volume >= fmt::kMaxVolumes)
            return nothing("every one of the " + std::to_string(fmt::kMaxVolumes) + " volumes is full; no room for " +
                           pictureFileName(number) + " (tandrel --compact may make room)");
        const Bytes resource = resourceBytes(fresh, volume, bytes);
        places.emplace_back(volume, std::uint32_t(sizes[volume]));
        sizes[volume] += resource.size();
        Bytes& add = appended[volume];
        add.insert(add.end(), resource.begin(), resource.end());
    }

    // A read-only game changes nothing.
    std::vector<std::string> touched{folder, joinPath(folder, fresh.dirFiles[picture])};
    for (const auto& [volume, bytes] : appended) touched.push_back(joinPath(folder, volumeFileName(fresh, volume)));
    for (const std::string& path : touched)
        if (!hasWriteBit(path)) return nothing("the game is read-only (" + path + " cannot be written)");

    // Append the resources and flush them. Undoing takes back only what this
    // writer added: a volume another program wrote to since keeps the bytes.
    struct Done {
        std::string path;
        bool created;
        off_t oldSize, newSize;
    };
    std::vector<Done> done;
    auto undo = [&] {
        for (const Done& d : done) {
            struct stat st{};
            if (::stat(d.path.c_str(), &st) != 0 || st.st_size != d.newSize) continue;
            if (d.created) {
                ::unlink(d.path.c_str());
            } else if (::truncate(d.path.c_str(), d.oldSize) != 0) {
                continue;  // the bytes stay, unused
            }
        }
    };
    auto undone = [&](const std::string& why) {
        undo();
        return nothing(why);
    };
    bool createdAny = false;
    std::map<std::string, std::uint64_t> added;
    for (const auto& [volume, bytes] : appended) {
        const std::string name = volumeFileName(fresh, volume);
        const std::string path = joinPath(folder, name);
        const bool exists = fresh.volumes.count(volume) != 0;
        const int fd = exists ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                              : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return undone(sysError("cannot open", path));
        struct stat st{};
        const off_t oldSize = exists ? off_t(fresh.volumeLengths[volume]) : 0;
        if (::fstat(fd, &st) != 0 || st.st_size != oldSize) {
            ::close(fd);
            outcome = WriteState::ChangedByAnother;
            return undone("another program changed the game while it was being written (" + name +
                          " changed length); the game is as that program left it");
        }
        done.push_back({path, !exists, oldSize, off_t(oldSize + off_t(bytes.size()))});
        if (exists) added[name] = bytes.size();
        createdAny |= !exists;
        const bool ok = writeAll(fd, bytes) && flushFile(fd, path) == 0;
        const int savedErrno = errno;
        if (::close(fd) != 0 || !ok) {
            errno = ok ? errno : savedErrno;
            return undone(sysError("cannot write", path));
        }
    }
    if (createdAny && !syncFolder(folder, &why)) return undone(why);

    // Then the directory file, replaced whole, if the game is still as read.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        setEntry(fresh, ResourceType::Picture, pictures[i].first, places[i].first, places[i].second);
    const auto dirs = directoryFiles(fresh);
    const std::string& dirName = fresh.dirFiles[picture];
    const std::string dirPath = joinPath(folder, dirName);
    if (hooks().beforeReplace) hooks().beforeReplace(dirPath);
    if (auto changed = changedSince(fresh, added)) {
        outcome = WriteState::ChangedByAnother;
        return undone("another program changed the game while it was being written (" + *changed +
                      "); the game is as that program left it");
    }
    bool replaced = false;
    if (!replaceFile(dirPath, dirs.at(dirName), &why, &replaced)) {
        if (!replaced) return undone(why);
        // The directory points at the new bytes now: they stay.
        outcome = WriteState::Unconfirmed;
        std::string text = (pictures.size() == 1 ? pictureFileName(pictures[0].first)
                                                 : std::to_string(pictures.size()) + " pictures") +
                           " written, but " + (pictures.size() == 1 ? "its" : "their") +
                           " durability could not be confirmed: " + why;
        std::string back;
        if (!openGame(folder, game, &back)) text += "; the game does not read back: " + back;
        setError(error, text);
        return false;
    }
    outcome = WriteState::Written;
    if (!openGame(folder, game, &why)) {
        setError(error, "the pictures were written, but the game does not read back: " + why);
        return false;
    }
    return true;
}

bool writePicture(Game& game, int number, const Bytes& picture, std::string* error, WriteState* state) {
    return writePictures(game, {{number, picture}}, error, state);
}

std::string describe(const Game& game) {
    return "AGI version " + std::to_string(game.version) + " game" + (game.version == 3 ? " " + game.id : "");
}

}  // namespace game
