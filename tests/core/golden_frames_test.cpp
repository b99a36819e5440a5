// A few whole frames of the real picture, pinned by checksum in
// golden_frames.txt. On a mismatch the frame is left as <name>.png (where PNG
// is built in) and <name>.raw in the test's working directory. After a
// deliberate change of the picture or the renderer, re-make the file with
//     TUMBLETON_REGENERATE_GOLDEN=1 ctest --test-dir build -R GoldenFrames
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/png_file.h"
#include "scene/render.h"
#include "tests/core/scene_fixture.h"

namespace {

// Renders each listed view on background 1, hashes the whole frame and compares the hash, as
// hexadecimal text, with the sum stored under the view's name. That name is the key in the stored
// file and in both maps, and the stem of the files left after a mismatch, so it has to be unique.
// With TUMBLETON_REGENERATE_GOLDEN set nothing is compared: the sums of all views are collected
// first and then replace the file's contents.
struct golden_view {
    const char* name;
    uint8_t rot_x, rot_y, rot_z;
    float scale;
    int32_t move_x, move_y;
    bool outline;
};

const golden_view VIEWS[] = {
    {"face_on", 64, 0, 0, 2.0f, 0, 0, false},
    {"face_on_outline", 64, 0, 0, 2.0f, 0, 0, true},
    {"tilted", 40, 20, 10, 2.0f, 5, -3, false},
    {"tilted_outline", 40, 20, 10, 2.0f, 5, -3, true},
    {"near_the_camera", 63, 244, 188, 0x1.95287ep+8f, -138, 179, false},
    {"spun_and_moved", 17, 200, 33, 3.5f, -20, 10, false},
    {"offsets_near_2_23", 40, 20, 10, 2.0f, (1 << 23) - 1, -(1 << 23) + 1, false},
};

// FNV-1a, 64 bits.
uint64_t checksum(const uint8_t* bytes, size_t count)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i) {
        // The xor comes before the multiply, as FNV-1a requires; the other order would change the
        // stored sums. The product wraps modulo 2^64.
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    return hash;
}

std::string hex(uint64_t value)
{
    // Sixteen digits and the terminator; zero padding keeps the width fixed, so sums can be
    // compared as text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::map<std::string, std::string> read_golden()
{
    std::map<std::string, std::string> sums;
    std::ifstream in(TUMBLETON_GOLDEN_FILE);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, sum;
        // Blank lines, # lines and lines with fewer than two fields are skipped. A file that
        // cannot be opened gives an empty map.
        if (line.empty() || line[0] == '#' || !(fields >> name >> sum)) {
            continue;
        }
        sums[name] = sum;
    }
    return sums;
}

void leave_for_inspection(const std::string& name, const uint8_t* frame)
{
    std::ofstream raw(name + ".raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(frame), FRAME_BYTES);
    std::string error;
    write_png_file((name + ".png").c_str(), frame, error);
}

TEST(GoldenFrames, WholeFramesMatchTheirChecksums)
{
    std::vector<uint8_t> frame(FRAME_BYTES);
    std::map<std::string, std::string> actual;
    for (const golden_view& g : VIEWS) {
        render_frame(make_view(g.rot_x, g.rot_y, g.rot_z, g.scale, g.move_x, g.move_y, g.outline), 1,
                    frame.data());
        actual[g.name] = hex(checksum(frame.data(), frame.size()));
        // A name absent from the file reads as an empty sum, which no 16-digit text equals, so a
        // newly added view fails until the file is re-made.
        if (std::getenv("TUMBLETON_REGENERATE_GOLDEN") == nullptr &&
            read_golden()[g.name] != actual[g.name]) {
            leave_for_inspection(g.name, frame.data());
            ADD_FAILURE() << g.name << ": checksum " << actual[g.name] << ", expected "
                          << read_golden()[g.name] << "; the frame is in " << g.name << ".png";
        }
    }
    if (std::getenv("TUMBLETON_REGENERATE_GOLDEN") != nullptr) {
        std::ofstream out(TUMBLETON_GOLDEN_FILE);
        out << "# Checksums (FNV-1a, 64 bits) of whole frames, background 1; see golden_frames_test.cpp\n";
        for (const golden_view& g : VIEWS) {
            out << g.name << " " << actual[g.name] << "\n";
        }
    }
}

}  // namespace
