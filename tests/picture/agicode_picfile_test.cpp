// Picture files: loading into the code list or into a byte vector, saving,
// and failures that must lose nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "agicode_helpers.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test puts known codes in the global picture list or known bytes in a file, makes one load
// or save through the picture functions, then compares both sides: the file byte for byte and the
// list node by node. The list, its cursor and its counters live in picture::state, which outlives
// a test, so the fixture resets it before and after. Files go under a temporary directory owned by
// the fixture. The two tests that need a failing disk mount a tmpfs inside it, and TearDown
// unmounts that while the directory object still exists.
class PicFileTest : public ::testing::Test {
protected:
    void SetUp() override { testutil::resetAll(); }
    void TearDown() override {
        testutil::resetAll();
        if (!mounted.empty()) testutil::run("umount " + testutil::quote(mounted));
    }

    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file can be read at once. Old content is truncated.
    static void writeBytes(const std::string& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A file that cannot be opened yields an empty vector, the same as an empty file, so callers
    // compare against contents that are not empty.
    static Bytes readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The codes of the list, checking the links both ways.
    static Bytes listCodes() {
        Bytes out;
        const picCodeNode* prior = nullptr;
        // The step sets prior before n moves on, so prior trails by one node. After the loop it is
        // the last node, or null for an empty list, which is what picLast must hold.
        for (const picCodeNode* n = picture::state.picStart; n; prior = n, n = n->next) {
            EXPECT_EQ(n->prior, prior);
            out.push_back(n->node);
        }
        EXPECT_EQ(picture::state.picLast, prior);
        EXPECT_EQ(std::int64_t(out.size()), picture::state.bufLen);
        return out;
    }
    // Past the last code the cursor has no node: picPos is null while bufPos equals bufLen. Both
    // must agree, for an empty list too, where bufPos is 0.
    static void expectCursorAtTheEnd() {
        EXPECT_EQ(picture::state.picPos, nullptr);
        EXPECT_EQ(picture::state.bufPos, picture::state.bufLen);
    }

    // A small tmpfs at `dir`; false (the test is skipped) when mounting is
    // impossible here.
    bool mountSmallDisk(const std::string& dir) {
        std::filesystem::create_directory(dir);
        if (geteuid() != 0) return false;
        if (testutil::run("mount -t tmpfs -o size=64k tmpfs " + testutil::quote(dir)).status != 0) return false;
        // Set only after the mount succeeded, so TearDown never tries to unmount a plain
        // directory.
        mounted = dir;
        return true;
    }

    testutil::TempDir tmp;
    std::string mounted;
};

TEST_F(PicFileTest, LoadingEndsAtTheFirstEndCodeOrTheEndOfTheFile) {
    struct Case {
        Bytes file, codes;
    };
    const Case cases[] = {
        {{}, {}},
        {{0xFF}, {}},
        {{0xFF, 0xF0, 1}, {}},
        {{0xF0, 1, 0xF6, 2, 3, 4, 5}, {0xF0, 1, 0xF6, 2, 3, 4, 5}},  // no end code
        {{0xF0, 1, 0xFF, 0xF6, 2, 3, 0xFF}, {0xF0, 1}},
        {{3, 0xFB, 0xF0}, {3, 0xFB, 0xF0}},  // not a sound picture, but loaded as it is
    };
    for (const Case& c : cases) {
        const std::string path = tmp.file("PICTURE.1");
        writeBytes(path, c.file);
        // No case expects these two codes, so a load that appended to the old list or left it in
        // place would show.
        agitest::setCodes({0xF3, 0xF1});
        auto read = picture::readPicture(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.codes);
        EXPECT_EQ(listCodes(), (Bytes{0xF3, 0xF1}));  // reading alone touches no list

        std::string error;
        ASSERT_TRUE(picture::loadPicture(path, &error)) << error;
        EXPECT_EQ(listCodes(), c.codes);
        expectCursorAtTheEnd();
    }
}

TEST_F(PicFileTest, SavingWritesEveryCodeAndTheEndCode) {
    const std::string path = tmp.file("PICTURE.2");
    // The list is still empty here, and an empty picture is a file of one byte, the end code
    // alone.
    ASSERT_TRUE(picture::savePicture(path));
    EXPECT_EQ(readBytes(path), Bytes{0xFF});

    agitest::setCodes({0xF1});
    ASSERT_TRUE(picture::savePicture(path));
    EXPECT_EQ(readBytes(path), (Bytes{0xF1, 0xFF}));

    // The cursor plays no part and stays where it is.
    agitest::setCodes({0xF0, 1, 0xF6, 2, 3, 4, 5, 0xF1});
    // The cursor stands in the middle, so a save that started or stopped at it would miss some of
    // the 8 codes; the file must have 9 bytes.
    agitest::cursorAt(2);
    ASSERT_TRUE(picture::savePicture(path));
    EXPECT_EQ(readBytes(path), (Bytes{0xF0, 1, 0xF6, 2, 3, 4, 5, 0xF1, 0xFF}));
    EXPECT_EQ(picture::state.picPos, agitest::nodeAt(2));
    EXPECT_EQ(picture::state.bufPos, 2);
    EXPECT_EQ(picture::state.bufLen, 8);
}

TEST_F(PicFileTest, ASavedPictureLoadsBackTheSame) {
    const std::string path = tmp.file("PICTURE.3");
    writeBytes(path, {0xF0, 1, 0xF8, 5, 5, 0xFF, 0xF2, 0xF2});
    ASSERT_TRUE(picture::loadPicture(path));
    ASSERT_TRUE(picture::savePicture(path));  // the bytes after the end code are gone
    EXPECT_EQ(readBytes(path), (Bytes{0xF0, 1, 0xF8, 5, 5, 0xFF}));

    Bytes codes;
    // The remainder runs from 0 to 254 and so never gives 0xFF, which would end the load early.
    // The values repeat every 255 codes.
    for (int i = 0; i < 40000; ++i) codes.push_back(std::uint8_t(i % 0xFF));
    ASSERT_TRUE(picture::storePicture(codes));
    ASSERT_TRUE(picture::savePicture(path));
    // Emptying the list first means the codes compared below can only have come from the file.
    picture::freeList();
    ASSERT_TRUE(picture::loadPicture(path));
    EXPECT_EQ(listCodes(), codes);
    expectCursorAtTheEnd();
}

// A picture is saved only when it loads back: its file within the limit of
// what a load reads. One code more is refused and the old file is kept.
TEST_F(PicFileTest, APictureLargerThanALoadReadsIsNotSaved) {
    const std::string path = tmp.file("PICTURE.4");
    writeBytes(path, {0xF1, 0xFF});
    // One place is left for the end code: with a limit of 1 MiB, 1048575 codes make a file of
    // 1048576 bytes.
    Bytes codes(picture::maxPictureFileSize - 1, 0x10);
    codes[0] = 0xF6;
    ASSERT_TRUE(picture::storePicture(codes));
    ASSERT_TRUE(picture::savePicture(path));  // with its end code, exactly the limit
    EXPECT_EQ(readBytes(path).size(), picture::maxPictureFileSize);
    ASSERT_TRUE(picture::loadPicture(path));

    codes.push_back(0x10);
    ASSERT_TRUE(picture::storePicture(codes));
    // The save above left a file of the full size here. A short known one takes its place, so that
    // any write by the refused save would be noticed.
    writeBytes(path, {0xF1, 0xFF});
    std::string error;
    EXPECT_FALSE(picture::savePicture(path, &error));
    EXPECT_EQ(error, "nothing written: the picture is larger than 1 MiB, the limit for a picture file");
    EXPECT_EQ(readBytes(path), (Bytes{0xF1, 0xFF}));
    EXPECT_EQ(listCodes(), codes);
}

TEST_F(PicFileTest, AFileThatCannotBeReadLeavesTheListAlone) {
    agitest::setCodes({0xF0, 1, 0xF1});
    agitest::cursorAt(2);
    // Three ways to fail: a file that does not exist, a directory in place of a file, and a file
    // whose directory is missing.
    for (const std::string& path : {tmp.file("PICTURE.9"), tmp.path(), tmp.file("no/such/PICTURE.1")}) {
        std::string error;
        EXPECT_FALSE(picture::loadPicture(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(picture::readPicture(path).has_value()) << path;
        EXPECT_EQ(listCodes(), (Bytes{0xF0, 1, 0xF1}));
        EXPECT_EQ(picture::state.picPos, agitest::nodeAt(2));
        EXPECT_EQ(picture::state.bufPos, 2);
    }
}

TEST_F(PicFileTest, SavingWhereNothingCanBeWrittenFailsAndCreatesNothing) {
    agitest::setCodes({0xF0, 1, 0xF1});
    // /dev/full can be opened but each write to it fails for lack of space, so this path tests an
    // error that comes after the open.
    for (const std::string& path : {tmp.file("no/such/PICTURE.1"), tmp.path(), std::string("/dev/full")}) {
        std::string error;
        EXPECT_FALSE(picture::savePicture(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
    // A save must not make the missing parent directories on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("no")));
    EXPECT_EQ(listCodes(), (Bytes{0xF0, 1, 0xF1}));
}

TEST_F(PicFileTest, SavingToAReadOnlyDirectoryKeepsTheOldFile) {
    const std::string dir = tmp.file("ro");
    if (!mountSmallDisk(dir)) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = dir + "/PICTURE.5";
    const Bytes old{0xF0, 4, 0xF8, 1, 1, 0xFF};
    writeBytes(path, old);
    // The old file has to be written before this. Mounting needs root, whom permission bits would
    // not stop, so the mount itself is made read-only.
    ASSERT_EQ(testutil::run("mount -o remount,ro " + testutil::quote(dir)).status, 0);

    agitest::setCodes({0xF0, 1, 0xF1});
    std::string error;
    EXPECT_FALSE(picture::savePicture(path, &error));
    EXPECT_NE(error.find("Read-only"), std::string::npos) << error;
    EXPECT_EQ(readBytes(path), old);
    // The old picture is the one entry, so the failed save left no other file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(PicFileTest, SavingToAFullDiskKeepsTheOldFile) {
    const std::string dir = tmp.file("full");
    if (!mountSmallDisk(dir)) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = dir + "/PICTURE.6";
    const Bytes old{0xF0, 4, 0xF8, 1, 1, 0xFF};
    writeBytes(path, old);
    {  // fill the disk
        std::FILE* f = std::fopen((dir + "/filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::vector<char> block(4096, 'x');
        // Each block is flushed at once, because a full disk may only be reported when the
        // buffered bytes are really written. The loop ends at the first short write or failed
        // flush.
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    // With the end code this is 20001 bytes, several blocks more than the six-byte old picture
    // occupies.
    Bytes codes(20000, 0x10);
    codes[0] = 0xF6;
    ASSERT_TRUE(picture::storePicture(codes));
    std::string error;
    EXPECT_FALSE(picture::savePicture(path, &error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
    EXPECT_EQ(readBytes(path), old);
    // The two entries are the old picture and the filler.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // no temporary left
    EXPECT_EQ(listCodes(), codes);
}

}  // namespace
