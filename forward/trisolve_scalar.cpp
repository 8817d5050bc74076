// Scalar triangular solves: the single-right-hand-side solves, and the block solves of any
// width that serve as the vector kernels' references.
#include "forward/trisolve_kernels.h"

#include <cmath>

namespace {

// The fused form rounds once, after the product and the subtraction together, which is what the
// fused vector kernels do per step.
inline float sub_prod(bool fused, float acc, float a, float x) { return fused ? std::fma(-a, x, acc) : acc - a * x; }

struct Cmplx {
    float r, i;
};

// The quotient b / d in the given form; estimates are taken as the exact reciprocal.
Cmplx quotient(Cmplx b, float dr, float di, Cmplx_Quotient form, bool fused)
{
    // m is the squared modulus of d, and b / d is b times the conjugate of d over m. For b = 4 +
    // 2i and d = 1 + i, m = 2: the divisor forms get ar = ai = 0.5 and the numerator forms 6 and
    // -2 times 0.5, both giving 3 - i.
    const float m = fused ? std::fma(dr, dr, di * di) : dr * dr + di * di;
    if (form == Quotient_Division || form == Quotient_Divisor_Estimate) {
        float ar, ai;
        if (form == Quotient_Division) {
            ar = dr / m;
            ai = di / m;
        } else {
            // m / m is 1 for a finite nonzero m, so this is 1 / m written in the template's order
            // of divisions. A zero m gives NaN.
            const float q = (m / m) / m;
            ar = dr * q;
            ai = di * q;
        }
        if (fused) return {std::fma(b.r, ar, b.i * ai), std::fma(b.i, ar, -(b.r * ai))};
        return {b.r * ar + b.i * ai, b.i * ar - b.r * ai};
    }
    // Both numerator forms end here, because an estimate is replaced by the exact reciprocal.
    // Agreement with an estimating kernel is thus close, not bit for bit.
    const float q = (m / m) / m;
    const float nr = fused ? std::fma(b.r, dr, b.i * di) : b.r * dr + b.i * di;
    const float ni = fused ? std::fma(b.i, dr, -(b.r * di)) : b.i * dr - b.r * di;
    return {nr * q, ni * q};
}

} // namespace

// Each column of the block is solved on its own. With L = (2 0; 1 1) and b = (6, 4), the forward
// pass gives 6 / 2 = 3, then 4 - 3 = 1; the back pass keeps 1 and then gives (3 - 1) / 2 = 1.
void trisolve_block_scalar(int64_t w, Real_Arithmetic a, int64_t first, int64_t stop, int64_t n,
                           const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start, const float* lnz,
                           float* block)
{
    for (int64_t j = first; j <= n; ++j) {
        // Indices are 1-based and the diagonal is stored first in its column. With lnz_start = {1,
        // 4, ...}, column 1 has p = 0 and count = 2: the diagonal at 0 and two entries below it at
        // 1 and 2. The array must hold n + 1 starts.
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const float d = lnz[p], s = (d / d) / d;
        float* row = block + (j - 1) * w;
        for (int64_t c = 0; c < w; ++c) row[c] = row[c] * s;
        for (int64_t t = 0; t < count; ++t) {
            // sub_start points at the row of the first entry after the diagonal, so t pairs lindx
            // with lnz[p + 1 + t]. Those rows must lie below j, since they are changed before
            // their own turn comes.
            float* target = block + (lindx[sub_start[j - 1] - 1 + t] - 1) * w;
            for (int64_t c = 0; c < w; ++c) target[c] = sub_prod(a.fused, target[c], lnz[p + 1 + t], row[c]);
        }
    }
    // Descending order matters: the sum for row j reads rows below it, which must already hold
    // final values.
    for (int64_t j = n; j >= stop; --j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const float d = lnz[p];
        float* row = block + (j - 1) * w;
        for (int64_t c = 0; c < w; ++c) {
            float acc = row[c];
            for (int64_t t = 0; t < count; ++t)
                acc = sub_prod(a.fused, acc, lnz[p + 1 + t], block[(lindx[sub_start[j - 1] - 1 + t] - 1) * w + c]);
            // Multiplying by the reciprocal can differ from dividing in the last bit, so the
            // choice has to follow the kernel being compared. The forward pass needs no such
            // choice, as it multiplies in either case.
            row[c] = a.back_estimate ? acc * ((d / d) / d) : acc / d;
        }
    }
}

void trisolve_cmplx_block_scalar(int64_t w, Cmplx_Arithmetic a, int64_t first, int64_t stop, int64_t n,
                                 const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start,
                                 const float* lnz, const float* lnz_i, float* block, float* block_i)
{
    // Fusing of the row updates follows the association, while the quotients have flags of their
    // own; avx2_4 fuses the updates but not the forward quotient.
    const bool fused = a.association == Association_Fused;
    for (int64_t j = first; j <= n; ++j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        float* row_r = block + (j - 1) * w;
        float* row_i = block_i + (j - 1) * w;
        for (int64_t c = 0; c < w; ++c) {
            // The pair is copied in before either part is stored, so the imaginary result is still
            // formed from the old real part.
            const Cmplx y = quotient({row_r[c], row_i[c]}, lnz[p], lnz_i[p], a.forward, a.forward_quotient_fused);
            row_r[c] = y.r;
            row_i[c] = y.i;
        }
        for (int64_t t = 0; t < count; ++t) {
            const float lr = lnz[p + 1 + t], li = lnz_i[p + 1 + t];
            const int64_t r = lindx[sub_start[j - 1] - 1 + t];
            float* tr = block + (r - 1) * w;
            float* ti = block_i + (r - 1) * w;
            for (int64_t c = 0; c < w; ++c) {
                const float yr = row_r[c], yi = row_i[c];
                if (fused) {
                    // The nesting fixes which product is added first and must stay as in the
                    // template's fused branch, or the low bits part from the kernels.
                    tr[c] = std::fma(-lr, yr, std::fma(li, yi, tr[c]));
                    ti[c] = std::fma(-li, yr, std::fma(-lr, yi, ti[c]));
                } else {
                    // Subtracts the complex product l y, whose real part is lr yr - li yi. Nothing
                    // is conjugated, because the factor is used as L times its plain transpose.
                    tr[c] = tr[c] + (yi * li - yr * lr);
                    ti[c] = (ti[c] - lr * yi) - li * yr;
                }
            }
        }
    }
    for (int64_t j = n; j >= stop; --j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        float* row_r = block + (j - 1) * w;
        float* row_i = block_i + (j - 1) * w;
        for (int64_t c = 0; c < w; ++c) {
            float sr = row_r[c], si = row_i[c];
            for (int64_t t = 0; t < count; ++t) {
                const float lr = lnz[p + 1 + t], li = lnz_i[p + 1 + t];
                const int64_t r = lindx[sub_start[j - 1] - 1 + t];
                const float xr = block[(r - 1) * w + c], xi = block_i[(r - 1) * w + c];
                if (fused) {
                    sr = std::fma(li, xi, std::fma(-lr, xr, sr));
                    si = std::fma(-lr, xi, std::fma(-li, xr, si));
                } else {
                    sr = (sr - lr * xr) + li * xi;
                    // The one place where the SSE and AVX associations differ; their forward
                    // updates are the same.
                    si = a.association == Association_Avx ? si - (li * xr + lr * xi) : (si - li * xr) - lr * xi;
                }
            }
            const Cmplx x = quotient({sr, si}, lnz[p], lnz_i[p], a.back, a.back_quotient_fused);
            row_r[c] = x.r;
            row_i[c] = x.i;
        }
    }
}

// Here the forward pass divides by the diagonal directly, unlike the block solve's multiplication
// by a reciprocal, so width 1 can round differently.
void trisolve_1_ll(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,
                   const int64_t* lnz_start, const float* lnz, float* b)
{
    for (int64_t j = first; j <= n; ++j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const float y = b[j - 1] / lnz[p];
        b[j - 1] = y;
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        for (int64_t t = 0; t < count; ++t) b[rows[t] - 1] = b[rows[t] - 1] - y * lnz[p + 1 + t];
    }
    for (int64_t j = n; j >= stop; --j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        const float* l = lnz + p + 1;
        // The row's own value starts the first partial sum and the others start at zero, so adding
        // the four gives the value minus all grouped products.
        float part[4] = {b[j - 1], 0.0f, 0.0f, 0.0f};
        const int64_t grouped = count / 4 * 4;
        for (int64_t t = 0; t < grouped; ++t) part[t % 4] = part[t % 4] - l[t] * b[rows[t] - 1];
        // This order of addition is part of the result's bits. With count = 10, eight products go
        // through the partial sums and the last two are subtracted from the total one by one.
        float value = ((part[1] + part[0]) + part[2]) + part[3];
        for (int64_t t = grouped; t < count; ++t) value = value - l[t] * b[rows[t] - 1];
        b[j - 1] = value / lnz[p];
    }
}

void trisolve_1_cmplx_ll(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,
                         const int64_t* lnz_start, const float* lnz, const float* lnz_i, float* br, float* bi)
{
    for (int64_t j = first; j <= n; ++j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const float dr = lnz[p], di = lnz_i[p];
        const float m = dr * dr + di * di;
        // The numerators and m are formed in single precision; double precision starts with the
        // reciprocal.
        const float nr = br[j - 1] * dr + bi[j - 1] * di, ni = bi[j - 1] * dr - br[j - 1] * di;
        const double q = 1.0 / static_cast<double>(m);
        // The updates below use these unrounded doubles, not the floats just stored in the block,
        // so reading y back from br and bi would change the result.
        const double yr = nr * q, yi = ni * q;
        br[j - 1] = static_cast<float>(yr);
        bi[j - 1] = static_cast<float>(yi);
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        for (int64_t t = 0; t < count; ++t) {
            const double lr = lnz[p + 1 + t], li = lnz_i[p + 1 + t];
            // Zero-based here, whereas r in the block solve stays 1-based and is lowered at each
            // use.
            const int64_t r = rows[t] - 1;
            br[r] = static_cast<float>(br[r] - (lr * yr - li * yi));
            bi[r] = static_cast<float>(bi[r] - (lr * yi + li * yr));
        }
    }
    for (int64_t j = n; j >= stop; --j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        // The sums stay in double over the whole column and are rounded once at the store, but
        // each product pair is evaluated in float before it is subtracted.
        double sr = br[j - 1], si = bi[j - 1];
        for (int64_t t = 0; t < count; ++t) {
            const float lr = lnz[p + 1 + t], li = lnz_i[p + 1 + t];
            const float xr = br[rows[t] - 1], xi = bi[rows[t] - 1];
            sr -= lr * xr - li * xi;
            si -= li * xr + lr * xi;
        }
        const float dr = lnz[p], di = lnz_i[p];
        const double q = 1.0 / static_cast<double>(dr * dr + di * di);
        br[j - 1] = static_cast<float>((sr * dr + si * di) * q);
        bi[j - 1] = static_cast<float>((si * dr - sr * di) * q);
    }
}
