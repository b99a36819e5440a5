// Frames as terminal cells: where the picture goes, what the bytes draw, and how
// few bytes a frame costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/keys.h"
#include "backends/terminal/term_frame.h"
#include "raster/surface.h"
#include "scene/view_state.h"
#include "tests/terminal/picture_check.h"
#include "tests/terminal/screen_model.h"
#include "scene/render.h"

namespace {

std::vector<uint8_t> view_frame(uint8_t rot_x, uint8_t rot_y, uint8_t background, bool outline = false)
{
    view_state view = initial_view_state();
    view.rot_x = rot_x;
    view.rot_y = rot_y;
    view.outline_mode = outline;
    std::vector<uint8_t> frame(FRAME_BYTES);
    render_frame(view, background, frame.data());
    return frame;
}

std::vector<uint8_t> noise_frame()
{
    std::vector<uint8_t> frame(FRAME_BYTES);
    std::mt19937 random(4);
    for (uint8_t& pixel : frame) {
        pixel = static_cast<uint8_t>(random());
    }
    return frame;
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

terminal_picture& fresh_picture(int32_t columns, int32_t rows, colour_depth depth, cell_features features = {})
{
    static terminal_picture picture;
    picture_reset(picture, fit_picture(columns, rows), depth, features);
    return picture;
}

bool all_ascii(const std::string& bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

cell_features spaces_only()
{
    cell_features features;
    features.spaces_only = true;
    return features;
}

cell_features with_repeat()
{
    cell_features features;
    features.repeat = true;
    return features;
}

cell_features with_erase()
{
    cell_features features;
    features.erase = true;
    return features;
}

TEST(TerminalFrame, PictureFitsTheTerminal)
{
    struct fit_case {
        int32_t columns, rows;
        cell_rect want;
    };
    const fit_case cases[] = {
        {320, 100, {0, 0, 320, 100}},   // full resolution exactly
        {330, 110, {5, 5, 320, 100}},   // larger: centred, never scaled up
        {319, 100, {26, 0, 267, 100}},  // one short: sampled to 4:3
        {200, 60, {20, 0, 160, 60}},
        {160, 50, {13, 0, 133, 50}},
        {80, 24, {8, 0, 64, 24}},
        {400, 30, {160, 0, 80, 30}},    // wide and short: the rows decide
        {2, 10, {0, 0, 0, 0}},          // nothing fits
    };
    for (const fit_case& c : cases) {
        cell_rect got = fit_picture(c.columns, c.rows);
        EXPECT_EQ(got.left, c.want.left) << c.columns << " x " << c.rows;
        EXPECT_EQ(got.top, c.want.top) << c.columns << " x " << c.rows;
        EXPECT_EQ(got.columns, c.want.columns) << c.columns << " x " << c.rows;
        EXPECT_EQ(got.rows, c.want.rows) << c.columns << " x " << c.rows;
    }
}

// Every size: the picture stays inside the terminal, and every sample inside the
// frame, first to last in order; at full size each pixel is its own half cell.
TEST(TerminalFrame, SamplesStayInsideTheFrameAtEverySize)
{
    for (int32_t columns = 1; columns <= 340; ++columns) {
        for (int32_t rows = 1; rows <= 120; ++rows) {
            cell_rect rect = fit_picture(columns, rows);
            ASSERT_LE(rect.left + rect.columns, columns);
            ASSERT_LE(rect.top + rect.rows, rows);
            for (int32_t c = 0; c < rect.columns; ++c) {
                int32_t x = source_x(rect, c);
                ASSERT_TRUE(x >= 0 && x < SCREEN_WIDTH && (c == 0 || x > source_x(rect, c - 1)));
            }
            for (int32_t h = 0; h < 2 * rect.rows; ++h) {
                int32_t y = source_y(rect, h);
                ASSERT_TRUE(y >= 0 && y < SCREEN_HEIGHT && (h == 0 || y > source_y(rect, h - 1)))
                    << columns << " x " << rows << " half row " << h;
            }
        }
    }
    cell_rect full = fit_picture(FULL_COLUMNS, FULL_ROWS);
    EXPECT_EQ(source_x(full, 319), 319);
    EXPECT_EQ(source_y(full, 199), 199);
}

// What the bytes draw is the frame, for pictures, outlines and noise, at full and
// sampled sizes, in both colour depths, in half blocks and in spaces only (then
// in ASCII alone, each cell its upper pixel).
TEST(TerminalFrame, TheBytesDrawTheFrame)
{
    cell_features spaces_with_repeat = spaces_only();
    spaces_with_repeat.repeat = true;
    cell_features erase_and_repeat = with_erase();
    erase_and_repeat.repeat = true;
    const cell_features feature_sets[] = {cell_features{}, spaces_only(),      with_repeat(),
                                          spaces_with_repeat, with_erase(), erase_and_repeat};
    struct draw_case {
        const char* name;
        std::vector<uint8_t> frame;
    };
    const draw_case frames[] = {
        {"start view", view_frame(0, 0, 1)},
        {"face-on", view_frame(64, 0, 1)},
        {"turned, outline", view_frame(40, 20, 200, true)},
        {"noise", noise_frame()},
    };
    const int32_t sizes[][2] = {{330, 110}, {200, 60}, {81, 25}};
    for (const cell_features& features : feature_sets) {
        for (colour_depth depth : {colour_depth::true_colour, colour_depth::xterm_256}) {
            for (const auto& size : sizes) {
                for (const draw_case& c : frames) {
                    terminal_picture& picture = fresh_picture(size[0], size[1], depth, features);
                    std::string bytes;
                    encode_frame(c.frame.data(), picture, bytes);
                    screen_model screen = make_screen(size[0], size[1]);
                    feed_screen(screen, bytes);
                    EXPECT_EQ(picture_mismatch(screen, c.frame.data(), picture.rect, depth, features.spaces_only),
                              "")
                        << c.name << " at " << size[0] << " x " << size[1] << (features.spaces_only ? ", spaces" : "");
                    if (features.spaces_only) {
                        EXPECT_TRUE(all_ascii(bytes)) << c.name;
                    }
                }
            }
        }
    }
}

// A later frame sends only the changed part of the changed rows, and what the
// terminal then shows is the later frame.
TEST(TerminalFrame, ALaterFrameSendsOnlyWhatChanged)
{
    std::vector<uint8_t> first = view_frame(64, 0, 1);
    std::vector<uint8_t> second = first;
    const int32_t changed_rows[] = {7, 50, 99};
    for (int32_t row : changed_rows) {
        second[(2 * row + 1) * SCREEN_WIDTH + 100] = 14;
    }
    terminal_picture& picture = fresh_picture(330, 110, colour_depth::true_colour);
    screen_model screen = make_screen(330, 110);
    std::string bytes;
    encode_frame(first.data(), picture, bytes);
    feed_screen(screen, bytes);

    bytes.clear();
    encode_frame(second.data(), picture, bytes);
    EXPECT_EQ(count_of(bytes, "H"), 3u) << "one cursor move per changed row";
    EXPECT_LT(bytes.size(), 3u * 60u) << "one cell per changed row";
    feed_screen(screen, bytes);
    EXPECT_EQ(picture_mismatch(screen, second.data(), picture.rect, colour_depth::true_colour), "");

    bytes.clear();
    encode_frame(second.data(), picture, bytes);
    EXPECT_EQ(bytes, "") << "an unchanged frame costs nothing";
}

// Frame after frame on one terminal, each sent against the one before: the
// spinning demo (every cell changes) and sparse random changes (gaps the cursor
// moves over or draws again, runs that REP carries across unchanged cells).
// After every frame the terminal shows exactly that frame.
TEST(TerminalFrame, EachLaterFrameLeavesTheTerminalShowingIt)
{
    view_state view = initial_view_state();
    view.rot_x = 64;
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t i = 0; i < 12; ++i) {
        std::vector<uint8_t> frame(FRAME_BYTES);
        render_frame(view, view.back_colour, frame.data());
        frames.push_back(frame);
        advance_demo(view);
    }
    std::mt19937 random(9);
    for (int32_t i = 0; i < 12; ++i) {
        std::vector<uint8_t> frame = frames.back();
        int32_t changes = 1 + static_cast<int32_t>(random() % 400);
        uint8_t colour = static_cast<uint8_t>(random());
        for (int32_t k = 0; k < changes; ++k) {
            int32_t at = static_cast<int32_t>(random() % FRAME_BYTES);
            int32_t length = 1 + static_cast<int32_t>(random() % 30);
            for (int32_t j = at; j < std::min(at + length, FRAME_BYTES); ++j) {
                frame[j] = (k % 3 == 0) ? static_cast<uint8_t>(random()) : colour;
            }
        }
        frames.push_back(frame);
    }
    cell_features spaces_with_repeat = spaces_only();
    spaces_with_repeat.repeat = true;
    cell_features spaces_with_erase = spaces_only();
    spaces_with_erase.erase = true;
    const cell_features feature_sets[] = {cell_features{}, with_repeat(), spaces_with_repeat, with_erase(),
                                          spaces_with_erase};
    const int32_t sizes[][2] = {{320, 100}, {330, 110}, {81, 25}};
    for (const cell_features& features : feature_sets) {
        for (const auto& size : sizes) {
            terminal_picture& picture = fresh_picture(size[0], size[1], colour_depth::true_colour, features);
            screen_model screen = make_screen(size[0], size[1]);
            for (size_t i = 0; i < frames.size(); ++i) {
                std::string bytes;
                encode_frame(frames[i].data(), picture, bytes);
                feed_screen(screen, bytes);
                ASSERT_EQ(picture_mismatch(screen, frames[i].data(), picture.rect, colour_depth::true_colour,
                                           features.spaces_only),
                          "")
                    << "frame " << i << " at " << size[0] << " x " << size[1] << (features.repeat ? ", REP" : "")
                    << (features.erase ? ", ECH" : "") << (features.spaces_only ? ", spaces" : "");
            }
        }
    }
}

// With REP a row of one colour is one cell and one repeat; without it no REP is sent.
TEST(TerminalFrame, RepeatOnlyWhereTheTerminalTakesIt)
{
    std::vector<uint8_t> plain(FRAME_BYTES, 1);
    std::string with;
    encode_frame(plain.data(), fresh_picture(320, 100, colour_depth::true_colour, with_repeat()), with);
    EXPECT_EQ(count_of(with, "\x1b[319b"), 100u);
    EXPECT_LT(with.size(), 2000u);
    std::string without;
    encode_frame(plain.data(), fresh_picture(320, 100, colour_depth::true_colour), without);
    EXPECT_EQ(without.find('b'), std::string::npos);
}

// With ECH a row of one colour is one erase, the colour set once; without it no
// ECH is sent.
TEST(TerminalFrame, EraseOnlyWhereTheTerminalTakesIt)
{
    std::vector<uint8_t> plain(FRAME_BYTES, 1);
    std::string with;
    encode_frame(plain.data(), fresh_picture(320, 100, colour_depth::true_colour, with_erase()), with);
    EXPECT_EQ(count_of(with, "\x1b[320X"), 100u);
    EXPECT_EQ(count_of(with, "\x1b[48;2;"), 1u);
    EXPECT_LT(with.size(), 2000u);
    std::string without;
    encode_frame(plain.data(), fresh_picture(320, 100, colour_depth::true_colour), without);
    EXPECT_EQ(without.find('X'), std::string::npos);
}

// Colour escapes only where the colour changes: a plain frame needs one, and a
// checkerboard of two colours needs one too, drawn with ▀ and ▄ in turn.
TEST(TerminalFrame, GlyphsAreChosenToAvoidColourEscapes)
{
    std::vector<uint8_t> plain(FRAME_BYTES, 1);
    std::vector<uint8_t> checkers(FRAME_BYTES);
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            checkers[y * SCREEN_WIDTH + x] = ((x + y) % 2 == 0) ? 4 : 15;
        }
    }
    for (const std::vector<uint8_t>* frame : {&plain, &checkers}) {
        terminal_picture& picture = fresh_picture(330, 110, colour_depth::true_colour);
        std::string bytes;
        encode_frame(frame->data(), picture, bytes);
        EXPECT_EQ(count_of(bytes, "m"), 2u) << "the reset and one colour escape";
        screen_model screen = make_screen(330, 110);
        feed_screen(screen, bytes);
        EXPECT_EQ(picture_mismatch(screen, frame->data(), picture.rect, colour_depth::true_colour), "");
    }
}

// Palette indices with the same colour (0, 16 and 248..255 are all black) draw
// as one colour: no escape between them.
TEST(TerminalFrame, EqualColoursNeedNoEscape)
{
    std::vector<uint8_t> frame(FRAME_BYTES);
    for (int32_t i = 0; i < FRAME_BYTES; ++i) {
        frame[i] = (i % 3 == 0) ? 0 : (i % 3 == 1) ? 16 : 250;
    }
    terminal_picture& picture = fresh_picture(330, 110, colour_depth::true_colour);
    std::string bytes;
    encode_frame(frame.data(), picture, bytes);
    EXPECT_EQ(count_of(bytes, "m"), 2u);
}

TEST(TerminalFrame, NearestXtermColours)
{
    struct nearest_case {
        rgb_colour colour;
        uint8_t want;
    };
    const nearest_case cases[] = {
        {{0, 0, 0}, 16},          // cube black, not the themed 0
        {{255, 255, 255}, 231},
        {{170, 170, 170}, 248},   // grey ramp 168 beats cube 175
        {{0, 0, 170}, 19},        // cube (0, 0, 175)
        {{255, 85, 85}, 203},     // cube (255, 95, 95)
        {{85, 85, 85}, 240},      // grey 88
    };
    for (const nearest_case& c : cases) {
        EXPECT_EQ(nearest_xterm_colour(c.colour), c.want) << int{c.colour.r} << "," << int{c.colour.g} << ","
                                                          << int{c.colour.b};
    }
}

TEST(TerminalFrame, TrueColourOnlyWhenAnnounced)
{
    EXPECT_EQ(depth_from_colorterm("truecolor"), colour_depth::true_colour);
    EXPECT_EQ(depth_from_colorterm("24bit"), colour_depth::true_colour);
    EXPECT_EQ(depth_from_colorterm(nullptr), colour_depth::xterm_256);
    EXPECT_EQ(depth_from_colorterm(""), colour_depth::xterm_256);
    EXPECT_EQ(depth_from_colorterm("yes"), colour_depth::xterm_256);
}

}  // namespace
