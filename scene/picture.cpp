#include "scene/picture.h"

namespace {
// Default-palette indices the figure is drawn in.
constexpr uint8_t _ = 0;    // hole
constexpr uint8_t K = 16;   // outline: the black that opens the grey ramp
constexpr uint8_t R = 4;    // red
constexpr uint8_t L = 12;   // light red
constexpr uint8_t W = 15;   // white
}  // namespace

// A spotted toadstool with a face on its stem.
const uint8_t picture[PICTURE_BYTES] = {
    _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _,
    _, _, _, _, _, K, K, K, K, K, _, _, _, _, _, _,
    _, _, _, K, K, L, L, R, R, R, K, K, _, _, _, _,
    _, _, K, L, L, W, W, R, R, R, R, R, K, _, _, _,
    _, K, L, L, W, W, W, W, R, R, W, W, R, K, _, _,
    _, K, L, R, W, W, W, W, R, R, W, W, R, K, _, _,
    K, R, R, R, R, W, W, R, R, R, R, R, R, R, K, _,
    K, R, W, W, R, R, R, R, R, R, R, W, W, R, K, _,
    K, R, W, W, R, R, R, R, R, R, R, W, W, R, K, _,
    _, K, K, K, K, K, K, K, K, K, K, K, K, K, _, _,
    _, _, _, K, W, W, K, W, K, W, W, K, _, _, _, _,
    _, _, _, K, W, W, W, W, W, W, W, K, _, _, _, _,
    _, _, _, K, W, W, W, W, W, W, W, K, _, _, _, _,
    _, _, _, _, K, K, K, K, K, K, K, _, _, _, _, _,
    _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _,
    _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _,
};
