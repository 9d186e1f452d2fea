// The picture's action codes: each byte of 0xF0 or more starts an action,
// every byte below is an argument of the action in front of it.
#pragma once

#include <cstdint>

namespace picture::code {

inline constexpr std::uint8_t visualColour = 0xF0;    // colour: visual drawing on
inline constexpr std::uint8_t visualOff = 0xF1;       // visual drawing off
inline constexpr std::uint8_t priorityColour = 0xF2;  // value: priority drawing on
inline constexpr std::uint8_t priorityOff = 0xF3;     // priority drawing off
inline constexpr std::uint8_t yCorner = 0xF4;         // x y, then y x y ...: a corner line, down first
inline constexpr std::uint8_t xCorner = 0xF5;         // x y, then x y x ...: a corner line, across first
inline constexpr std::uint8_t absoluteLine = 0xF6;    // x y, then x y pairs
inline constexpr std::uint8_t relativeLine = 0xF7;    // x y, then one displacement byte a step
inline constexpr std::uint8_t fill = 0xF8;            // x y seeds
inline constexpr std::uint8_t brushStyle = 0xF9;      // the pattern code: size, shape, spray
inline constexpr std::uint8_t plotBrush = 0xFA;       // [texture] x y plots
inline constexpr std::uint8_t pictureEnd = 0xFF;      // the end of a picture

inline constexpr std::uint8_t firstAction = visualColour;

}  // namespace picture::code
