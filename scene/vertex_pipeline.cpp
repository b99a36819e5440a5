#include "scene/vertex_pipeline.h"

#include <cmath>
#include <initializer_list>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "raster/wrap_math.h"

namespace {

// The table entries of one frame, widened from single precision once.
struct frame_trig {
    double cos_x, sin_x, cos_y, sin_y, cos_z, sin_z;
};

frame_trig frame_trig_of(const view_state& view, const float cos_table[ANGLE_STEPS],
                         const float sin_table[ANGLE_STEPS])
{
    return {cos_table[view.rot_x], sin_table[view.rot_x], cos_table[view.rot_y],
            sin_table[view.rot_y], cos_table[view.rot_z], sin_table[view.rot_z]};
}

inline double wide(int32_t v)
{
    return static_cast<double>(v);
}

// Depth: no guard but the zero; a negative depth mirrors the point through the centre.
inline int32_t depth_of(int32_t z2)
{
    int32_t d = wrap_add32(z2, CAMERA_DISTANCE);
    return d + static_cast<int32_t>(d == 0);   // 0 becomes 1, with no branch to stop vectorising
}

// The projection's numerator: the additions, the negation and the shift wrap
// modulo 2^32.
inline int32_t numerator_x(int32_t x3, int32_t move_x)
{
    return wrap_shl32(wrap_add32(x3, move_x), PROJECTION_SHIFT);
}

inline int32_t numerator_y(int32_t y3, int32_t move_y)
{
    return wrap_shl32(wrap_neg32(wrap_add32(y3, move_y)), PROJECTION_SHIFT);
}

// Each product and each sum is rounded to double on its own (the build forbids
// fused multiply-adds); trunc keeps the low 32 bits of the integer part.
inline vertex_stages transform_one(const view_state& view, const frame_trig& t, int32_t x,
                                   int32_t y, int32_t z)
{
    vertex_stages s;
    double scale = static_cast<double>(view.scale);
    s.x0 = trunc32(wide(x) * scale);
    s.y0 = trunc32(wide(y) * scale);
    s.z0 = trunc32(wide(z) * scale);

    s.x1 = trunc32(t.cos_y * wide(s.x0) + t.sin_y * wide(s.z0));
    s.z1 = trunc32(-t.sin_y * wide(s.x0) + t.cos_y * wide(s.z0));

    s.y2 = trunc32(t.cos_x * wide(s.y0) - t.sin_x * wide(s.z1));
    s.z2 = trunc32(t.sin_x * wide(s.y0) + t.cos_x * wide(s.z1));

    s.x3 = trunc32(t.cos_z * wide(s.x1) - t.sin_z * wide(s.y2));
    s.y3 = trunc32(t.sin_z * wide(s.x1) + t.cos_z * wide(s.y2));

    s.d = depth_of(s.z2);
    s.px = wrap_add32(project_divide(numerator_x(s.x3, view.move_x), s.d), SCREEN_CENTRE_X);
    s.py = wrap_add32(project_divide(numerator_y(s.y3, view.move_y), s.d), SCREEN_CENTRE_Y);
    return s;
}

// The whole grid is transformed a stage at a time, each stage a plain loop over
// all 256 vertices, so that the compiler can run several vertices at once in
// vector registers; the arithmetic of every vertex is exactly that of
// transform_one.
//
// Fast path: the plain path is transform_one for each vertex in turn (the
// tests hold every point to it). Stage at a time, the face-on frame of
// bench/run-core.sh is 1.75 x as fast (7.3 -> 4.2 us), and the AVX2 clones make
// it 1.12 x faster again (5.0 -> 4.45 us without them).
//
// On x86 each stage is built twice, for processors with and without 256-bit
// vectors, and the better one is picked when the program starts (an ELF
// indirect function, hence the ELF test). Neither fuses a multiply with an add:
// the build forbids that. Other targets build each stage once, for the target.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define VECTOR_STAGE __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef VECTOR_STAGE
#define VECTOR_STAGE
#endif

using stage_wide = double[VERTEX_COUNT];
using stage_int = int32_t[VERTEX_COUNT];

// Every value of a stage is checked for a size below 2^31 as it is computed,
// with integer operations on its exponent bits so that the check runs over the
// stage like the arithmetic does: adding 994 to an 11-bit exponent carries into
// the top bit exactly when the exponent is that of 2^31 or more (NaN and the
// infinities included).
constexpr uint64_t EXPONENT_BITS = 0x7FF0000000000000ull;
constexpr uint64_t CARRY_AT_2_31 = uint64_t{2047 - 1053} << 52;

inline uint64_t size_carry(double value)
{
    return (bits_of(value) & EXPONENT_BITS) + CARRY_AT_2_31;
}

// trunc of a whole stage. When every value is below 2^31 in size a plain
// conversion truncates toward zero; otherwise (huge scales, NaN) each value
// takes the full truncation to the low 32 bits.
VECTOR_STAGE void trunc_stage(const stage_wide in, uint64_t carries, stage_int out)
{
    if ((carries >> 63) == 0) {
        for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
            out[v] = static_cast<int32_t>(in[v]);
        }
    } else {
        for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
            out[v] = trunc32(in[v]);
        }
    }
}

VECTOR_STAGE void scale_stage(const int32_t mesh[VERTEX_COUNT], double scale, stage_int out)
{
    stage_wide product;
    uint64_t carries = 0;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        product[v] = wide(mesh[v]) * scale;
        carries |= size_carry(product[v]);
    }
    trunc_stage(product, carries, out);
}

// out = trunc(p * u + q * w) for every vertex; a rotation is two of these. The
// differences of the rotations pass q negated: p * u + (-q) * w rounds exactly
// as p * u - q * w does, since negation is exact.
VECTOR_STAGE void rotate_stage(double p, const stage_int u, double q, const stage_int w, stage_int out)
{
    stage_wide sum;
    uint64_t carries = 0;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        sum[v] = p * wide(u[v]) + q * wide(w[v]);
        carries |= size_carry(sum[v]);
    }
    trunc_stage(sum, carries, out);
}

// The divide in double: both operands are integers of at most 2^31 in size, so
// the quotient's rounding error (under 2^-22 / |d|) is smaller than its distance
// to any integer it is not (at least 1 / |d|), and truncating the double gives
// the integer quotient exactly. -2^31 / -1 gives 2^31, which the truncation to
// the low 32 bits turns into -2^31: the value project_divide chooses.
VECTOR_STAGE void divide_stage(const stage_int numerator, const stage_int depth, int32_t centre,
                  int16_t out[VERTEX_COUNT])
{
    stage_wide quotient;
    uint64_t carries = 0;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        quotient[v] = wide(numerator[v]) / wide(depth[v]);
        carries |= size_carry(quotient[v]);
    }
    stage_int whole;
    trunc_stage(quotient, carries, whole);
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        out[v] = low16(wrap_add32(whole[v], centre));
    }
}

// The largest size of any mesh coordinate, in double.
VECTOR_STAGE double largest_coordinate(const int32_t mesh_x[VERTEX_COUNT], const int32_t mesh_y[VERTEX_COUNT],
                          const int32_t mesh_z[VERTEX_COUNT])
{
    uint32_t largest = 0;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        for (int32_t c : {mesh_x[v], mesh_y[v], mesh_z[v]}) {
            uint32_t size = c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
            largest = size > largest ? size : largest;
        }
    }
    return static_cast<double>(largest);
}

// Fast path: the stages below that skip the per-value size checks when this
// holds take the transform from 26 % to 21 % of the face-on frame (about
// 0.2 us of 4 us), measured by perf over bench/run-core.sh's face_on.
//
// Whether no value before the divide can reach 2^31 in size. A rotation adds two
// products of table entries (each at most `gain` in size) with values of the
// stage before, so the sizes grow at most as below; the last 1 % covers the
// roundings. NaN and infinite scales fail the test.
bool rotations_in_range(const frame_trig& t, double scale, double largest)
{
    double gain = 1.0;
    for (double entry : {t.cos_x, t.sin_x, t.cos_y, t.sin_y, t.cos_z, t.sin_z}) {
        gain = std::fabs(entry) > gain ? std::fabs(entry) : gain;
    }
    double scaled = largest * std::fabs(scale);    // x0, y0, z0
    double about_y = gain * 2.0 * scaled;          // x1, z1
    double about_x = gain * (scaled + about_y);    // y2, z2
    double about_z = gain * (about_y + about_x);   // x3, y3
    return about_z * 1.01 < 2147483648.0;
}

#ifdef __wasm_simd128__
// WebAssembly (the web page): its vectors hold two doubles, and the compiler
// converts each double to an integer a lane at a time, which made the transform
// 7 x its native time. Truncated to a whole number and added to 1.5 * 2^52, a
// double below 2^31 in size holds that number in the low 32 bits of its bit
// pattern exactly, so four conversions are three vector operations and a
// shuffle: the in-range stages take about a third of their time. Same results,
// bit for bit: the products and sums are rounded as in the plain loops.
constexpr double LOW_BITS_MAGIC = 6755399441055744.0;   // 1.5 * 2^52

// The lanes of lo, then hi, truncated to int32; every lane below 2^31 in size.
inline v128_t truncate_four(v128_t lo, v128_t hi)
{
    const v128_t magic = wasm_f64x2_splat(LOW_BITS_MAGIC);
    const v128_t a = wasm_f64x2_add(wasm_f64x2_trunc(lo), magic);
    const v128_t b = wasm_f64x2_add(wasm_f64x2_trunc(hi), magic);
    return wasm_i32x4_shuffle(a, b, 0, 2, 4, 6);
}

inline v128_t wide_high(v128_t four)
{
    return wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(four, four, 2, 3, 0, 1));
}

void scale_in_range(const int32_t mesh[VERTEX_COUNT], double scale, stage_int out)
{
    const v128_t k = wasm_f64x2_splat(scale);
    for (int32_t v = 0; v < VERTEX_COUNT; v += 4) {
        const v128_t m = wasm_v128_load(mesh + v);
        wasm_v128_store(out + v, truncate_four(wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(m), k),
                                               wasm_f64x2_mul(wide_high(m), k)));
    }
}

void rotate_in_range(const stage_int u, const stage_int w, double p, double q, double r, double s,
                     stage_int first, stage_int second)
{
    const v128_t vp = wasm_f64x2_splat(p);
    const v128_t vq = wasm_f64x2_splat(q);
    const v128_t vr = wasm_f64x2_splat(r);
    const v128_t vs = wasm_f64x2_splat(s);
    for (int32_t v = 0; v < VERTEX_COUNT; v += 4) {
        const v128_t u4 = wasm_v128_load(u + v);
        const v128_t w4 = wasm_v128_load(w + v);
        const v128_t u_lo = wasm_f64x2_convert_low_i32x4(u4);
        const v128_t u_hi = wide_high(u4);
        const v128_t w_lo = wasm_f64x2_convert_low_i32x4(w4);
        const v128_t w_hi = wide_high(w4);
        wasm_v128_store(first + v,
                        truncate_four(wasm_f64x2_add(wasm_f64x2_mul(vp, u_lo), wasm_f64x2_mul(vq, w_lo)),
                                      wasm_f64x2_add(wasm_f64x2_mul(vp, u_hi), wasm_f64x2_mul(vq, w_hi))));
        wasm_v128_store(second + v,
                        truncate_four(wasm_f64x2_add(wasm_f64x2_mul(vr, u_lo), wasm_f64x2_mul(vs, w_lo)),
                                      wasm_f64x2_add(wasm_f64x2_mul(vr, u_hi), wasm_f64x2_mul(vs, w_hi))));
    }
}
#else
// The stages for when rotations_in_range holds: a plain conversion then
// truncates each value exactly as trunc does. A rotation's two results are
// made in one loop, so that its inputs are widened to double once.
VECTOR_STAGE void scale_in_range(const int32_t mesh[VERTEX_COUNT], double scale, stage_int out)
{
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        out[v] = static_cast<int32_t>(wide(mesh[v]) * scale);
    }
}

// first = trunc(p * u + q * w), second = trunc(r * u + s * w).
VECTOR_STAGE void rotate_in_range(const stage_int u, const stage_int w, double p, double q, double r,
                                  double s, stage_int first, stage_int second)
{
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        double wu = wide(u[v]);
        double ww = wide(w[v]);
        first[v] = static_cast<int32_t>(p * wu + q * ww);
        second[v] = static_cast<int32_t>(r * wu + s * ww);
    }
}
#endif

#ifdef __wasm_simd128__
// Whole(quotient) of divide_in_range for two lanes: truncation when below 2^31
// in size, else +0.0; the size carries are or-ed into carries.
inline v128_t whole_or_zero(v128_t quotient, v128_t& carries)
{
    const v128_t carry = wasm_i64x2_add(wasm_v128_and(quotient, wasm_i64x2_splat(static_cast<int64_t>(EXPONENT_BITS))),
                                        wasm_i64x2_splat(static_cast<int64_t>(CARRY_AT_2_31)));
    carries = wasm_v128_or(carries, carry);
    return wasm_v128_andnot(quotient, wasm_i64x2_shr(carry, 63));
}

// The low 16 bits of four int32 lanes, stored as four int16.
inline void store_low16(int16_t* out, v128_t four)
{
    wasm_v128_store64_lane(out, wasm_i8x16_shuffle(four, four, 0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13), 0);
}

bool divide_in_range(const stage_int x3, const stage_int y3, const stage_int z2, int32_t move_x, int32_t move_y,
                     int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    v128_t carries = wasm_i64x2_splat(0);
    const v128_t camera = wasm_i32x4_splat(CAMERA_DISTANCE);
    const v128_t mx = wasm_i32x4_splat(move_x);
    const v128_t my = wasm_i32x4_splat(move_y);
    const v128_t centre_x = wasm_i32x4_splat(SCREEN_CENTRE_X);
    const v128_t centre_y = wasm_i32x4_splat(SCREEN_CENTRE_Y);
    for (int32_t v = 0; v < VERTEX_COUNT; v += 4) {
        v128_t depth = wasm_i32x4_add(wasm_v128_load(z2 + v), camera);
        depth = wasm_i32x4_sub(depth, wasm_i32x4_eq(depth, wasm_i32x4_splat(0)));   // 0 becomes 1
        const v128_t across = wasm_i32x4_shl(wasm_i32x4_add(wasm_v128_load(x3 + v), mx), PROJECTION_SHIFT);
        const v128_t down =
            wasm_i32x4_shl(wasm_i32x4_neg(wasm_i32x4_add(wasm_v128_load(y3 + v), my)), PROJECTION_SHIFT);
        const v128_t d_lo = wasm_f64x2_convert_low_i32x4(depth);
        const v128_t d_hi = wide_high(depth);
        const v128_t x = truncate_four(
            whole_or_zero(wasm_f64x2_div(wasm_f64x2_convert_low_i32x4(across), d_lo), carries),
            whole_or_zero(wasm_f64x2_div(wide_high(across), d_hi), carries));
        const v128_t y = truncate_four(
            whole_or_zero(wasm_f64x2_div(wasm_f64x2_convert_low_i32x4(down), d_lo), carries),
            whole_or_zero(wasm_f64x2_div(wide_high(down), d_hi), carries));
        store_low16(proj_x + v, wasm_i32x4_add(x, centre_x));
        store_low16(proj_y + v, wasm_i32x4_add(y, centre_y));
    }
    const uint64_t any = static_cast<uint64_t>(wasm_i64x2_extract_lane(carries, 0)) |
                         static_cast<uint64_t>(wasm_i64x2_extract_lane(carries, 1));
    return (any >> 63) == 0;
}
#else
// Both divides of every vertex, for when no quotient reaches 2^31 in size: only
// -2^31 / -1 does, and then this answers false (having converted that quotient
// as 0, so that no conversion is undefined) and divide_stage does the work.
VECTOR_STAGE bool divide_in_range(const stage_int x3, const stage_int y3, const stage_int z2, int32_t move_x,
                                  int32_t move_y, int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    uint64_t carries = 0;
    auto whole = [&carries](double value) {
        uint64_t carry = size_carry(value);
        carries |= carry;
        uint64_t keep = (carry >> 63) - 1;   // all ones below 2^31, else 0 (giving +0.0)
        return static_cast<int32_t>(double_of_bits(bits_of(value) & keep));
    };
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        double d = wide(depth_of(z2[v]));
        proj_x[v] = low16(wrap_add32(whole(wide(numerator_x(x3[v], move_x)) / d), SCREEN_CENTRE_X));
        proj_y[v] = low16(wrap_add32(whole(wide(numerator_y(y3[v], move_y)) / d), SCREEN_CENTRE_Y));
    }
    return (carries >> 63) == 0;
}

#endif

}  // namespace

int32_t project_divide(int32_t numerator, int32_t depth)
{
    if (depth == -1) {
        return wrap_neg32(numerator);   // -2^31 / -1 wraps to -2^31
    }
    return numerator / depth;   // truncates toward zero
}

vertex_stages transform_vertex(const view_state& view, const float cos_table[ANGLE_STEPS],
                               const float sin_table[ANGLE_STEPS], int32_t x, int32_t y, int32_t z)
{
    return transform_one(view, frame_trig_of(view, cos_table, sin_table), x, y, z);
}

void transform_vertices(const view_state& view, const float cos_table[ANGLE_STEPS],
                        const float sin_table[ANGLE_STEPS], const int32_t mesh_x[VERTEX_COUNT],
                        const int32_t mesh_y[VERTEX_COUNT], const int32_t mesh_z[VERTEX_COUNT],
                        int16_t proj_x[VERTEX_COUNT], int16_t proj_y[VERTEX_COUNT])
{
    frame_trig t = frame_trig_of(view, cos_table, sin_table);
    double scale = static_cast<double>(view.scale);
    stage_int x0, y0, z0, x1, z1, y2, z2, x3, y3;
    if (rotations_in_range(t, scale, largest_coordinate(mesh_x, mesh_y, mesh_z))) {
        scale_in_range(mesh_x, scale, x0);
        scale_in_range(mesh_y, scale, y0);
        scale_in_range(mesh_z, scale, z0);
        rotate_in_range(x0, z0, t.cos_y, t.sin_y, -t.sin_y, t.cos_y, x1, z1);
        rotate_in_range(y0, z1, t.cos_x, -t.sin_x, t.sin_x, t.cos_x, y2, z2);
        rotate_in_range(x1, y2, t.cos_z, -t.sin_z, t.sin_z, t.cos_z, x3, y3);
    } else {
        scale_stage(mesh_x, scale, x0);
        scale_stage(mesh_y, scale, y0);
        scale_stage(mesh_z, scale, z0);

        rotate_stage(t.cos_y, x0, t.sin_y, z0, x1);
        rotate_stage(-t.sin_y, x0, t.cos_y, z0, z1);

        rotate_stage(t.cos_x, y0, -t.sin_x, z1, y2);
        rotate_stage(t.sin_x, y0, t.cos_x, z1, z2);

        rotate_stage(t.cos_z, x1, -t.sin_z, y2, x3);
        rotate_stage(t.sin_z, x1, t.cos_z, y2, y3);
    }

    if (divide_in_range(x3, y3, z2, view.move_x, view.move_y, proj_x, proj_y)) {
        return;
    }
    stage_int depth, across, down;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        depth[v] = depth_of(z2[v]);
        across[v] = numerator_x(x3[v], view.move_x);
        down[v] = numerator_y(y3[v], view.move_y);
    }
    divide_stage(across, depth, SCREEN_CENTRE_X, proj_x);
    divide_stage(down, depth, SCREEN_CENTRE_Y, proj_y);
}
