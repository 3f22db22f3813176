// Compiled with AVX2 enabled (and contraction off); only called where the processor has AVX2. Nothing
// here may instantiate a shared inline function (a standard algorithm, say): the linker could keep
// this file's AVX2 copy for every caller.
#include <immintrin.h>

#include "kinetra/dynamics/solver/ktBatchKernelTemplate.h"
#include "kinetra/dynamics/solver/ktBatchKernels.h"

namespace {

// Eight lanes: a whole batch at once.
struct F8 {
    static constexpr int width = 8;
    __m256 v;

    F8() = default;
    F8(__m256 x) : v(x) {}
    explicit F8(float x) : v(_mm256_set1_ps(x)) {}
    static F8 load(const float* p) { return _mm256_load_ps(p); }
    static F8 loadMask(const uint32_t* p) {
        return _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
    }
    void store(float* p) const { _mm256_store_ps(p, v); }
    // Eight rows of four aligned floats to one vector per column, and back; a null row is not written.
    // Rows l and l + 4 share a register, one in each half, so the transpose is the four-wide one
    // done in both halves at once.
    static void loadTransposed(const float* const* rows, F8& a, F8& b, F8& c, F8& d) {
        __m256 r[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(rows[k])), _mm_load_ps(rows[k + 4]), 1);
        }
        transpose(r[0], r[1], r[2], r[3]);
        a = r[0];
        b = r[1];
        c = r[2];
        d = r[3];
    }
    static void storeTransposed(F8 a, F8 b, F8 c, F8 d, float* const* rows) {
        transpose(a.v, b.v, c.v, d.v);
        const __m256 out[4] = {a.v, b.v, c.v, d.v};
        for (int k = 0; k < 4; ++k) {
            if (rows[k] != nullptr) {
                _mm_store_ps(rows[k], _mm256_castps256_ps128(out[k]));
            }
            if (rows[k + 4] != nullptr) {
                _mm_store_ps(rows[k + 4], _mm256_extractf128_ps(out[k], 1));
            }
        }
    }
    // The 4 x 4 transpose within each half.
    static void transpose(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
        const __m256 t1 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
        r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
    static F8 select(F8 mask, F8 a, F8 b) { return _mm256_blendv_ps(b.v, a.v, mask.v); }
    bool anyLane() const { return _mm256_movemask_ps(v) != 0; }
    float minLane() const {
        __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        m = _mm_min_ps(m, _mm_movehl_ps(m, m));
        m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
        return _mm_cvtss_f32(m);
    }

    friend F8 operator+(F8 a, F8 b) { return _mm256_add_ps(a.v, b.v); }
    friend F8 operator-(F8 a, F8 b) { return _mm256_sub_ps(a.v, b.v); }
    friend F8 operator*(F8 a, F8 b) { return _mm256_mul_ps(a.v, b.v); }
    friend F8 operator-(F8 a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }
    friend F8 operator>=(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ); }
    friend F8 operator&(F8 a, F8 b) { return _mm256_and_ps(a.v, b.v); }
    friend F8 operator|(F8 a, F8 b) { return _mm256_or_ps(a.v, b.v); }
    friend F8 operator~(F8 a) { return _mm256_xor_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
    friend F8 max(F8 a, F8 b) { return _mm256_max_ps(a.v, b.v); }
    friend F8 min(F8 a, F8 b) { return _mm256_min_ps(a.v, b.v); }
};

const ktBatchKernels kernels{ktLanes::warmStart<F8>, ktLanes::solveVelocity<F8>, ktLanes::solvePosition<F8>, "avx2"};

}  // namespace

const ktBatchKernels& avx2BatchKernels() { return kernels; }
