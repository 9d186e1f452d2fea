// The picture area composed: the screen picked, the tracing image through
// the unpainted pixels, and the overlays in the order given, cut at the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/compose.h"
#include "test_util.h"

namespace {

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::resetAll();
        platform::graphicsMode();
        std::fill_n(platform::frameBuffer(), 320 * 200, 0xAA);
        picture::clearRasters(*canvas);
    }
    void TearDown() override { testutil::resetAll(); }
    static std::uint8_t at(int x, int y) { return platform::frameBuffer()[x + 320 * y]; }

    std::unique_ptr<picture::Canvas> canvas = std::make_unique<picture::Canvas>();
};

TEST_F(ComposeTest, OverlaysGoOverThePictureInOrderAndStayInTheArea) {
    canvas->picture[0] = canvas->picture[1] = 2;
    screen::Background tracing;
    std::fill(tracing.pixels.begin(), tracing.pixels.end(), std::uint8_t(40));
    screen::Layer object{std::vector<std::uint8_t>(picture::rasterBytes, 0xFF), 0xFF};
    object.pixels[2 * 10 + 320 * 20] = 7;  // screen (20, 29)
    const screen::Overlays overlays{
        screen::Handle{0, 0, 13, true},                 // at the top left corner: cut at row 9 and column 0
        screen::SelectionFrame{0, 160, 0, 160, 11},     // its bottom edge (row 173) stays, nothing below 176
        std::move(object),
        screen::Handle{10, 20, 14, false},              // over the object: drawn later, seen
    };
    screen::showPictureArea(*canvas, screen::Shown::visual, &tracing, overlays);

    EXPECT_EQ(at(0, 8), 0xAA);    // the row above the area is untouched
    EXPECT_EQ(at(0, 9), 13);      // the filled handle over the painted pixel
    EXPECT_EQ(at(3, 11), 13);
    EXPECT_EQ(at(4, 11), 40);     // beyond the handle: unpainted, the tracing image
    EXPECT_EQ(at(0, 169 + 4), 11);
    EXPECT_EQ(at(1, 169 + 4), 40);  // dotted: every other pixel
    EXPECT_EQ(at(0, 177), 0xAA);    // below the area
    EXPECT_EQ(at(20, 29), 7);       // the object inside the outline handle
    EXPECT_EQ(at(18, 27), 14);      // the outline's corner
    EXPECT_EQ(at(21, 29), 40);      // the object's clear key shows what lies under it
}

TEST_F(ComposeTest, ThePriorityScreenShowsTheTracingImageWhereItIsFour) {
    canvas->priority[5] = 9;
    screen::Background tracing;
    std::fill(tracing.pixels.begin(), tracing.pixels.end(), std::uint8_t(33));
    screen::showPictureArea(*canvas, screen::Shown::priority, &tracing);
    EXPECT_EQ(at(5, 9), 9);
    EXPECT_EQ(at(4, 9), 33);
    screen::showPictureArea(*canvas, screen::Shown::priority, nullptr);
    EXPECT_EQ(at(4, 9), picture::unpaintedPriority);
}

}  // namespace
