// The parts of the PC layer that every real-time backend shares: the retrace
// clock and the key queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/key_queue.h"
#include "platform/retrace_clock.h"

namespace {

TEST(RetraceClock, SeventyPointZeroEightSixHertzFromTheModeSet)
{
    using std::chrono::nanoseconds;
    // 800 * 449 / 25.175 MHz = 14.268123... ms.
    EXPECT_EQ(retrace_offset(1), nanoseconds(14268123));
    EXPECT_EQ(retrace_offset(70), nanoseconds(998768619));
    EXPECT_EQ(retrace_offset(125875), std::chrono::seconds(1796));
    // A year of frames, computed here in 128 bits: no overflow, no drift.
    const int64_t year = 70086LL * 3600 * 24 * 365 / 1000;
    const __int128 exact = static_cast<__int128>(year) * 1796 * 1000000000 / 125875;
    EXPECT_EQ(retrace_offset(year).count(), static_cast<int64_t>(exact));

    const retrace_time t0 = std::chrono::steady_clock::now();
    struct wait_case {
        nanoseconds now;
        nanoseconds expected;
    };
    const wait_case cases[] = {
        {nanoseconds(0), retrace_offset(1)},                       // the mode set's own retrace is under way
        {nanoseconds(1), retrace_offset(1)},
        {retrace_offset(5) - nanoseconds(1), retrace_offset(5)},
        {retrace_offset(5), retrace_offset(6)},                    // strictly after now
        {retrace_offset(5) + nanoseconds(3), retrace_offset(6)},   // a late frame waits for the next
        {retrace_offset(year), retrace_offset(year + 1)},
        {-nanoseconds(5), nanoseconds(0)},
    };
    for (const wait_case& c : cases) {
        EXPECT_EQ(next_retrace(t0, t0 + c.now) - t0, c.expected) << c.now.count() << " ns after the mode set";
    }
}

std::vector<uint8_t> drain(key_queue& queue)
{
    std::vector<uint8_t> codes;
    while (!key_queue_empty(queue)) {
        codes.push_back(key_queue_pop(queue));
    }
    return codes;
}

TEST(KeyQueue, GivesCodesInTheOrderTheyCameAcrossTheWrap)
{
    key_queue queue;
    // Most of the ring used and read, so the codes below wrap round its end.
    for (int32_t i = 0; i < KEY_QUEUE_SIZE - 2; ++i) {
        ASSERT_TRUE(key_queue_push(queue, static_cast<uint8_t>(i)));
        ASSERT_EQ(key_queue_pop(queue), static_cast<uint8_t>(i));
    }
    const uint8_t up[] = {0, 72};
    EXPECT_TRUE(key_queue_push(queue, '8'));
    EXPECT_TRUE(key_queue_push(queue, up, 2));
    EXPECT_TRUE(key_queue_push(queue, 27));
    EXPECT_EQ(drain(queue), (std::vector<uint8_t>{'8', 0, 72, 27}));
}

TEST(KeyQueue, TakesAnExtendedKeyWholeOrNotAtAll)
{
    key_queue queue;
    for (int32_t i = 0; i < KEY_QUEUE_SIZE - 1; ++i) {
        ASSERT_TRUE(key_queue_push(queue, '5'));
    }
    const uint8_t up[] = {0, 72};
    EXPECT_FALSE(key_queue_push(queue, up, 2)) << "one place left: no half key";
    EXPECT_EQ(key_queue_room(queue), 1);
    EXPECT_TRUE(key_queue_push(queue, '.'));
    EXPECT_FALSE(key_queue_push(queue, '*')) << "full";
    EXPECT_EQ(key_queue_pop(queue), '5');
    EXPECT_TRUE(key_queue_push(queue, up, 1));

    key_queue_clear(queue);
    EXPECT_TRUE(key_queue_empty(queue));
    EXPECT_EQ(key_queue_room(queue), KEY_QUEUE_SIZE);
    EXPECT_TRUE(key_queue_push(queue, 27));
    EXPECT_EQ(drain(queue), (std::vector<uint8_t>{27}));
}

}  // namespace
