// Game folders made here byte by byte: opening and reading v2 and v3 games,
// damaged games, writing pictures safely, compaction and its journal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "game/format.h"
#include "game/pictures.h"
#include "game_helpers.h"

namespace {

namespace fs = std::filesystem;
using game::Bytes;
using game::ResourceType;
using game::Storage;
using gametest::GameBuilder;
using gametest::snapshot;

// Shared by the tests both to compare what is read with what was stored and to work out positions
// from the sizes; kView, for instance, is 6 bytes.
const Bytes kPic0 = gametest::samplePicture(300, 10);
const Bytes kPic3 = gametest::samplePicture(41, 11);
const Bytes kLogic = gametest::bytes("logic zero, some bytes of it");
const Bytes kView = gametest::bytes("a view");

// A game of each kind: logic 0, view 1, pictures 0 and 3 in two volumes,
// the pictures stored as `storage` (version 3).
GameBuilder sampleGame(int version, Storage storage = Storage::AsIs) {
    GameBuilder g;
    g.version = version;
    g.plain(ResourceType::Logic, 0, 0, kLogic);
    // Only the pictures follow `storage`; the logic and the view are stored plain in each kind of
    // game.
    auto picture = [&](int n, int volume, const Bytes& p) {
        if (storage == Storage::PictureCompressed) {
            g.packed(n, volume, p);
        } else if (storage == Storage::Lzw) {
            g.lzw(ResourceType::Picture, n, volume, p);
        } else {
            g.plain(ResourceType::Picture, n, volume, p);
        }
    };
    // The order of these calls is the layout: VOL.0 holds logic 0 and then picture 0, VOL.1 holds
    // view 1 and then picture 3. Picture 3 must stay last in VOL.1, because damage cases find its
    // header by counting back from the end and cut it short by dropping the last byte.
    picture(0, 0, kPic0);
    g.plain(ResourceType::View, 1, 1, kView);
    picture(3, 1, kPic3);
    return g;
}

TEST(GameTest, OpensAndReadsEachKindOfGame) {
    struct Case {
        const char* name;
        int version;
        Storage storage;
        const char* described;
    };
    // XY is the game's id in version 3. It also stands in front of the file names, as in XYDIR and
    // XYVOL.0, while version 2 names have no such prefix.
    const Case cases[] = {
        {"v2", 2, Storage::AsIs, "AGI version 2 game"},
        {"v3 as is", 3, Storage::AsIs, "AGI version 3 game XY"},
        {"v3 picture-compressed", 3, Storage::PictureCompressed, "AGI version 3 game XY"},
        {"v3 LZW", 3, Storage::Lzw, "AGI version 3 game XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        sampleGame(c.version, c.storage).write(dir.path());
        game::Game g;
        std::string error;
        ASSERT_TRUE(game::openGame(dir.path(), g, &error)) << error;
        EXPECT_EQ(game::describe(g), c.described);
        // A directory that reaches picture 3 has slots for 1 and 2 as well. They are empty, so
        // they must not be listed.
        EXPECT_EQ(game::pictureNumbers(g), (std::vector<int>{0, 3}));
        EXPECT_EQ(game::readPicture(g, 0, &error), kPic0) << error;
        EXPECT_EQ(game::readPicture(g, 3, &error), kPic3) << error;
        EXPECT_EQ(game::readResource(g, ResourceType::View, 1, &error), kView);
        EXPECT_EQ(game::findEntry(g, ResourceType::Picture, 3)->storage, c.storage);
        EXPECT_EQ(game::findEntry(g, ResourceType::Picture, 3)->volume, 1);
        // Picture 1 is one of the empty slots below picture 3. Reading it has to fail, not give an
        // empty picture.
        EXPECT_FALSE(game::readPicture(g, 1, &error));
    }
}

TEST(GameTest, RecognisesTheVersionFromTheFiles) {
    struct Case {
        std::vector<std::string> files;
        int version;
    };
    // Version 0 stands for "not recognised". VOL.0 without a directory is not enough, while LOGDIR
    // alone is enough for version 2. In version 3 the letters before DIR are the id, so ABDIR
    // beside CDDIR offers two ids and neither is picked.
    const Case cases[] = {
        {{}, 0},
        {{"VOL.0", "README"}, 0},
        {{"picdir", "vol.0"}, 2},
        {{"LOGDIR"}, 2},
        {{"GRDIR", "GRVOL.0"}, 3},
        {{"kqdir", "kqvol.0"}, 3},
        {{"ABDIR", "CDDIR"}, 0},  // which game?
    };
    for (const Case& c : cases) {
        testutil::TempDir dir;
        // The files are empty, so the version can come only from their names.
        for (const auto& f : c.files) testutil::writeText(dir.file(f), "");
        std::string error;
        EXPECT_EQ(game::detectVersion(dir.path(), &error), c.version) << c.files.size() << " " << error;
        if (!c.version) {
            EXPECT_NE(error.find("not an AGI game"), std::string::npos) << error;
        }
    }
}

TEST(GameTest, FilesInLowerCaseAreFound) {
    testutil::TempDir dir;
    sampleGame(3, Storage::PictureCompressed).write(dir.path());
    for (const auto& e : fs::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = char(std::tolower(c));
        // The folder changes while it is being walked. Lowering a name twice gives the same name,
        // so an entry met again is just renamed to itself.
        fs::rename(e.path(), dir.file(name));
    }
    game::Game g;
    std::string error;
    ASSERT_TRUE(game::openGame(dir.path(), g, &error)) << error;
    // The id keeps the case it has on the disk; it is not turned back into capitals.
    EXPECT_EQ(g.id, "xy");
    EXPECT_EQ(game::readPicture(g, 3, &error), kPic3);
}

TEST(GameTest, DamagedGamesNameTheFileTheResourceAndTheFault) {
    struct Case {
        const char* name;
        int version;
        // Alters the builder before the game is written, so the fault ends up in the files and
        // openGame has to find it there.
        std::function<void(GameBuilder&)> damage;
        std::string message;
    };
    // Positions follow from the layout. A version 2 header is 5 bytes, so view 1 fills bytes 0 to
    // 10 of VOL.1 and picture 3 starts at 11; counting back kPic3.size() + 5 from the end reaches
    // that byte. Resizing to kView.size() + 7 = 13 leaves 2 of its 5 header bytes. The `raw` cases
    // state a size of 10 that their short streams cannot fill, and the first nine bits of 0xFF
    // bytes read as 511. Entry 256 makes a directory of 257 entries, while the highest number is
    // 255.
    const Case cases[] = {
        {"entry past the end of its volume", 2, [](GameBuilder& g) { g.entry(ResourceType::View, 1, 1, 5000); },
         "VIEWDIR: VIEW 1: offset 5000 is past the end of VOL.1"},
        {"wrong signature", 2, [](GameBuilder& g) { g.volumes[1][g.volumes[1].size() - kPic3.size() - 5] = 0x21; },
         "VOL.1: PICTURE 3: wrong signature at offset"},
        {"volume number differs", 3, [](GameBuilder& g) { g.volumes[0][2] = 0x02; },
         "XYVOL.0: LOGIC 0: the resource header at offset 0 names volume 2, the directory volume 0"},
        {"truncated volume inside a header", 2, [](GameBuilder& g) { g.volumes[1].resize(kView.size() + 7); },
         "VOL.1: PICTURE 3: volume truncated in the resource header"},
        {"truncated resource", 3, [](GameBuilder& g) { g.volumes[1].pop_back(); },
         "XYVOL.1: PICTURE 3: resource truncated"},
        {"directory length", 2, [](GameBuilder& g) { g.dirs[int(ResourceType::Sound)] = {0xFF, 0xFF}; },
         "SNDDIR: SOUND directory: length 2 is not a multiple of 3"},
        {"missing volume", 2, [](GameBuilder& g) { g.entry(ResourceType::Logic, 2, 4, 0); },
         "LOGDIR: LOGIC 2: volume file VOL.4 is missing"},
        {"picture stream ends early", 3,
         [](GameBuilder& g) { g.raw(ResourceType::Picture, 7, 1, 0x81, 10, {0xF0, 0x6F, 0x81}); },
         "XYVOL.1: PICTURE 7: picture-compressed stream ends early"},
        {"LZW stream ends early", 3,
         [](GameBuilder& g) { g.raw(ResourceType::Picture, 7, 1, 0x01, 10, {0x41, 0x84}); },
         "XYVOL.1: PICTURE 7: LZW stream ends early"},
        {"impossible LZW code", 3,
         [](GameBuilder& g) { g.raw(ResourceType::Picture, 7, 1, 0x01, 10, {0xFF, 0xFF, 0xFF, 0xFF}); },
         "XYVOL.1: PICTURE 7: LZW stream holds the impossible code 511"},
        {"too many entries", 2, [](GameBuilder& g) { g.entry(ResourceType::Logic, 256, 0, 0); },
         "LOGDIR: LOGIC directory: 257 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        GameBuilder g = sampleGame(c.version);
        c.damage(g);
        g.write(dir.path());
        game::Game opened;
        std::string error;
        EXPECT_FALSE(game::openGame(dir.path(), opened, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;

        // Nothing is written into a damaged game, nor compacted.
        const auto before = snapshot(dir.path());
        // Set by hand, so that the write is aimed at the damaged files whatever the failed open
        // left in `opened`.
        opened.folder = dir.path();
        EXPECT_FALSE(game::writePicture(opened, 0, kPic3, &error));
        // The write must fail with the same fault that the open reported, behind its own prefix.
        EXPECT_NE(error.find("nothing written: " + c.message), std::string::npos) << error;
        // The message pointer may be null; only the error is wanted here.
        EXPECT_FALSE(game::compactGame(dir.path(), nullptr, &error));
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST(GameTest, WritingChangesOnlyThePicturesEntryAndTheAppendedBytes) {
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        testutil::TempDir dir;
        sampleGame(version).write(dir.path());
        const auto before = snapshot(dir.path());
        game::Game g;
        // The game is not opened first. writePictures loads it from the folder and leaves `g` up
        // to date, which is why picture 3 can be read from `g` afterwards.
        g.folder = dir.path();
        std::string error;
        const Bytes replacement = gametest::samplePicture(77, 12);
        const Bytes added = gametest::samplePicture(20, 13);
        // One call covers both kinds of change: picture 0 exists and is replaced, while 9 lies
        // past the directory's four entries and makes it grow.
        ASSERT_TRUE(game::writePictures(g, {{0, replacement}, {9, added}}, &error)) << error;
        EXPECT_EQ(game::readPicture(g, 0, &error), replacement);
        EXPECT_EQ(game::readPicture(g, 9, &error), added);
        EXPECT_EQ(game::readPicture(g, 3, &error), kPic3);
        EXPECT_EQ(game::pictureNumbers(g), (std::vector<int>{0, 3, 9}));

        const auto after = snapshot(dir.path());
        // New bytes go to the end of the highest volume, even for picture 0, whose old copy is in
        // volume 0 and stays there unused.
        const std::string vol1 = version == 2 ? "VOL.1" : "XYVOL.1";
        const std::string dirFile = version == 2 ? "PICDIR" : "XYDIR";
        // An equal count means that no temporary file is left behind and no volume was added.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [name, bytes] : before) {
            if (name == vol1) {
                EXPECT_EQ(after.at(name).substr(0, bytes.size()), bytes);  // appended only
            } else if (name != dirFile) {
                EXPECT_EQ(after.at(name), bytes) << name;
            }
        }
        // The other directories and the other entries keep their bytes.
        GameBuilder b = sampleGame(version);
        for (int t = 0; t < game::kResourceTypes; ++t) {
            const Bytes& was = b.dirs[t];
            const Bytes& now = g.directories[t];
            if (t != int(ResourceType::Picture)) {
                EXPECT_EQ(now, was) << t;
                continue;
            }
            // Picture 9 is now the last entry, so there are 10 entries of 3 bytes each, up from 4
            // entries in 12 bytes.
            ASSERT_EQ(now.size(), 30u);
            // Bytes 3 to 11 are entries 1 to 3, which were not written. Entry 0 is left out
            // because it now points to the replacement.
            EXPECT_TRUE(std::equal(now.begin() + 3, now.begin() + 12, was.begin() + 3));
            // Bytes 12 to 26 are entries 4 to 8, the gap between the old end and picture 9. They
            // must be filled with 0xFF, which marks an absent resource; zeros would read as volume
            // 0, offset 0.
            EXPECT_EQ(Bytes(now.begin() + 12, now.begin() + 27), Bytes(15, 0xFF));
        }
    }
}

TEST(GameTest, Version3PicturesArePictureCompressedOnlyWhenSmaller) {
    struct Case {
        const char* name;
        Bytes picture;
        Storage storage;
    };
    // Each colour after 0xF0 or 0xF2 shrinks to one nibble. The first picture has 7 bytes with
    // three colours, so 14 - 3 = 11 nibbles, or 6 bytes, which is smaller. The second stays at 4
    // bytes and gains nothing. The third holds colour 0x21, which no nibble can carry, so it
    // cannot be packed at all.
    const Case cases[] = {
        {"colour codes make it smaller", {0xF0, 0x01, 0xF2, 0x03, 0xF0, 0x04, 0xFF}, Storage::PictureCompressed},
        {"no colour code: the same size", {0xF6, 0x10, 0x20, 0xFF}, Storage::AsIs},
        {"a colour beyond a nibble", {0xF0, 0x01, 0xF0, 0x21, 0xFF}, Storage::AsIs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        sampleGame(3).write(dir.path());
        game::Game g;
        g.folder = dir.path();
        std::string error;
        ASSERT_TRUE(game::writePicture(g, 5, c.picture, &error)) << error;
        const game::Entry* e = game::findEntry(g, ResourceType::Picture, 5);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->storage, c.storage);
        // The entry's size is the length of the unpacked picture, even when fewer bytes are
        // stored.
        EXPECT_EQ(e->size, c.picture.size());
        // The third header byte holds the volume number with the top bit set for a picture. The
        // bit is there for pictures stored as they are too, so it does not by itself mean that the
        // data is compressed.
        EXPECT_EQ(g.volumes[e->volume][e->offset + 2], 0x80 | e->volume);
        EXPECT_EQ(game::readPicture(g, 5, &error), c.picture);
    }
}

TEST(GameTest, ANewVolumeWhenTheLastWouldPassItsReach) {
    for (int version : {2, 3}) {
        testutil::TempDir dir;
        GameBuilder b = sampleGame(version);
        // Worked out before the filler is added, from what view 1 and picture 3 already take up in
        // VOL.1.
        const std::size_t room = game::format::kVolumeReach - b.volumes[1].size();
        b.junk(1, room - 10);  // ten bytes left in VOL.1
        b.write(dir.path());
        game::Game g;
        g.folder = dir.path();
        std::string error;
        // Each picture has 5 bytes of data. With a 5-byte header in version 2 the first takes
        // exactly the 10 bytes left; with a 7-byte header in version 3 it needs 12 and has to go
        // to a new volume.
        ASSERT_TRUE(game::writePictures(g, {{1, Bytes(5, 0xFF)}, {2, Bytes(5, 0xFF)}}, &error)) << error;
        EXPECT_EQ(game::findEntry(g, ResourceType::Picture, 1)->volume, version == 2 ? 1 : 2);  // 10 bytes fit in v2
        EXPECT_EQ(game::findEntry(g, ResourceType::Picture, 2)->volume, 2);
        // In version 2 picture 2 is the first resource in the new volume, at offset 0. In version
        // 3 it follows picture 1, which took 7 + 5 = 12 bytes there.
        EXPECT_EQ(game::findEntry(g, ResourceType::Picture, 2)->offset, version == 2 ? 0u : 12u);
        EXPECT_TRUE(fs::exists(dir.file(version == 2 ? "VOL.2" : "XYVOL.2")));
    }
}

TEST(GameTest, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        // `setUp` changes the game before it is written; `afterWrite` changes the modes of the
        // finished files, which could not be written if they were read-only from the start.
        std::function<void(GameBuilder&)> setUp;
        std::function<void(const std::string&)> afterWrite;
        int number;
        Bytes picture;
        std::string message;
    };
    const auto nothing = [](GameBuilder&) {};
    const auto noFiles = [](const std::string&) {};
    const Case cases[] = {
        {"a picture too large", nothing, noFiles, 4, Bytes(65536, 0xF6), "more than a resource can hold (65535)"},
        {"a number past the directory", nothing, noFiles, 256, Bytes(3, 0xFF), "not between 0 and 255"},
        {"the volumes full",
         [](GameBuilder& b) {
             // Volumes up to 15, the highest number, must exist, so that no further one can be
             // added. The writer appends to the highest volume, which has 4 bytes left, while a
             // 3-byte picture needs 8 with its header.
             for (int v = 2; v < 16; ++v) b.volumes[v] = {};
             b.junk(15, game::format::kVolumeReach - 4);
         },
         noFiles, 4, Bytes(3, 0xFF), "every one of the 16 volumes is full"},
        {"a read-only directory", nothing, [](const std::string& d) { chmod((d + "/PICDIR").c_str(), 0444); }, 4,
         Bytes(3, 0xFF), "the game is read-only"},
        {"a read-only volume", nothing, [](const std::string& d) { chmod((d + "/VOL.1").c_str(), 0444); }, 4,
         Bytes(3, 0xFF), "the game is read-only"},
        {"a read-only folder", nothing, [](const std::string& d) { chmod(d.c_str(), 0555); }, 4, Bytes(3, 0xFF),
         "the game is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        GameBuilder b = sampleGame(2);
        c.setUp(b);
        b.write(dir.path());
        c.afterWrite(dir.path());
        const auto before = snapshot(dir.path());
        game::Game g;
        g.folder = dir.path();
        std::string error;
        EXPECT_FALSE(game::writePicture(g, c.number, c.picture, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.rfind("nothing written", 0), 0u) << error;
        EXPECT_EQ(snapshot(dir.path()), before);
        // Entries cannot be removed from a folder with mode 0555, so the mode is put back before
        // `dir` cleans up. The checks above are EXPECTs, so a failing one does not skip this line.
        chmod(dir.path().c_str(), 0755);
    }
}

TEST(GameTest, APictureDirectoryGrowsInsideTheVersion3DirectoryFile) {
    // The PICTURE directory stands first in the file: growing it moves the others.
    testutil::TempDir dir;
    GameBuilder b = sampleGame(3);
    b.write(dir.path());
    // The file starts with four 2-byte offsets, low byte first, one for each resource type; the
    // directories follow.
    Bytes file(8);
    const int order[] = {1, 0, 2, 3};
    for (int t : order) {
        // The offset is taken before the directory is appended, so it is where that directory
        // begins: 8 for PICTURE, then 8 + 12 = 20 for LOGIC. Filling in the low byte is enough
        // while offsets stay below 256.
        file[2 * t] = std::uint8_t(file.size());
        file.insert(file.end(), b.dirs[t].begin(), b.dirs[t].end());
    }
    testutil::writeText(dir.file("XYDIR"), std::string(file.begin(), file.end()));
    game::Game g;
    g.folder = dir.path();
    std::string error;
    ASSERT_TRUE(game::writePicture(g, 40, kPic3, &error)) << error;
    const std::string now = testutil::readText(dir.file("XYDIR"));
    EXPECT_EQ(std::uint8_t(now[2]), 8);  // PICTURE still first
    // Picture 40 makes 41 entries of 3 bytes, so the LOGIC directory moves from 20 to 8 + 123 =
    // 131. That still fits in the low byte, the only one compared.
    EXPECT_EQ(std::uint8_t(now[0]), 8 + 41 * 3);
    EXPECT_EQ(g.directories[0], b.dirs[0]);
    EXPECT_EQ(game::readResource(g, ResourceType::View, 1, &error), kView);
    EXPECT_EQ(game::readPicture(g, 40, &error), kPic3);
}

TEST(GameTest, CompactionKeepsEveryResourceAndRemovesUnusedBytes) {
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        testutil::TempDir dir;
        GameBuilder b = sampleGame(version, version == 3 ? Storage::PictureCompressed : Storage::AsIs);
        b.junk(0, 100);
        // Added behind the filler, so this resource has to move down by 100 bytes and its
        // directory entry must follow.
        b.plain(ResourceType::Sound, 2, 0, gametest::bytes("a sound"));
        b.write(dir.path());
        game::Game g;
        g.folder = dir.path();
        std::string error;
        ASSERT_TRUE(game::writePicture(g, 3, kPic0, &error)) << error;  // the old picture 3 is now unused
        const auto before = snapshot(dir.path());
        // A copy of the loaded game from before the compaction. Its volumes stay in memory, so old
        // resources can still be read by their old offsets once the files have been replaced.
        const game::Game old = g;

        std::string message;
        ASSERT_TRUE(game::compactGame(dir.path(), &message, &error)) << error;
        EXPECT_NE(message.find("the old files are kept in " + dir.path() + "/compact-backup-1"), std::string::npos)
            << message;
        game::Game now;
        ASSERT_TRUE(game::openGame(dir.path(), now, &error)) << error;
        std::size_t oldBytes = 0, newBytes = 0;
        for (const auto& [n, v] : old.volumes) oldBytes += v.size();
        for (const auto& [n, v] : now.volumes) newBytes += v.size();
        // What the abandoned picture 3 took up in version 3: a 7-byte header and its packed data.
        const std::size_t picture3 = (version == 3 ? 7 : 5) + game::packPicture(kPic3)->size();
        // Exactly the filler and the old picture 3 must go, no more and no less. In version 2 that
        // picture took a 5-byte header and its plain bytes.
        EXPECT_EQ(oldBytes - newBytes, 100 + (version == 3 ? picture3 : 5 + kPic3.size()));
        for (int t = 0; t < game::kResourceTypes; ++t) {
            ASSERT_EQ(now.entries[t].size(), old.entries[t].size());
            for (std::size_t i = 0; i < old.entries[t].size(); ++i) {
                // The bytes are compared as stored, not unpacked, so a resource that was packed
                // again in another way would fail here.
                const auto a = game::storedBytes(old, old.entries[t][i]);
                const auto c = game::storedBytes(now, now.entries[t][i]);
                EXPECT_TRUE(std::equal(a.begin(), a.end(), c.begin(), c.end()));
                // Resources move down within their own volume; compaction does not shift them from
                // one volume to another.
                EXPECT_EQ(now.entries[t][i].volume, old.entries[t][i].volume);
            }
        }
        // The old files, untouched, in the backup folder; no leftovers.
        for (const auto& [name, bytes] : snapshot(dir.path() + "/compact-backup-1"))
            EXPECT_EQ(bytes, before.at(name)) << name;
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find("compact-new"), std::string::npos);

        // A second compaction finds nothing to do.
        ASSERT_TRUE(game::compactGame(dir.path(), &message, &error)) << error;
        EXPECT_NE(message.find("nothing to compact"), std::string::npos) << message;
    }
}

TEST(GameTest, AJournalLeftBehindIsFinishedOnOpen) {
    // A compaction interrupted after `done` of its renames.
    testutil::TempDir reference;
    GameBuilder b = sampleGame(3);
    b.junk(0, 50);
    // Logic 5 stands after the filler in volume 0, so compaction rewrites XYVOL.0 and the shared
    // XYDIR. XYVOL.1 has no gap and stays, which is why `changed` has two names.
    b.plain(ResourceType::Logic, 5, 0, kLogic);
    b.write(reference.path());
    const auto old = snapshot(reference.path());
    std::string message, error;
    ASSERT_TRUE(game::compactGame(reference.path(), &message, &error)) << error;
    const auto compacted = snapshot(reference.path());
    const std::vector<std::string> changed = {"XYDIR", "XYVOL.0"};
    std::vector<std::pair<std::string, std::string>> renames;
    // The old files must leave for the backup folder before the new ones take their names. The
    // other way round, the new files would overwrite the old ones.
    for (const auto& name : changed) renames.emplace_back(name, "compact-backup-1/" + name);
    for (const auto& name : changed) renames.emplace_back(name + ".compact-new", name);

    // Runs from no rename done to all four done, so five states. After the third, XYDIR exists
    // again, now as the new file, although its move to the backup is already done. Finding a
    // source in place is therefore no proof that its rename is still due.
    for (std::size_t done = 0; done <= renames.size(); ++done) {
        SCOPED_TRACE(done);
        testutil::TempDir dir;
        fs::create_directory(dir.file("compact-backup-1"));
        for (const auto& [name, bytes] : old) testutil::writeText(dir.file(name), bytes);
        // The finished contents come from the reference run, so each state ends in the same result
        // if the remaining renames are carried out rightly.
        for (const auto& name : changed) testutil::writeText(dir.file(name + ".compact-new"), compacted.at(name));
        std::string journal = "tandrel compaction journal\n";
        for (const auto& [from, to] : renames) journal += from + "\t" + to + "\n";
        testutil::writeText(dir.file("tandrel-compact.journal"), journal);
        // Replays the first `done` renames by hand, which leaves the folder as an interruption at
        // that point would.
        for (std::size_t i = 0; i < done; ++i) fs::rename(dir.file(renames[i].first), dir.file(renames[i].second));

        game::Game g;
        ASSERT_TRUE(game::openGame(dir.path(), g, &error)) << error;
        ASSERT_EQ(g.notes.size(), 1u);
        EXPECT_NE(g.notes[0].find("finished the renames of an interrupted compaction"), std::string::npos);
        EXPECT_EQ(snapshot(dir.path()), compacted);
        EXPECT_EQ(game::readResource(g, ResourceType::Logic, 5, &error), kLogic);
    }
}

TEST(GameTest, ADamagedJournalLeavesTheGameAlone) {
    testutil::TempDir dir;
    sampleGame(2).write(dir.path());
    // This rename has the form of a proper compaction step, new file to final name, but neither
    // VOL.9.compact-new nor VOL.9 exists, so it can be neither done nor taken as done.
    testutil::writeText(dir.file("tandrel-compact.journal"), "tandrel compaction journal\nVOL.9.compact-new\tVOL.9\n");
    const auto before = snapshot(dir.path());
    game::Game g;
    std::string error;
    // Here the open itself fails, unlike a journal that is refused for the names in it, where the
    // game still opens read-only.
    EXPECT_FALSE(game::openGame(dir.path(), g, &error));
    EXPECT_NE(error.find("VOL.9.compact-new is missing"), std::string::npos) << error;
    EXPECT_EQ(snapshot(dir.path()), before);
}

// One rule for every reader of picture names: "PICTURE." in any case and one
// to three digits; zeros in front mean nothing. Picture n is written as
// PICTURE.n.
TEST(GameTest, PictureNames) {
    // The name alone decides here: 999 is accepted although a directory ends at 255, so callers
    // must check the range themselves. Four digits, as in 1000, are refused.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"PICTURE.0", 0}, {"dir/picture.12", 12}, {"Picture.255", 255}, {"PICTURE.", std::nullopt},
        {"PICTURE.012", 12}, {"PICTURE.007", 7}, {"PICTURE.000", 0}, {"PICTURE.999", 999},
        {"PICTURE.1000", std::nullopt}, {"PICTURE.1a", std::nullopt}, {"PICTURE.-1", std::nullopt},
        {"PICTURE", std::nullopt}, {"VIEW.1", std::nullopt},
    };
    // This reader accepts a folder in front of the name; pictureNumber, checked next, does not.
    for (const auto& [name, number] : cases) EXPECT_EQ(game::pictureNumberFromName(name), number) << name;
    // A bare name: anything in front is no picture name.
    for (const char* name : {"dir/PICTURE.1", "XPICTURE.1", " PICTURE.1", "C:PICTURE.1"})
        EXPECT_EQ(game::pictureNumber(name), std::nullopt) << name;
    EXPECT_EQ(game::pictureFileName(7), "PICTURE.7");
    // Reading a name and writing it again drops the zeros in front, so the two spellings end up as
    // one file name.
    EXPECT_EQ(game::pictureFileName(*game::pictureNumber("picture.007")), "PICTURE.7");
}

}  // namespace
