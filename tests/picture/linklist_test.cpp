// The picture code list: storing, deleting and moving the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_fault.h"
#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "test_util.h"

namespace {

using picture::state;

class LinkListTest : public testutil::EditorFixture {
protected:

    static void fill(const std::vector<int>& codes) {
        for (int c : codes) editor::addCode(std::uint8_t(c));
    }
    // Puts the cursor on the node with index `pos` (bufLen: the end).
    static void cursorAt(std::int64_t pos) {
        state.picPos = state.picStart;
        for (std::int64_t i = 0; i < pos; ++i) state.picPos = state.picPos->next;
        state.bufPos = pos;
    }
    // The codes in list order, checking the links both ways and the counters.
    static std::vector<int> codes() {
        std::vector<int> forward;
        picCodeNode* prev = nullptr;
        std::int64_t index = 0, cursorIndex = -1;
        for (picCodeNode* n = state.picStart; n; prev = n, n = n->next, ++index) {
            EXPECT_EQ(n->prior, prev);
            if (n == state.picPos) cursorIndex = index;
            forward.push_back(n->node);
        }
        EXPECT_EQ(state.picLast, prev);
        EXPECT_EQ(std::int64_t(forward.size()), state.bufLen);
        EXPECT_EQ(state.picStart == nullptr, state.picLast == nullptr);
        EXPECT_EQ(state.picPos ? cursorIndex : state.bufLen, state.bufPos);
        return forward;
    }
};

TEST_F(LinkListTest, EmptyListMovesAndDeletesNothing) {
    for (auto op : {picture::moveBack, picture::moveForward, picture::moveToStart, picture::moveBackAction,
                    picture::moveForwardAction, picture::dldelete, picture::removeAction}) {
        op();
        EXPECT_EQ(state.picPos, nullptr);
        EXPECT_EQ(state.bufPos, 0);
        EXPECT_EQ(state.bufLen, 0);
    }
    picCodeNode* reader = state.picStart;
    EXPECT_EQ(picture::getCode(&reader), 0xFF);
}

TEST_F(LinkListTest, StoringInsertsInFrontOfTheCursor) {
    fill({0xF0});
    EXPECT_EQ(state.bufLen, 1);
    EXPECT_EQ(state.bufPos, 1);
    EXPECT_EQ(state.picPos, nullptr);

    picCodeNode* first = state.picStart;
    cursorAt(0);
    fill({0xF1});
    EXPECT_EQ(state.picStart->node, 0xF1);
    EXPECT_EQ(state.picPos, first);
    EXPECT_EQ(codes(), (std::vector<int>{0xF1, 0xF0}));

    fill({0xF6, 1, 2});  // in the middle: in order, in front of the cursor
    EXPECT_EQ(codes(), (std::vector<int>{0xF1, 0xF6, 1, 2, 0xF0}));
    EXPECT_EQ(state.bufPos, 4);
    EXPECT_EQ(state.picPos, first);
}

TEST_F(LinkListTest, RemoveActionDeletesTheActionAndItsArguments) {
    fill({0xF0, 2, 0xF6, 10, 10, 20, 20, 0xF1});
    cursorAt(2);
    picture::removeAction();
    EXPECT_EQ(codes(), (std::vector<int>{0xF0, 2, 0xF1}));
    EXPECT_EQ(state.picPos->node, 0xF1);

    picture::removeAction();  // the last action: the cursor ends at the end
    EXPECT_EQ(codes(), (std::vector<int>{0xF0, 2}));
    EXPECT_EQ(state.picPos, nullptr);
    EXPECT_EQ(state.bufPos, state.bufLen);

    picture::removeAction();  // at the end: nothing
    EXPECT_EQ(codes(), (std::vector<int>{0xF0, 2}));

    cursorAt(1);  // on an argument: the rest of that action goes
    picture::removeAction();
    EXPECT_EQ(codes(), (std::vector<int>{0xF0}));
}

TEST_F(LinkListTest, RemovingTheOnlyActionEmptiesTheList) {
    fill({0xF8, 5, 5, 6, 6});
    cursorAt(0);
    picture::removeAction();
    EXPECT_EQ(state.picStart, nullptr);
    EXPECT_EQ(state.picLast, nullptr);
    EXPECT_EQ(state.bufLen, 0);
    EXPECT_EQ(state.bufPos, 0);
}

TEST_F(LinkListTest, FreeListOfOneNode) {
    fill({0xF1});
    picture::freeList();
    EXPECT_EQ(state.picStart, nullptr);
    EXPECT_EQ(state.picLast, nullptr);
    EXPECT_EQ(state.picPos, nullptr);
    EXPECT_EQ(state.bufLen, 0);
    EXPECT_EQ(state.bufPos, 0);
}

TEST_F(LinkListTest, MovesByCodeStopAtTheEnds) {
    fill({0xF0, 1, 0xF1});
    picture::moveForward();  // at the end: stays
    EXPECT_EQ(state.bufPos, 3);
    picture::moveBack();
    EXPECT_EQ(state.picPos, state.picLast);
    EXPECT_EQ(state.bufPos, 2);
    picture::moveBack();
    picture::moveBack();
    EXPECT_EQ(state.picPos, state.picStart);
    picture::moveBack();  // on the first node: stays
    EXPECT_EQ(state.picPos, state.picStart);
    EXPECT_EQ(state.bufPos, 0);
    codes();
}

TEST_F(LinkListTest, MovesByAction) {
    fill({0xF0, 1, 0xF6, 1, 2, 3, 4, 0xF1});
    picture::moveBackAction();
    EXPECT_EQ(state.bufPos, 7);
    picture::moveBackAction();
    EXPECT_EQ(state.bufPos, 2);
    picture::moveBackAction();
    EXPECT_EQ(state.bufPos, 0);
    picture::moveBackAction();  // from the first action code: stays
    EXPECT_EQ(state.bufPos, 0);
    picture::moveForwardAction();
    EXPECT_EQ(state.bufPos, 2);
    cursorAt(7);
    picture::moveForwardAction();  // from the last action: the end
    EXPECT_EQ(state.picPos, nullptr);
    EXPECT_EQ(state.bufPos, state.bufLen);
    cursorAt(4);  // inside arguments: back onto the action's own code
    picture::moveBackAction();
    EXPECT_EQ(state.bufPos, 2);
    picture::moveToStart();
    EXPECT_EQ(state.picPos, state.picStart);
    picture::moveToEnd();
    EXPECT_EQ(state.bufPos, 8);
    codes();
}

TEST_F(LinkListTest, MoveBackActionStopsOnAFirstArgumentCode) {
    fill({5, 6, 0xF1});  // a loaded file may start with arguments
    picture::moveBackAction();
    EXPECT_EQ(state.bufPos, 2);
    picture::moveBackAction();
    EXPECT_EQ(state.picPos, state.picStart);
    EXPECT_EQ(state.bufPos, 0);
}

TEST_F(LinkListTest, GetCodeReadsAndAdvances) {
    fill({0xF0, 7});
    picCodeNode* reader = state.picStart;
    EXPECT_EQ(picture::getCode(&reader), 0xF0);
    EXPECT_EQ(picture::getCode(&reader), 7);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(picture::getCode(&reader), 0xFF);
    EXPECT_EQ(reader, nullptr);
}

TEST_F(LinkListTest, CountersGoPastSixteenBits) {
    for (int i = 0; i < 40000; ++i) editor::addCode(0xF1);
    EXPECT_EQ(state.bufLen, 40000);
    EXPECT_EQ(state.bufPos, 40000);
    picture::moveBackAction();
    EXPECT_EQ(state.bufPos, 39999);
}

}  // namespace

namespace {

// The pool: a loaded picture is one block; codes added, deleted and added
// again among its nodes, and a node made with plain new stored beside them,
// keep the list whole; freeList gives everything back (the sanitizer build
// finds a node freed twice or lost).
TEST_F(LinkListTest, PooledNodesAndPlainNodesLiveInOneList) {
    ASSERT_TRUE(picture::storePicture({0xF0, 1, 0xF6, 10, 20, 30, 40}));
    cursorAt(2);
    fill({0xF1, 0xF3});
    EXPECT_EQ(codes(), (std::vector<int>{0xF0, 1, 0xF1, 0xF3, 0xF6, 10, 20, 30, 40}));
    picture::dlstore(new picCodeNode{0xF9, nullptr, nullptr});
    cursorAt(0);
    for (int i = 0; i < 5; ++i) picture::dldelete();  // F0 1 F1 F3 and the plain F9
    EXPECT_EQ(codes(), (std::vector<int>{0xF6, 10, 20, 30, 40}));
    // The nodes given back are used again; more than a chunk of new ones too.
    for (int i = 0; i < 1000; ++i) editor::addCode(std::uint8_t(i % 0xF0));
    EXPECT_EQ(codes().size(), 1005u);
    picture::freeList();
    EXPECT_EQ(codes(), std::vector<int>{});
    fill({0xF2, 3});
    EXPECT_EQ(codes(), (std::vector<int>{0xF2, 3}));
}

TEST_F(LinkListTest, LoadingIsOneAllocationAndRunningOutKeepsThePicture) {
    const std::vector<std::uint8_t> large(5000, 7);
    ASSERT_TRUE(picture::storePicture({0xF0, 2}));
    {
        // Any allocation after the first is refused: the load still succeeds.
        allocfault::Armed fault({0, 0, 1});
        EXPECT_TRUE(picture::storePicture(large));
        EXPECT_EQ(allocfault::refused(), 0);
    }
    EXPECT_EQ(codes().size(), 5000u);
    ASSERT_TRUE(picture::storePicture({0xF0, 2}));
    {
        allocfault::Armed fault({0, 5000 * sizeof(picCodeNode), 0});
        std::string error;
        EXPECT_FALSE(picture::storePicture(large, &error));
        EXPECT_EQ(error, "not enough memory");
        EXPECT_EQ(allocfault::refused(), 1);
    }
    EXPECT_EQ(codes(), (std::vector<int>{0xF0, 2}));
}

}  // namespace

namespace {

// The list's record of its changes, checked against the codes copied before
// and after: the record turns the one into the other, whatever the changes
// (stores, deletes and replaces at, inside, beside and far from the range
// changed before; whole replacements before and after them).
TEST_F(LinkListTest, TheRecordOfChangesTurnsTheListBeforeIntoTheListAfter) {
    std::uint32_t seed = 7;
    auto below = [&seed](std::int64_t n) {
        seed = seed * 1103515245u + 12345u;
        return n <= 0 ? 0 : std::int64_t((seed >> 16) % std::uint32_t(n));
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> picture(std::size_t(below(40)));
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = std::uint8_t(i * 7 + round);
        ASSERT_TRUE(picture::storePicture(picture));
        picture::changeSeen();
        const std::vector<std::uint8_t> before = picture::codes();
        for (int op = below(5) + 1; op-- > 0;) {
            const std::int64_t at = below(state.bufLen + 1);
            switch (below(6)) {
                case 0: picture::moveTo(at); editor::addCode(std::uint8_t(below(256))); break;
                case 1: picture::moveTo(at); picture::dldelete(); break;
                case 2: picture::moveTo(at); picture::removeAction(); break;
                case 3:
                    if (below(8) == 0) {
                        ASSERT_TRUE(picture::storePicture({1, 2, 3}));
                    }
                    break;
                default: {
                    std::vector<std::uint8_t> in(std::size_t(below(5)), std::uint8_t(0xF0 + below(16)));
                    ASSERT_TRUE(picture::replace(at, std::size_t(below(6)), in.data(), in.size(), below(50)));
                }
            }
        }
        const std::vector<int> walked = codes();  // the links and counters hold
        const std::vector<std::uint8_t> after = picture::codes();
        // The flat copy followed every change as the nodes did.
        EXPECT_EQ(std::vector<int>(after.begin(), after.end()), walked) << round;
        EXPECT_EQ(picture::flatCodes(), after) << round;
        const picture::Edit e = picture::pendingChange();
        ASSERT_LE(e.at + std::int64_t(e.removed.size()), std::int64_t(before.size())) << round;
        std::vector<std::uint8_t> made = before;
        made.erase(made.begin() + e.at, made.begin() + e.at + std::int64_t(e.removed.size()));
        made.insert(made.begin() + e.at, e.inserted.begin(), e.inserted.end());
        EXPECT_EQ(made, after) << round;
        EXPECT_TRUE(picture::changed() || before == after) << round;
        picture::changeSeen();
        EXPECT_TRUE(picture::pendingChange().empty());
    }
}

// One code stored in the middle of a large list: the record holds that
// code, not the list.
TEST_F(LinkListTest, TheRecordOfAStoreIsTheCodeStored) {
    ASSERT_TRUE(picture::storePicture(std::vector<std::uint8_t>(60000, 5)));
    picture::changeSeen();
    picture::moveTo(30000);
    editor::addCode(0xF0);
    editor::addCode(3);
    const picture::Edit e = picture::pendingChange();
    EXPECT_EQ(e.at, 30000);
    EXPECT_EQ(e.removed, std::vector<std::uint8_t>{});
    EXPECT_EQ(e.inserted, (std::vector<std::uint8_t>{0xF0, 3}));
    EXPECT_EQ(state.bufPos, 30002);
}

// A replace is all or nothing: with no memory for its nodes the list, the
// cursor and the record stay as they were.
TEST_F(LinkListTest, AReplaceThatRunsOutOfMemoryChangesNothing) {
    ASSERT_TRUE(picture::storePicture({0xF0, 1, 0xF6, 10, 20}));
    picture::changeSeen();
    picture::moveTo(2);
    const std::vector<std::uint8_t> in(2000, 0xF1);
    {
        allocfault::Armed fault({1, 0, 0});
        EXPECT_FALSE(picture::replace(0, 3, in.data(), in.size(), 1));
        EXPECT_EQ(allocfault::refused(), 1);
    }
    EXPECT_EQ(codes(), (std::vector<int>{0xF0, 1, 0xF6, 10, 20}));
    EXPECT_EQ(state.bufPos, 2);
    EXPECT_FALSE(picture::changed());
    ASSERT_TRUE(picture::replace(0, 3, in.data(), 2, 1));
    EXPECT_EQ(codes(), (std::vector<int>{0xF1, 0xF1, 10, 20}));
    EXPECT_EQ(state.bufPos, 1);
}

}  // namespace
