/*
 * Instantiates the shared batch kernels with four-lane SSE2 vectors and exposes them as one
 * constant table of function pointers. F4 supplies the loads, transposes, masks and arithmetic
 * that the kernel templates are written against. Comparisons return masks of all ones or all zeros
 * per lane, which the bitwise operators and select then combine.
 */
#include <emmintrin.h>

#include <algorithm>

#include "kinetra/dynamics/solver/ktBatchKernelTemplate.h"
#include "kinetra/dynamics/solver/ktBatchKernels.h"

namespace {

// Four lanes; a batch is solved as two halves.
struct F4 {
    static constexpr int width = 4;
    __m128 v;

    F4() = default;
    F4(__m128 x) : v(x) {}
    explicit F4(float x) : v(_mm_set1_ps(x)) {}
    static F4 load(const float* p) { return _mm_load_ps(p); }
    // Reinterprets the bits without converting them. All ones read as a float is a NaN, so a mask
    // belongs in bitwise operations, not in arithmetic.
    static F4 loadMask(const uint32_t* p) { return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p))); }
    void store(float* p) const { _mm_store_ps(p, v); }
    // Four rows of four aligned floats to one vector per column, and back; a null row is not written.
    static void loadTransposed(const float* const* rows, F4& a, F4& b, F4& c, F4& d) {
        __m128 r0 = _mm_load_ps(rows[0]), r1 = _mm_load_ps(rows[1]), r2 = _mm_load_ps(rows[2]), r3 = _mm_load_ps(rows[3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        a = r0;
        b = r1;
        c = r2;
        d = r3;
    }
    static void storeTransposed(F4 a, F4 b, F4 c, F4 d, float* const* rows) {
        _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
        const __m128 out[4] = {a.v, b.v, c.v, d.v};
        for (int l = 0; l < width; ++l) {
            if (rows[l] != nullptr) {
                _mm_store_ps(rows[l], out[l]);
            }
        }
    }
    // Purely bitwise, so each mask lane must be all ones or all zeros; a partly set lane would mix
    // the bits of a and b.
    static F4 select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)); }
    // Looks at sign bits alone, which is enough for a mask lane.
    bool anyLane() const { return _mm_movemask_ps(v) != 0; }
    float minLane() const {
        alignas(16) float lanes[4];
        store(lanes);
        return std::min({lanes[0], lanes[1], lanes[2], lanes[3]});
    }

    friend F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
    friend F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
    friend F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
    // Flips the sign bit, so zero becomes negative zero, which subtracting from zero would not
    // give.
    friend F4 operator-(F4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
    friend F4 operator>=(F4 a, F4 b) { return _mm_cmpge_ps(a.v, b.v); }
    friend F4 operator&(F4 a, F4 b) { return _mm_and_ps(a.v, b.v); }
    friend F4 operator|(F4 a, F4 b) { return _mm_or_ps(a.v, b.v); }
    friend F4 operator~(F4 a) { return _mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1))); }
    friend F4 max(F4 a, F4 b) { return _mm_max_ps(a.v, b.v); }
    friend F4 min(F4 a, F4 b) { return _mm_min_ps(a.v, b.v); }
};

const ktBatchKernels kernels{ktLanes::warmStart<F4>, ktLanes::solveVelocity<F4>, ktLanes::solvePosition<F4>, "sse2"};

}  // namespace

const ktBatchKernels& sse2BatchKernels() { return kernels; }
