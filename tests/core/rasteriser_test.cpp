// The rasteriser's cases, as tables of corners and the runs or pixels they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "raster/rasteriser.h"
#include "tests/core/frame_fixture.h"

namespace {

// Draws triangles, spans and lines with known corners and compares the pixels that changed with
// lists worked out beforehand. Fills are compared as horizontal runs turned into text, lines as
// points sorted by row and then column. The fixtures inherit the clearing before each test and the
// guard check after it, but a loop over cases has to clear the frame itself when each case is
// compared alone. INK must differ from BACKGROUND, because a pixel counts as drawn only by
// differing from it.
constexpr uint8_t INK = 12;

struct triangle_case {
    const char* what;
    int16_t x1, y1, x2, y2, x3, y3;
    std::vector<pixel_run> runs;
};

// Rows first..last, each [x_from(i), x_to(i)] for i = 0, 1, ...
template <typename From, typename To>
std::vector<pixel_run> rows(int32_t first, int32_t last, From from, To to)
{
    std::vector<pixel_run> out;
    for (int32_t y = first; y <= last; ++y) {
        // The callbacks get the offset from the first row, not the row itself: with first = 10 and
        // to(i) = 20 - i, row 10 ends at 20 and row 19 at 11.
        out.push_back({y, from(y - first), to(y - first)});
    }
    return out;
}

std::vector<pixel_run> runs_list(int32_t first_row, const std::vector<std::pair<int32_t, int32_t>>& ends)
{
    std::vector<pixel_run> out;
    for (const auto& [from, to] : ends) {
        // One run per row on consecutive rows, so a shape with an empty row in the middle or two
        // runs on one row cannot be described this way.
        out.push_back({first_row++, from, to});
    }
    return out;
}

// The wrapping case can be followed in plain_fill_triangle. After sorting, the corners are (20000,
// -10000), (0, -10000), (30000, 30000), and the height of 40000 wraps to -25536. The slopes become
// 10000 / -25536, about -0.39, and 30000 / -25536, about -1.17. By row 0, 10000 rows down, the
// edges stand near 16084 and -11748, so every visible row is covered. In the clipped case the
// right edge moves -340 / 40 = -8.5 columns a row: 330 - 2 * 8.5 = 313 on row 192.
const triangle_case FILL_CASES[] = {
    {"flat top: row 20 is not drawn", 10, 10, 20, 10, 10, 20,
     rows(10, 19, [](int32_t) { return 10; }, [](int32_t i) { return 20 - i; })},
    {"top corner's row has equal ends", 0, 0, 10, 5, 0, 10,
     runs_list(1, {{0, 2}, {0, 4}, {0, 6}, {0, 8}, {0, 10}, {0, 8}, {0, 6}, {0, 4}, {0, 2}})},
    {"apex row empty, base row not drawn", 100, 50, 110, 60, 90, 60,
     rows(51, 59, [](int32_t i) { return 99 - i; }, [](int32_t i) { return 101 + i; })},
    {"short edge not reset at the middle corner: 109, not 110", 100, 0, 110, 3, 100, 6,
     runs_list(1, {{100, 103}, {100, 106}, {100, 109}, {100, 106}, {100, 103}})},
    {"the mirror", 100, 0, 90, 3, 100, 6,
     runs_list(1, {{96, 100}, {93, 100}, {90, 100}, {93, 100}, {96, 100}})},
    {"all corners on one row", 10, 50, 200, 50, 100, 50, {}},
    {"collinear corners", 0, 0, 5, 5, 10, 10, {}},
    {"16-bit differences turn the slopes around: the whole screen", 30000, 30000, 0, -10000, 20000,
     -10000, rows(0, 199, [](int32_t) { return 0; }, [](int32_t) { return 319; })},
    {"clipped at the left, right and bottom", -10, 190, 330, 190, -10, 230,
     runs_list(190, {{0, 319}, {0, 319}, {0, 313}, {0, 304}, {0, 296}, {0, 287}, {0, 279}, {0, 270},
                     {0, 262}, {0, 253}})},
    {"wholly above the screen", 0, -300, 319, -250, 160, -1, {}},
    {"wholly beside the screen, crossing every row", -900, -3000, -20, 100, -500, 3000, {}},
};

class FillTriangleCases : public FrameTest {};

TEST_F(FillTriangleCases, GiveTheDescribedRuns)
{
    for (const triangle_case& c : FILL_CASES) {
        clear(BACKGROUND);
        fill_triangle(frame(), c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, INK);
        // Comparing text rather than vectors makes a failure print both lists of runs.
        EXPECT_EQ(to_string(runs()), to_string(c.runs)) << c.what;
    }
}

// Corner order does not matter to a filled triangle... except through the
// sort's tie rule, so every permutation of corners with distinct y agrees.
TEST_F(FillTriangleCases, CornerOrderGivesTheSamePixelsWhenRowsDiffer)
{
    // Rows 0, 3 and 6 differ, so sorting by row brings every permutation to the same corner order.
    // The reference is itself a fill_triangle result; the runs for these corners are spelled out
    // in FILL_CASES.
    const int16_t xs[3] = {100, 110, 100};
    const int16_t ys[3] = {0, 3, 6};
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    clear(BACKGROUND);
    fill_triangle(frame(), xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], INK);
    std::string expected = to_string(runs());
    for (const auto& p : perms) {
        clear(BACKGROUND);
        fill_triangle(frame(), xs[p[0]], ys[p[0]], xs[p[1]], ys[p[1]], xs[p[2]], ys[p[2]], INK);
        EXPECT_EQ(to_string(runs()), expected) << p[0] << p[1] << p[2];
    }
}

struct span_case {
    int16_t xa, xb, y;
    std::vector<pixel_run> runs;
};

class FillSpanCases : public FrameTest {};

TEST_F(FillSpanCases, ClipToTheRowAndNeverDrawEqualEnds)
{
    // Ends may come in either order, and each is clamped to 0..319 only after the equality test:
    // (-5, 0) still draws column 0, while (0, 0) draws nothing. A span wholly to one side, such as
    // (320, 400), must not collapse onto the edge column.
    const span_case cases[] = {
        {-5, 400, 0, {{0, 0, 319}}},
        {320, 400, 0, {}},
        {7, 7, 0, {}},
        {-5, 0, 0, {{0, 0, 0}}},
        {319, 400, 0, {{0, 319, 319}}},
        {0, 0, 0, {}},           // equality is tested before clamping
        {-9, -1, 0, {}},
        {10, 3, 5, {{5, 3, 10}}},
        {3, 4, 199, {{199, 3, 4}}},
        {-32768, 32767, 199, {{199, 0, 319}}},
        {5, 10, -1, {}},
        {5, 10, 200, {}},
        {5, 10, -32768, {}},
        {5, 10, 32767, {}},
        {0, 319, 100, {{100, 0, 319}}},
        {300, 340, 50, {{50, 300, 319}}},
    };
    for (const span_case& c : cases) {
        clear(BACKGROUND);
        fill_span(frame(), c.xa, c.xb, c.y, INK);
        EXPECT_EQ(to_string(runs()), to_string(c.runs)) << c.xa << ", " << c.xb << ", " << c.y;
    }
}

// Every run length from 1 to 320 at every alignment it can have in a row.
TEST_F(FillSpanCases, EveryLengthWritesExactlyItsBytes)
{
    for (int32_t length = 1; length <= SCREEN_WIDTH; ++length) {
        // Lengths below 40 start at every column where they fit, longer ones at every 37th: length
        // 100 starts at 0, 37, 74, 111, 148 and 185.
        for (int32_t lo = 0; lo + length <= SCREEN_WIDTH; lo += length < 40 ? 1 : 37) {
            clear(BACKGROUND);
            int32_t hi = lo + length - 1;
            // Equal ends would draw nothing, so for length 1 the right end is passed as 400 and
            // clips to 319: lo = 5 gives the run 5..319.
            fill_span(frame(), static_cast<int16_t>(lo), static_cast<int16_t>(hi == lo ? 400 : hi), 7, INK);
            std::vector<pixel_run> expected = {{7, lo, hi == lo ? SCREEN_WIDTH - 1 : hi}};
            ASSERT_EQ(to_string(runs()), to_string(expected)) << lo << ".." << hi;
        }
    }
}

using point = std::pair<int32_t, int32_t>;

std::vector<point> pixels_of(const uint8_t* frame, uint8_t background)
{
    std::vector<point> out;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            // The scan goes row by row, so the result is already in the order that sorted() gives
            // the expected points, and the two vectors can be compared directly.
            if (frame[y * SCREEN_WIDTH + x] != background) {
                out.push_back({x, y});
            }
        }
    }
    return out;
}

std::vector<point> sorted(std::vector<point> list)
{
    std::sort(list.begin(), list.end(), [](const point& a, const point& b) {
        // Row first, then column; the pair's own ordering would put the column first.
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return list;
}

struct line_case {
    const char* what;
    int16_t x1, y1, x2, y2;
    std::vector<point> pixels;
};

class DrawLineCases : public FrameTest {};

TEST_F(DrawLineCases, PlotTheDescribedPixels)
{
    std::vector<point> diagonal, steep, horizontal, vertical;
    for (int32_t i = 0; i <= 5; ++i) {
        diagonal.push_back({i, i});
    }
    steep.push_back({0, 0});
    for (int32_t y = 1; y <= 10; ++y) {
        steep.push_back({1, y});
    }
    for (int32_t x = 3; x <= 10; ++x) {
        horizontal.push_back({x, 5});
    }
    for (int32_t y = 2; y <= 6; ++y) {
        vertical.push_back({4, y});
    }
    // One point per column, with the row moving on at columns 3, 5, 7 and 9. The walk therefore
    // ends on row 4 and (10, 5) is not plotted. Two cases share this list, since swapping the end
    // points must not change the pixels.
    const std::vector<point> shallow = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2},
                                        {6, 2}, {7, 3}, {8, 3}, {9, 4}, {10, 4}};
    const line_case cases[] = {
        {"x-major: the lower end point is never plotted", 0, 0, 10, 5, shallow},
        {"the same line given bottom first", 10, 5, 0, 0, shallow},
        {"y-major: the column moves on the first step", 0, 0, 1, 10, steep},
        {"exact diagonal", 0, 0, 5, 5, diagonal},
        {"x-major leftward", 10, 0, 0, 3,
         {{10, 0}, {9, 0}, {8, 0}, {7, 0}, {6, 1}, {5, 1}, {4, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}}},
        {"horizontal, either way", 10, 5, 3, 5, horizontal},
        {"vertical", 4, 6, 4, 2, vertical},
        {"zero length", 7, 7, 7, 7, {{7, 7}}},
    };
    for (const line_case& c : cases) {
        clear(BACKGROUND);
        draw_line(frame(), c.x1, c.y1, c.x2, c.y2, INK);
        EXPECT_EQ(pixels_of(frame(), BACKGROUND), sorted(c.pixels)) << c.what;
    }
}

TEST_F(DrawLineCases, CornerToCornerStopsOneRowShort)
{
    draw_line(frame(), 0, 0, 319, 199, INK);
    std::vector<point> plotted = pixels_of(frame(), BACKGROUND);
    EXPECT_EQ(plotted.size(), 320u);   // max(delta_x, delta_y) + 1
    EXPECT_EQ(pixel(0, 0), INK);
    // The line takes one pixel per column, and its last column is reached with the row still one
    // short of the end point.
    EXPECT_EQ(pixel(319, 198), INK);
    EXPECT_EQ(pixel(319, 199), BACKGROUND);
}

class DrawTriangleCases : public FrameTest {};

TEST_F(DrawTriangleCases, DrawNothingUnlessEveryCornerIsOnTheScreen)
{
    const int16_t corners[][6] = {
        {320, 10, 100, 10, 100, 100},   // the two edges inside are not drawn either
        {10, 10, 100, 200, 100, 100},
        {-1, 10, 100, 10, 100, 100},
        {10, 10, 100, 10, 100, -1},
        {10, 10, 100, 10, -32768, 32767},
    };
    // No clearing between cases: none may draw, and a pixel left by any of them would still be
    // there for the single check at the end.
    for (const auto& c : corners) {
        draw_triangle(frame(), c[0], c[1], c[2], c[3], c[4], c[5], INK);
    }
    EXPECT_TRUE(runs().empty()) << to_string(runs());
}

TEST_F(DrawTriangleCases, EdgesMeetingAtTheLowestCornerMissIt)
{
    // Both sloping edges are x-major and stop a row short of their lower end, so column 100 is
    // inked on row 9 but not on row 10. The level edge along row 0 plots both upper corners.
    draw_triangle(frame(), 0, 0, 100, 10, 200, 0, INK);
    EXPECT_EQ(pixel(100, 9), INK);
    EXPECT_EQ(pixel(100, 10), BACKGROUND);
    EXPECT_EQ(pixel(0, 0), INK);
    EXPECT_EQ(pixel(200, 0), INK);
}

TEST_F(DrawTriangleCases, ScreenCornersAreOnTheScreen)
{
    draw_triangle(frame(), 0, 0, 319, 0, 0, 199, INK);
    EXPECT_EQ(pixel(0, 0), INK);
    EXPECT_EQ(pixel(319, 0), INK);
    // This corner comes from the vertical edge, which plots both its ends; the sloping edge
    // reaches column 0 on row 198.
    EXPECT_EQ(pixel(0, 199), INK);
    EXPECT_EQ(pixel(1, 1), BACKGROUND);
}

}  // namespace
