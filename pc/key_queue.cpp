/*
 * A ring buffer: first indexes the oldest code, and a push writes count places past it, wrapping
 * at KEY_QUEUE_SIZE.
 */
#include "pc/key_queue.h"

bool key_queue_push(key_queue& queue, const uint8_t* codes, int32_t count)
{
    // Tested before any write, so a refused push changes nothing.
    if (count > key_queue_room(queue)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        queue.codes[(queue.first + queue.count) % KEY_QUEUE_SIZE] = codes[i];
        ++queue.count;
    }
    return true;
}

bool key_queue_push(key_queue& queue, uint8_t code)
{
    return key_queue_push(queue, &code, 1);
}

uint8_t key_queue_pop(key_queue& queue)
{
    uint8_t code = queue.codes[queue.first];
    queue.first = (queue.first + 1) % KEY_QUEUE_SIZE;
    --queue.count;
    return code;
}
