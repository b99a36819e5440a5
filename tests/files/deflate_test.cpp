// The deflate writer, read back by zlib: every kind of input it meets, each
// given back whole, and compressed as much as it should be.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "files/deflate.h"

namespace {

// Passes made-up inputs through zlib_compress at both efforts and gives each stream to zlib's
// uncompress: the bytes must come back equal and the stream must fit the limit set for that input.
// Random inputs use fixed seeds, so the limits meet the same bytes on each run. A second test
// holds adler32 against zlib's own sum.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& stream, size_t expected)
{
    // One byte to spare: a stream that inflates too long then yields a wrong length or Z_BUF_ERROR
    // instead of passing as a match.
    std::vector<uint8_t> out(expected + 1);
    uLongf length = static_cast<uLongf>(out.size());
    const int status = uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(status, Z_OK) << "zlib refused the stream";
    out.resize(status == Z_OK ? length : 0);
    return out;
}

std::vector<uint8_t> random_bytes(size_t length, uint32_t seed, uint32_t alphabet)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random() % alphabet);
    }
    return bytes;
}

TEST(Deflate, ZlibGivesBackEveryInput)
{
    std::vector<uint8_t> far_repeat = random_bytes(40000, 3, 256);
    std::copy_n(far_repeat.begin(), 300, far_repeat.begin() + 32767);          // 32,767 back
    // 39,000 - 6,232 = 32,768, the farthest back a deflate match may reach.
    std::copy_n(far_repeat.begin() + 6232, 300, far_repeat.begin() + 39000);   // 32,768 back
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        // The numbers visit all of 0 to 999 before repeating, so the text recurs only after 22,890
        // bytes, still within deflate's window.
        text += "frame " + std::to_string(i * 7919 % 1000) + " of the demo; ";
    }
    struct deflate_case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t at_most;   // compressed bytes, the zlib header and checksum included
    };
    // The tightest limits follow from the format. Nothing: 2 bytes of header, 4 of checksum and a
    // 10-bit empty block make 8. The long run needs at least 388 matches of up to 258 bytes; at 13
    // bits each in the fixed code they would pass 200 bytes, so it takes a dynamic code.
    const deflate_case CASES[] = {
        {"nothing", {}, 8},
        {"one byte", {42}, 9},
        {"a run of 100,000", std::vector<uint8_t>(100000, 7), 200},
        {"runs of every length across blocks", [] {
             std::vector<uint8_t> b;
             for (uint32_t n = 1; b.size() < 300000; ++n) {
                 b.insert(b.end(), n % 300, static_cast<uint8_t>(n));
             }
             return b;
         }(), 40000},
        {"noise: stored", random_bytes(200000, 1, 256), 200000 + 100},
        {"four symbols, as zlib does", random_bytes(100000, 2, 4), 31000},
        {"far repeats", far_repeat, 40000 + 40},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), 20000},
    };
    for (const deflate_case& c : CASES) {
        for (deflate_effort effort : {deflate_effort::fast, deflate_effort::best}) {
            SCOPED_TRACE(std::string(c.name) + (effort == deflate_effort::fast ? ", fast" : ", best"));
            const std::vector<uint8_t> stream = zlib_compress(c.bytes.data(), c.bytes.size(), effort);
            EXPECT_TRUE(inflated(stream, c.bytes.size()) == c.bytes);
            EXPECT_LE(stream.size(), c.at_most);
        }
    }
}

TEST(Deflate, Adler32AsZlibSumsIt)
{
    const std::vector<uint8_t> bytes = random_bytes(100000, 9, 256);
    // 5552 bytes is the most zlib sums before it must reduce modulo 65521, so 5552 and 5553 lie
    // either side of that step.
    for (size_t length : {0u, 1u, 5552u, 5553u, 100000u}) {
        EXPECT_EQ(adler32(bytes.data(), length), ::adler32(1, bytes.data(), static_cast<uInt>(length))) << length;
    }
}

}  // namespace
