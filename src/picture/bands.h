// The priority bands of the game: the priority that an object standing on a
// picture row has. Rows 0 to 47 are band 4, then one band per 12 rows, up to
// band 14 for rows 156 to 167. Priority values 0 to 3 are not bands but the
// control colours of the priority screen.
#pragma once

namespace picture {

constexpr int firstBand = 4;   // the band of the rows above row 48
constexpr int lastBand = 14;   // the band of rows 156 to 167

// The band of picture row `row`; a row outside the picture takes the band of
// the nearest picture row.
constexpr int priorityBand(int row) {
    if (row < 0) row = 0;
    if (row > 167) row = 167;
    return row < 48 ? firstBand : row / 12 + 1;
}

// The first picture row of band `band` (5 to 14): where the bands change.
constexpr int bandTopRow(int band) { return (band - 1) * 12; }

static_assert(priorityBand(47) == 4 && priorityBand(48) == 5 && priorityBand(155) == 13 &&
              priorityBand(156) == 14 && priorityBand(167) == 14 && bandTopRow(5) == 48 &&
              bandTopRow(14) == 156);

}  // namespace picture
