// The cell walk, drawn with a picture of its own: this test program defines
// `picture` itself, so the library's figure is not linked in. Every cell has a
// colour of its own (100 and up), some are holes (0), and row 15 and column 15,
// which are never shown, are colour 99.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raster/rasteriser.h"
#include "scene/cell_walk.h"
#include "scene/picture.h"
#include "scene/trig_tables.h"
#include "scene/vertex_pipeline.h"
#include "tests/core/frame_fixture.h"
#include "tests/core/scene_fixture.h"

const uint8_t picture[PICTURE_BYTES] = {
      0, 101, 102, 103, 104, 105, 106,   0, 108, 109, 110, 111, 112, 113,   0,  99,
    115, 116, 117,   0, 119, 120, 121, 122, 123, 124,   0, 126, 127, 128, 129,  99,
    130, 131, 132, 133, 134, 135,   0, 137, 138, 139, 140, 141, 142,   0, 144,  99,
    145, 146,   0, 148, 149, 150, 151, 152, 153,   0, 155, 156, 157, 158, 159,  99,
    160, 161, 162, 163, 164,   0, 166, 167, 168, 169, 170, 171,   0, 173, 174,  99,
    175,   0, 177, 178, 179, 180, 181, 182,   0, 184, 185, 186, 187, 188, 189,  99,
    190, 191, 192, 193,   0, 195, 196, 197, 198, 199, 200,   0, 202, 203, 204,  99,
      0, 206, 207, 208, 209, 210, 211,   0, 213, 214, 215, 216, 217, 218,   0,  99,
    220, 221, 222,   0, 224, 225, 226, 227, 228, 229,   0, 231, 232, 233, 234,  99,
    235, 236, 237, 238, 239, 240,   0, 242, 243, 244, 245, 246, 247,   0, 249,  99,
    100, 101,   0, 103, 104, 105, 106, 107, 108,   0, 110, 111, 112, 113, 114,  99,
    115, 116, 117, 118, 119,   0, 121, 122, 123, 124, 125, 126,   0, 128, 129,  99,
    130,   0, 132, 133, 134, 135, 136, 137,   0, 139, 140, 141, 142, 143, 144,  99,
    145, 146, 147, 148,   0, 150, 151, 152, 153, 154, 155,   0, 157, 158, 159,  99,
      0, 161, 162, 163, 164, 165, 166,   0, 168, 169, 170, 171, 172, 173,   0,  99,
     99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  99,  99,
};

namespace {

constexpr uint8_t NEVER_SHOWN = 99;

class CellWalk : public FrameTest {
protected:
    // Projects the grid for the view and draws it onto a cleared frame.
    void draw(view_state view, bool outline)
    {
        view.outline_mode = outline;
        project_view(t, view, proj_x, proj_y);
        clear(BACKGROUND);
        draw_picture(frame(), view, proj_x, proj_y);
    }

    static view_state face_on(float scale) { return make_view(64, 0, 0, scale, 0, 0); }

    const scene_tables& t = built_tables();
    int16_t proj_x[VERTEX_COUNT];
    int16_t proj_y[VERTEX_COUNT];
};

// Face-on at scale 2 each cell's two triangles make a rectangle 17 columns wide
// and 16 rows tall from its top-left corner; later cells paint over earlier
// ones, and the frame clips them.
TEST_F(CellWalk, FaceOnFilledCellsAre17By16RectanglesInCellOrder)
{
    draw(face_on(2.0f), false);
    std::vector<uint8_t> expected(FRAME_BYTES, BACKGROUND);
    for (int32_t r = 0; r < CELLS_PER_SIDE; ++r) {
        for (int32_t c = 0; c < CELLS_PER_SIDE; ++c) {
            uint8_t colour = picture[r * GRID_SIZE + c];
            if (colour == 0) {
                continue;   // a hole leaves the background
            }
            int32_t left = 16 * c + 32;
            int32_t top = 16 * r - 28;
            for (int32_t y = std::max(top, 0); y < std::min(top + 16, 200); ++y) {
                std::fill_n(&expected[y * SCREEN_WIDTH + left], 17, colour);
            }
        }
    }
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        ASSERT_EQ(frame()[i], expected[i]) << "pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << ")";
    }
}

// Outlines are all or nothing: cell rows 0 and 1 reach above the screen and 14
// below it, so none of their lines appear; holes are outlined in colour 0.
TEST_F(CellWalk, FaceOnOutlinesDropCellsCrossingTheEdgeAndOutlineHolesIn0)
{
    draw(face_on(2.0f), true);
    for (int32_t y : {0, 1, 2, 3, 197, 198, 199}) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            ASSERT_EQ(pixel(x, y), BACKGROUND) << x << ", " << y;
        }
    }
    int32_t holes = 0;
    for (int32_t r = 2; r <= 13; ++r) {
        for (int32_t c = 0; c < CELLS_PER_SIDE; ++c) {
            uint8_t colour = picture[r * GRID_SIZE + c];
            int32_t x = 16 * c + 32;
            int32_t y = 16 * r - 28;
            holes += colour == 0 ? 1 : 0;
            EXPECT_EQ(pixel(x, y), colour) << "top-left corner of cell " << r << ", " << c;
            EXPECT_EQ(pixel(x + 8, y + 8), colour) << "diagonal of cell " << r << ", " << c;
            EXPECT_EQ(pixel(x + 4, y + 8), BACKGROUND) << "inside cell " << r << ", " << c;
        }
    }
    EXPECT_GT(holes, 0);
}

TEST_F(CellWalk, FaceOnFilledHolesLeaveTheBackground)
{
    draw(face_on(2.0f), false);
    for (int32_t r = 2; r <= 13; ++r) {
        for (int32_t c = 0; c < CELLS_PER_SIDE; ++c) {
            uint8_t colour = picture[r * GRID_SIZE + c];
            EXPECT_EQ(pixel(16 * c + 32 + 8, 16 * r - 28 + 8), colour == 0 ? BACKGROUND : colour)
                << "cell " << r << ", " << c;
        }
    }
}

// The start view sees the grid edge-on: every triangle has zero height.
TEST_F(CellWalk, EdgeOnStartViewFillsNothingAndOutlinesOnlyRow100)
{
    view_state start = initial_view_state();
    draw(start, false);
    EXPECT_TRUE(runs().empty()) << to_string(runs());

    draw(start, true);
    std::vector<pixel_run> lines = runs();
    ASSERT_FALSE(lines.empty());
    for (const pixel_run& run : lines) {
        EXPECT_EQ(run.y, 100) << to_string(lines);
    }
}

TEST_F(CellWalk, Row15AndColumn15OfThePictureNeverShow)
{
    ASSERT_EQ(picture[15], NEVER_SHOWN);   // this program's picture, not the library's
    std::mt19937 rng(15);
    for (int32_t n = 0; n < 400; ++n) {
        view_state view = initial_view_state();
        view.rot_x = static_cast<uint8_t>(rng());
        view.rot_y = static_cast<uint8_t>(rng());
        view.rot_z = static_cast<uint8_t>(rng());
        view.scale = static_cast<float>(std::exp2(static_cast<double>(rng() % 1000) / 200.0 - 1.0));
        for (bool outline : {false, true}) {
            draw(view, outline);
            ASSERT_EQ(std::memchr(frame(), NEVER_SHOWN, FRAME_BYTES), nullptr)
                << "view " << int(view.rot_x) << "/" << int(view.rot_y) << "/" << int(view.rot_z)
                << " scale " << view.scale << (outline ? " outlined" : " filled");
        }
    }
}

// Whatever the view, drawing stays inside the frame (the fixture checks the
// guard bytes) and draws the same frame twice.
TEST_F(CellWalk, WildViewsWriteOnlyInsideTheFrameAndRepeatExactly)
{
    std::mt19937 rng(31);
    std::vector<uint8_t> first(FRAME_BYTES);
    for (int32_t n = 0; n < 1500; ++n) {
        view_state view = random_view(rng, -20.0, 128.0);
        for (bool outline : {false, true}) {
            draw(view, outline);
            std::memcpy(first.data(), frame(), FRAME_BYTES);
            draw(view, outline);
            ASSERT_EQ(std::memcmp(first.data(), frame(), FRAME_BYTES), 0);
            ASSERT_EQ(guard_.stray_writes(), "");
        }
    }
}

}  // namespace
