// A picture drawing itself, action by action, as an animated GIF:
// `--render ... --animate OUT.gif`, Special > Export Animation and the web
// page's Export animation button. The program encodes it with giflib; the
// page, which has no giflib, with the room's own writer (gif_writer.h): the
// same frames, delays and loop, in bytes that may differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace animation {

constexpr int defaultFps = 10;
constexpr int lowestFps = 1, highestFps = 100;
// The last frame, the finished picture, stays this long before the
// animation starts again (hundredths of a second).
constexpr int holdDelay = 300;

// The animated GIF of the codes: one 320x168 frame at the end of each action
// (the render of the codes up to there), the visual or the priority screen,
// in the 16 standard colours (the graphics mode's further default colours
// when a picture uses higher values); each frame shown 1/fps of a second, the
// last one holdDelay, looping forever. A frame after the first holds only the
// rectangle that changed. An unknown code gives nothing and *error says
// where it is.
enum class Encoder { giflib, own };
// giflib where the build has it, the own writer otherwise.
Encoder standardEncoder();
std::optional<std::vector<std::uint8_t>> encodeAnimation(const std::vector<std::uint8_t>& codes, bool priority,
                                                         int fps, std::string* error,
                                                         Encoder encoder = standardEncoder());

}  // namespace animation
