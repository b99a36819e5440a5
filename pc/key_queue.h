// The console's type-ahead for the backends whose keys arrive on their own (the
// window's events, the terminal's bytes): codes in the order the keys were
// pressed, waiting for the program to read them one at a time.
#pragma once

#include <cstdint>

constexpr int32_t KEY_QUEUE_SIZE = 4096;   // far more than anyone types ahead

struct key_queue {
    uint8_t codes[KEY_QUEUE_SIZE];
    int32_t first = 0;
    int32_t count = 0;
};

// Adds count codes, or none when they do not all fit, so that an extended key's
// 0 and scan code go in together or not at all. Returns whether they went in.
bool key_queue_push(key_queue& queue, const uint8_t* codes, int32_t count);
bool key_queue_push(key_queue& queue, uint8_t code);

// The oldest code; the queue must not be empty.
uint8_t key_queue_pop(key_queue& queue);

inline bool key_queue_empty(const key_queue& queue)
{
    return queue.count == 0;
}

// How many more codes fit.
inline int32_t key_queue_room(const key_queue& queue)
{
    return KEY_QUEUE_SIZE - queue.count;
}

inline void key_queue_clear(key_queue& queue)
{
    queue.count = 0;
}
