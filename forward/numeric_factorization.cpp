// Numeric factorisation of the block solver: the permuted matrix, added into the factor's
// storage, becomes L in place (A = L L^T; for the complex system the transpose, never the
// conjugate).
//
// Left-looking by supernodes. Supernode J first receives the updates of every earlier
// supernode K whose rows reach into it: K waits in J's link list with its active length,
// and its update goes straight into J's columns when K's active rows are J's rows or
// consecutive rows of J, through the update buffer when they are scattered, and through a
// plain scatter when K has one column. Then J's columns are factored cache block by cache
// block: each column takes the updates of the earlier columns of its block, its pivot is
// tested and its square root taken in double, the entries below are scaled in double, and
// the block updates the rest of J. The dense work is the trapezoid update of
// factor_kernels.h. On several threads the supernode tree is factored side by side: each
// of many subtrees that do not meet goes in order on one thread, and each supernode above
// them starts once its children are done; large updates are split among the threads as
// tasks. Every list of waiting supernodes is put in the order of the one-thread loop
// before its supernode starts, so the factor is the same for any number of threads.
//
// A pivot d counts as too small when d <= min(D 1e-15, 1e-12), D the largest pivot of the
// block so far (starting at 1), and also when it is not a number. The factorisation then
// stops after that block; the entry shows a message and returns the code.
#include "core/blkfct_solver.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "forward/factor_kernels.h"

#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

// One update waiting for the current supernode J: from supernode K (first column FK, WK
// columns), with its KL active rows from lindx position KP, U of them columns of J.
struct Pending_Update {
    enum Kind { Direct, Buffered, Single };
    int64_t FK, WK, KL, KP, U;
    Kind kind;
};

// Scratch of one thread for its share of J's updates, kept for the whole factorisation:
// allocating it per share made the threads queue on page faults. The buffer is all zero
// between uses.
struct Update_Scratch {
    std::vector<const float*> src_r, src_i;
    std::vector<float*> tgt_r, tgt_i;
    std::vector<float> buf_r, buf_i;
    std::vector<int64_t> relative;
};

// The scaling of a factored column: x / sqrt(d) as x times (a + b i) in double.
struct Column_Scale {
    double a = 1, b = 0;
};

struct Tree_Run;

// Work arrays of one thread that runs supernodes (zero-filled when allocated). The link
// lists, the active lengths and the update scratch belong to the whole factorisation; the
// rest is the thread's own.
struct Factor_Work {
    std::vector<Pending_Update> updates;
    std::vector<Update_Scratch>* scratch = nullptr; // one per thread
    std::vector<Column_Scale> scales;    // of the cache block being factored
    int64_t* link = nullptr;     // nsuper + 2
    int64_t* length = nullptr;   // nsuper + 2
    int64_t* row_map = nullptr;  // neqns + 2
    const float** src_r = nullptr; // widest supernode
    const float** src_i = nullptr;
    float** tgt_r = nullptr;
    float** tgt_i = nullptr;
    // While supernodes sub_first .. sub_last (a subtree, or one supernode above the
    // subtrees) are factored beside others: the run whose lists take the moves out of them,
    // the supernode being factored and the count of moves made so far.
    Tree_Run* tree = nullptr;
    int64_t sub_first = 0, sub_last = 0, current = 0, moves = 0;

    bool Allocate(const Blkfct_Solver& f, bool complex_values)
    {
        int64_t widest = 1;
        for (int64_t s = 1; s <= f.nsuper; ++s)
            widest = std::max(widest, f.super_first[s] - f.super_first[s - 1]);
        row_map = Allocate_Array<int64_t>(static_cast<size_t>(f.neqns_ll + 2));
        src_r = Allocate_Array<const float*>(static_cast<size_t>(widest));
        tgt_r = Allocate_Array<float*>(static_cast<size_t>(widest));
        bool ok = row_map && src_r && tgt_r;
        if (complex_values) {
            src_i = Allocate_Array<const float*>(static_cast<size_t>(widest));
            tgt_i = Allocate_Array<float*>(static_cast<size_t>(widest));
            ok = ok && src_i && tgt_i;
        }
        // Written here: the threads' first writes into them queued on the page-table locks.
        Touch_Pages(row_map, size_t(f.neqns_ll + 2) * sizeof(int64_t));
        return ok;
    }
    void Release()
    {
        Release_Array(row_map);
        Release_Array(src_r);
        Release_Array(src_i);
        Release_Array(tgt_r);
        Release_Array(tgt_i);
    }
};

// The work of one factorisation: the shared link lists and lengths, and one Factor_Work
// per thread (the calling thread's first; the others only when subtrees run side by side).
struct Factor_Team {
    std::vector<Update_Scratch> scratch;
    int64_t* link = nullptr;
    int64_t* length = nullptr;
    std::vector<Factor_Work> members;

    bool Allocate(const Blkfct_Solver& f, bool complex_values)
    {
        scratch.resize(size_t(std::max(1, omp_get_max_threads())));
        link = Allocate_Array<int64_t>(static_cast<size_t>(f.nsuper + 2));
        length = Allocate_Array<int64_t>(static_cast<size_t>(f.nsuper + 2));
        members.resize(1);
        Touch_Pages(link, size_t(f.nsuper + 2) * sizeof(int64_t));
        Touch_Pages(length, size_t(f.nsuper + 2) * sizeof(int64_t));
        return link && length && Join(members[0], f, complex_values);
    }
    // Work for every thread of the team; false (and the calling thread's alone) when the
    // memory is not there.
    bool Allocate_Members(const Blkfct_Solver& f, bool complex_values)
    {
        members.resize(scratch.size());
        for (size_t t = 1; t < members.size(); ++t) {
            if (!Join(members[t], f, complex_values)) {
                for (size_t u = 1; u <= t; ++u) members[u].Release();
                members.resize(1);
                return false;
            }
        }
        return true;
    }
    void Release()
    {
        Release_Array(link);
        Release_Array(length);
        for (Factor_Work& m : members) m.Release();
    }

private:
    bool Join(Factor_Work& m, const Blkfct_Solver& f, bool complex_values)
    {
        m.scratch = &scratch;
        m.link = link;
        m.length = length;
        return m.Allocate(f, complex_values);
    }
};

// The subtrees of the supernode tree that run side by side are cut until each costs at most
// the whole's cost over this many times the thread count.
constexpr double Subtree_Shares = 4.0;

// Where a failed factorisation stopped, for its message.
struct Factor_Stop {
    int64_t supernode = 0, column = 0, needed = 0;
    char line[256] = ""; // the progress strip's error text
};

void progress(const char* format, const char* text, double value, float fraction)
{
    char line[1024];
    std::snprintf(line, sizeof line, format, text, value);
    Update_Progress(line, fraction);
}

void progress_error(const char* line_text) { Update_Progress(line_text, 0.0f); }

double wall_seconds() { return static_cast<double>(Tick_Count()) / 1000.0; }

// 1-based accessors of the factor's index arrays.
struct Structure {
    const Blkfct_Solver& f;
    int64_t LZ(int64_t q) const { return f.lnz_start[q - 1]; }
    int64_t LX(int64_t p) const { return f.lindx[p - 1]; }
    int64_t LS(int64_t s) const { return f.lindx_start[s - 1]; }
    int64_t SF(int64_t s) const { return f.super_first[s - 1]; }
    int64_t CS(int64_t q) const { return f.col_super[q - 1]; }
    int64_t BC(int64_t q) const { return f.block_cols[q - 1]; }
};

// The value arrays of the factor (real and imaginary parts).
template <bool Complex>
struct Parts {
    float* lnz;
    float* lnz_i;
};

template <bool Complex>
void update(const Factor_Kernel_Table& kt, Factor_Work& w, int64_t nsrc, int64_t nt, int64_t rows)
{
    if constexpr (Complex)
        Trapezoid_Update_Cmplx(kt, nsrc, w.src_r, w.src_i, nt, w.tgt_r, w.tgt_i, rows);
    else
        Trapezoid_Update_Real(kt, nsrc, w.src_r, nt, w.tgt_r, rows);
}

// Target column c of the trapezoid starts `first` (0-based) values into lnz; row c is its
// diagonal.
template <bool Complex>
void set_target(Factor_Work& w, const Parts<Complex>& v, int64_t c, int64_t first)
{
    w.tgt_r[c] = v.lnz + first - c;
    if constexpr (Complex) w.tgt_i[c] = v.lnz_i + first - c;
}

template <bool Complex>
void set_source(Factor_Work& w, const Parts<Complex>& v, int64_t k, int64_t first)
{
    w.src_r[k] = v.lnz + first;
    if constexpr (Complex) w.src_i[k] = v.lnz_i + first;
}

// Pivot of one column at `diag`: its square root becomes the new diagonal. Returns false for
// a too-small pivot (the column is then scaled as if its pivot were 1e128).
template <bool Complex>
bool pivot_column(const Parts<Complex>& v, int64_t diag, double& largest, Column_Scale& scale)
{
    if constexpr (!Complex) {
        double d = v.lnz[diag];
        largest = std::max(largest, d);
        bool ok = true;
        if (!(d > std::min(largest * 1e-15, 1e-12))) {
            d = 1e128;
            ok = false;
        }
        const double root = std::sqrt(d);
        v.lnz[diag] = static_cast<float>(root);
        scale.a = 1.0 / root;
        return ok;
    } else {
        double re = v.lnz[diag];
        const double im = v.lnz_i[diag];
        const double modulus = std::sqrt(re * re + im * im);
        largest = std::max(largest, modulus);
        bool ok = true;
        if (!(modulus > std::min(largest * 1e-15, 1e-12))) {
            re = 1e128;
            ok = false;
        }
        // atan2 keeps the principal root for a pivot with a negative real part, where the
        // arctangent of the quotient would give the root of the pivot's negative.
        const double u = std::sqrt(modulus), angle = 0.5 * std::atan2(im, re);
        const double sr = u * std::cos(angle), si = u * std::sin(angle);
        v.lnz[diag] = static_cast<float>(sr);
        v.lnz_i[diag] = static_cast<float>(si);
        const double m = sr * sr + si * si;
        scale.a = sr / m;
        scale.b = -si / m;
        return ok;
    }
}

// Scales rows t0 .. t1-1 of the column whose diagonal is at `diag` (row 0).
template <bool Complex>
void scale_rows(const Parts<Complex>& v, int64_t diag, const Column_Scale& scale, int64_t t0, int64_t t1)
{
    if constexpr (!Complex) {
        float* x = v.lnz + diag;
        for (int64_t t = t0; t < t1; ++t) x[t] = static_cast<float>(static_cast<double>(x[t]) * scale.a);
    } else {
        float* xr = v.lnz + diag;
        float* xi = v.lnz_i + diag;
        for (int64_t t = t0; t < t1; ++t) {
            const double r = xr[t], i = xi[t];
            xr[t] = static_cast<float>(r * scale.a - i * scale.b);
            xi[t] = static_cast<float>(i * scale.a + r * scale.b);
        }
    }
}

// Rows t0 .. t1-1 (row 0 the diagonal) of column i of the cache block whose first column is
// `col`: the updates of the block's columns 0 .. i-1, through the caller's pointer arrays.
template <bool Complex>
void block_column_update(const Structure& st, const Parts<Complex>& v, const Factor_Kernel_Table& kt, int64_t col,
                         int64_t i, int64_t t0, int64_t t1, const float** src_r, const float** src_i)
{
    if (i == 0 || t1 <= t0) return;
    for (int64_t k = 0; k < i; ++k) {
        src_r[k] = v.lnz + st.LZ(col + k) - 1 + (i - k);
        if constexpr (Complex) src_i[k] = v.lnz_i + st.LZ(col + k) - 1 + (i - k);
    }
    float* tgt_r = v.lnz + st.LZ(col + i) - 1;
    if constexpr (Complex) {
        float* tgt_i = v.lnz_i + st.LZ(col + i) - 1;
        kt.tile_cmplx(i, src_r, src_i, &tgt_r, &tgt_i, 0, 1, t0, t1);
    } else {
        kt.tile_real(i, src_r, &tgt_r, 0, 1, t0, t1);
    }
}

// Factors the cache block of B columns from `col`, whose first column holds h rows (its
// diagonal first). Column i takes the updates of the block's earlier columns, in order, and
// is scaled by its pivot. The rows inside the block go first, column by column, on the
// calling thread, which gives every pivot; the rows below the block then depend only on
// those pivots and on their own earlier columns, so they are cut into runs that go through
// all B columns side by side. Every value gets the sums and scalings of the column-by-column
// order, so the factor is the same for any split. Returns 0, or 1 + the last column whose
// pivot is too small (its block is still finished, with that pivot taken as 1e128).
template <bool Complex>
int64_t factor_cache_block(const Structure& st, const Parts<Complex>& v, const Factor_Kernel_Table& kt,
                           Factor_Work& w, int64_t col, int64_t B, int64_t h, double& largest)
{
    std::vector<Column_Scale>& scales = w.scales;
    scales.resize(size_t(B));
    int64_t error_column = 0;
    for (int64_t i = 0; i < B; ++i) {
        const int64_t diag = st.LZ(col + i) - 1;
        block_column_update<Complex>(st, v, kt, col, i, 0, B - i, w.src_r, w.src_i);
        if (!pivot_column<Complex>(v, diag, largest, scales[size_t(i)])) error_column = i + 1;
        scale_rows<Complex>(v, diag, scales[size_t(i)], 1, B - i);
    }
    const int64_t below = h - B; // rows of the first column after the block's own
    if (below <= 0) return error_column;
    const double work = double(below) * double(B) * double(B) * 0.5;
    Split_Factor_Work(below, work, [&](int64_t begin, int64_t end) {
        // Each run needs pointer arrays of its own: the runs are at different columns.
        std::vector<const float*> own(2 * size_t(B) + 2);
        for (int64_t i = 0; i < B; ++i) {
            // Row B + r of the block is row B + r - i of column i.
            const int64_t t0 = B + begin - i, t1 = B + end - i;
            block_column_update<Complex>(st, v, kt, col, i, t0, t1, own.data(), own.data() + B + 1);
            scale_rows<Complex>(v, st.LZ(col + i) - 1, scales[size_t(i)], t0, t1);
        }
    });
    return error_column;
}

// Single-column update: K has one column with values x on rows r (its active part); its
// columns k_lo .. k_hi-1 (of the U that are columns of J) are updated.
template <bool Complex>
void single_column_update(const Structure& st, const Parts<Complex>& v, const Factor_Work& w, int64_t FK, int64_t KP,
                          int64_t KL, int64_t k_lo, int64_t k_hi)
{
    const int64_t x0 = st.LZ(FK + 1) - 1 - KL;
    for (int64_t k = k_lo; k < k_hi; ++k) {
        const int64_t rk = st.LX(KP + k);
        const int64_t last = st.LZ(rk + 1) - 2; // 0-based position of column rk's last value
        const float ar = v.lnz[x0 + k];
        if constexpr (!Complex) {
            for (int64_t i = k; i < KL; ++i) {
                float& y = v.lnz[last - w.row_map[st.LX(KP + i)]];
                y = y - ar * v.lnz[x0 + i];
            }
        } else {
            const float ai = v.lnz_i[x0 + k];
            for (int64_t i = k; i < KL; ++i) {
                const int64_t at = last - w.row_map[st.LX(KP + i)];
                const float xr = v.lnz[x0 + i], xi = v.lnz_i[x0 + i];
                float yr = v.lnz[at], yi = v.lnz_i[at];
                yr = yr - ar * xr;
                yr = yr + ai * xi;
                yi = yi - ai * xr;
                yi = yi - ar * xi;
                v.lnz[at] = yr;
                v.lnz_i[at] = yi;
            }
        }
    }
}

// Column (0-based in J) that column c of an update targets: K's active row c in J's row
// map.
inline int64_t target_column(const Structure& st, const Factor_Work& w, const Pending_Update& u, int64_t N, int64_t c)
{
    return N - 1 - w.row_map[st.LX(u.KP + c)];
}

// The updates of J that fall on J's columns ca .. cb-1, each in list order, on the calling
// thread. Scattered updates go through this thread's own buffer.
template <bool Complex>
void updates_of_columns(const Structure& st, const Parts<Complex>& v, Factor_Work& w,
                        const Factor_Kernel_Table& kt, int64_t F, int64_t N, int64_t ca, int64_t cb)
{
    Update_Scratch& scratch = (*w.scratch)[size_t(omp_get_thread_num()) % w.scratch->size()];
    auto& [src_r, src_i, tgt_r, tgt_i, buf_r, buf_i, relative] = scratch;
    for (const Pending_Update& u : w.updates) {
        // K's active rows increase, and so do their columns in J.
        int64_t c_lo = 0;
        while (c_lo < u.U && target_column(st, w, u, N, c_lo) < ca) ++c_lo;
        int64_t c_hi = c_lo;
        while (c_hi < u.U && target_column(st, w, u, N, c_hi) < cb) ++c_hi;
        if (c_lo == c_hi) continue;
        if (u.kind == Pending_Update::Single) {
            single_column_update<Complex>(st, v, w, u.FK, u.KP, u.KL, c_lo, c_hi);
            continue;
        }
        src_r.resize(size_t(u.WK));
        tgt_r.resize(size_t(u.U));
        if constexpr (Complex) {
            src_i.resize(size_t(u.WK));
            tgt_i.resize(size_t(u.U));
        }
        for (int64_t k = 0; k < u.WK; ++k) {
            const int64_t first = st.LZ(u.FK + k + 1) - 1 - u.KL;
            src_r[size_t(k)] = v.lnz + first;
            if constexpr (Complex) src_i[size_t(k)] = v.lnz_i + first;
        }
        if (u.kind == Pending_Update::Direct) {
            for (int64_t c = c_lo; c < c_hi; ++c) {
                const int64_t first = st.LZ(F + target_column(st, w, u, N, c)) - 1;
                tgt_r[size_t(c)] = v.lnz + first - c;
                if constexpr (Complex) tgt_i[size_t(c)] = v.lnz_i + first - c;
            }
        } else {
            // Columns c_lo .. c_hi-1 of the packed trapezoid, rows c .. KL-1 of each.
            const int64_t size = (c_hi - c_lo) * u.KL - (c_hi * (c_hi - 1) - c_lo * (c_lo - 1)) / 2;
            if (int64_t(buf_r.size()) < size) {
                buf_r.resize(size_t(size), 0.0f);
                if constexpr (Complex) buf_i.resize(size_t(size), 0.0f);
            }
            for (int64_t c = c_lo, off = 0; c < c_hi; off += u.KL - c, ++c) {
                tgt_r[size_t(c)] = buf_r.data() + off - c;
                if constexpr (Complex) tgt_i[size_t(c)] = buf_i.data() + off - c;
            }
        }
        if constexpr (Complex)
            Trapezoid_Columns_Cmplx(kt, u.WK, src_r.data(), src_i.data(), c_lo, c_hi, tgt_r.data(), tgt_i.data(),
                                    u.KL);
        else
            Trapezoid_Columns_Real(kt, u.WK, src_r.data(), c_lo, c_hi, tgt_r.data(), u.KL);
        if (u.kind != Pending_Update::Buffered) continue;
        relative.resize(size_t(u.KL));
        for (int64_t k = c_lo; k < u.KL; ++k) relative[size_t(k)] = w.row_map[st.LX(u.KP + k)];
        for (int64_t icol = c_lo; icol < c_hi; ++icol) {
            const int64_t t = st.LZ(F + N - relative[size_t(icol)]) - 2;
            float* br = tgt_r[size_t(icol)];
            for (int64_t ir = icol; ir < u.KL; ++ir) {
                const int64_t at = t - relative[size_t(ir)];
                v.lnz[at] += br[ir];
                br[ir] = 0.0f;
                if constexpr (Complex) {
                    float* bi = tgt_i[size_t(icol)];
                    v.lnz_i[at] += bi[ir];
                    bi[ir] = 0.0f;
                }
            }
        }
    }
}

// All updates of J: on the calling thread when they are small, else in pieces of J's
// columns of about equal work (column c of J holds N - c rows).
template <bool Complex>
void apply_updates(const Structure& st, const Parts<Complex>& v, Factor_Work& w, const Factor_Kernel_Table& kt,
                   int64_t F, int64_t W, int64_t N, double work)
{
    if (w.updates.empty()) return;
    const int64_t most = std::max<int64_t>(1, W / 8);
    int64_t pieces = 1;
    if (Factor_Work_Is_Split(work))
        pieces = std::clamp<int64_t>(int64_t(work / Factor_Task_Flops), 1,
                                     std::min<int64_t>(most, 8 * int64_t(Factor_Team_Threads())));
    if (pieces < 2) {
        updates_of_columns<Complex>(st, v, w, kt, F, N, 0, W);
        return;
    }
    std::vector<int64_t> bounds(size_t(pieces + 1), W);
    bounds[0] = 0;
    const double total = double(W) * (double(N) - 0.5 * double(W - 1));
    double sum = 0;
    int64_t p = 1;
    for (int64_t c = 0; c < W && p < pieces; ++c) {
        sum += double(N - c);
        if (sum >= total * double(p) / double(pieces)) bounds[size_t(p++)] = c + 1;
    }
    Split_Factor_Work(pieces, work, [&](int64_t first, int64_t end) {
        for (int64_t q = first; q < end; ++q)
            updates_of_columns<Complex>(st, v, w, kt, F, N, bounds[size_t(q)], bounds[size_t(q + 1)]);
    });
}

// The progress of the supernode loop: how often it reports, and the clock of the complex
// system, which also reports after 2.5 s without one. Only the calling thread reports.
template <bool Complex>
struct Loop_Progress {
    const char* text;
    int64_t nsuper, mask = 0, tail = 0;
    bool timed = false;
    double clock_start = 0;
    int32_t alternate = 0;
    int64_t reported = 0;

    Loop_Progress(const char* text_, int64_t neqns, int64_t nsuper_) : text(text_), nsuper(nsuper_)
    {
        if constexpr (!Complex) {
            mask = neqns <= 600000 ? 1023 : (neqns <= 1200000 ? 511 : 255);
            tail = (mask + 1) / 32;
        } else {
            mask = nsuper <= 30000 ? 511 : (nsuper <= 60000 ? 255 : 127);
            tail = nsuper > 60000 ? 4 : (mask + 1) / 32;
        }
        timed = Complex && nsuper > 40000;
        clock_start = wall_seconds();
    }
    double elapsed() const { return timed ? wall_seconds() - clock_start : 0.0; }
    double percent(int64_t J) const { return double(J) * 100.0 / double(nsuper); }
    float fraction(int64_t J) const { return static_cast<float>(double(J) / double(nsuper)); }
    // Before supernode J.
    void Start(int64_t J)
    {
        if constexpr (!Complex) {
            if ((J & mask) == 0 || nsuper - J < tail) progress("%s %.2f %%", text, percent(J), fraction(J));
        } else {
            if ((J & mask) == 0 || elapsed() > 2.5 || nsuper - J < 32) {
                progress("%s %.3f %%  cmplx", text, percent(J), fraction(J));
                if (timed) clock_start = wall_seconds();
            }
        }
    }
    // At the top of every pass of J's update loop.
    void Waiting(int64_t J)
    {
        if (timed && elapsed() > 2.5) {
            progress(alternate++ % 2 == 0 ? "%s %.2f  cmplx" : "%s %.2f %%  cmplx", text, percent(J), fraction(J));
            clock_start = wall_seconds();
        }
    }
    // While the tree is factored side by side: `done` supernodes are finished.
    void Done(int64_t done)
    {
        if (done / (mask + 1) != reported / (mask + 1) || elapsed() > 2.5) {
            if constexpr (!Complex) {
                progress("%s %.2f %%", text, percent(done), fraction(done));
            } else {
                progress("%s %.3f %%  cmplx", text, percent(done), fraction(done));
                if (timed) clock_start = wall_seconds();
            }
        }
        reported = done;
    }
    // After J's updates.
    void Updated(int64_t J)
    {
        if (J == nsuper || (nsuper > 100000 && nsuper - J < tail)) progress("%s %.1f %%", text, percent(J), fraction(J));
    }
};

// A move of supernode K to the list of a supernode above the subtrees, with the time the
// one-thread loop makes it: while factoring supernode `when`, as its `order`-th move.
struct Timed_Relink {
    int64_t K, when, order;
};

// The supernodes above the subtrees, while the tree is factored side by side: each one's
// moves into its list, the children it still waits for, and the first failure.
struct Tree_Run {
    std::vector<int64_t> parent;    // per supernode; 0 for a root
    std::vector<int32_t> top_index; // per supernode: its index above the subtrees, or -1
    std::vector<std::vector<Timed_Relink>> incoming;
    std::vector<std::mutex> locks;
    std::unique_ptr<std::atomic<int32_t>[]> waiting;
    std::atomic<int64_t> earliest_error{0}, done{0};
    std::mutex error_lock;
    int32_t error_result = 0;
    Factor_Stop error_stop;

    // Keeps the failure of the earliest supernode.
    void Failed(int64_t J, int32_t result, const Factor_Stop& stop)
    {
        std::lock_guard<std::mutex> hold(error_lock);
        if (error_result != 0 && error_stop.supernode < J) return;
        error_result = result;
        error_stop = stop;
        int64_t seen = earliest_error.load();
        while (J < seen && !earliest_error.compare_exchange_weak(seen, J)) {
        }
    }
};

// K joins, at the head, the link list of `owner`. While the tree is factored side by side,
// a list above the supernodes being factored takes K with the time of the move instead,
// under the list's lock; it is put in the one-thread order before its supernode starts.
inline void relink(Factor_Work& w, int64_t K, int64_t owner)
{
    const int64_t order = w.moves++;
    if (w.tree && (owner < w.sub_first || owner > w.sub_last)) {
        Tree_Run& tree = *w.tree;
        const size_t i = size_t(tree.top_index[size_t(owner)]);
        std::lock_guard<std::mutex> hold(tree.locks[i]);
        tree.incoming[i].push_back(Timed_Relink{K, w.current, order});
        return;
    }
    w.link[K] = w.link[owner];
    w.link[owner] = K;
}

// Supernode J: the updates of the earlier supernodes waiting for it, then its columns block
// by block; J then waits for the supernode that owns its next row. Returns 0 or the error
// code, with the error's text in stop.line. `report` is null on the threads that do not
// report.
template <bool Complex>
int32_t factor_supernode(const Structure& st, const Parts<Complex>& v, const Factor_Kernel_Table& kt, Factor_Work& w,
                         int64_t J, Loop_Progress<Complex>* report, Factor_Stop& stop)
{
    const Blkfct_Solver& f = st.f;
    const int64_t F = st.SF(J), W = st.SF(J + 1) - F, LC = F + W - 1;
    const int64_t N = st.LZ(F + 1) - st.LZ(F), P = st.LS(J);
    for (int64_t k = 0; k < N; ++k) w.row_map[st.LX(P + k)] = N - 1 - k;
    w.current = J;

    // The updates waiting for J, in list order; each earlier supernode moves on to the
    // list of the supernode that owns its next row.
    w.updates.clear();
    double update_work = 0;
    int32_t result = 0;
    int64_t K = w.link[J];
    while (true) {
        if (report) report->Waiting(J);
        if (K == 0) break;
        const int64_t next_k = w.link[K];
        Pending_Update u;
        u.FK = st.SF(K);
        u.WK = st.SF(K + 1) - u.FK;
        u.KL = w.length[K];
        u.KP = st.LS(K + 1) - u.KL;
        int64_t next_row = 0;
        if (u.KL == N) {
            u.U = W;
            u.kind = Pending_Update::Direct;
            if (u.KL > W) next_row = st.LX(P + W);
        } else {
            u.U = 0;
            while (u.U < u.KL && st.LX(u.KP + u.U) <= LC) ++u.U;
            if (u.KL > u.U) next_row = st.LX(u.KP + u.U);
            const int64_t R1 = st.LX(u.KP), R2 = st.LX(u.KP + u.KL - 1);
            if (u.WK == 1) {
                u.kind = Pending_Update::Single;
            } else if (w.row_map[R1] - w.row_map[R2] < u.KL) {
                u.kind = Pending_Update::Direct;
            } else {
                const int64_t S = u.KL * u.U - u.U * (u.U - 1) / 2;
                if (S > f.temp_size) {
                    std::snprintf(stop.line, sizeof stop.line, "Error %d %lld %lld %lld", -2,
                                  static_cast<long long>(J), static_cast<long long>(S),
                                  static_cast<long long>(f.temp_size));
                    stop.supernode = J;
                    stop.column = F;
                    stop.needed = S;
                    result = -2;
                    break;
                }
                u.kind = Pending_Update::Buffered;
            }
        }
        w.updates.push_back(u);
        update_work += double(u.WK) * double(u.U) * (double(u.KL) - 0.5 * double(u.U));
        if (u.KL > u.U) {
            w.length[K] = u.KL - u.U;
            relink(w, K, st.CS(next_row));
        } else {
            w.length[K] = 0;
        }
        K = next_k;
    }
    // The updates are split by J's columns: every column takes all its updates, in list
    // order, from one thread, so its sums are the same for any split.
    apply_updates<Complex>(st, v, w, kt, F, W, N, update_work);
    if (result != 0) return result;

    if (report) report->Updated(J);

    // Factor J block by block.
    int64_t h = N, error_column = 0;
    for (int64_t col = F, entry = F; col <= LC && error_column == 0; ++entry) {
        const int64_t B = st.BC(entry);
        double largest = 1.0;
        error_column = factor_cache_block<Complex>(st, v, kt, w, col, B, h, largest);
        if (error_column != 0) {
            stop.supernode = J;
            stop.column = col + error_column - 1;
            stop.needed = 0;
        }
        h -= B;
        if (error_column != 0) break;
        if (col + B <= LC) {
            for (int64_t k = 0; k < B; ++k) set_source<Complex>(w, v, k, st.LZ(col + k) - 1 + (B - k));
            const int64_t rest = LC - (col + B) + 1;
            for (int64_t c = 0; c < rest; ++c) set_target<Complex>(w, v, c, st.LZ(col + B + c) - 1);
            update<Complex>(kt, w, B, rest, h);
        }
        col += B;
    }
    if (error_column != 0) {
        if constexpr (!Complex) {
            std::snprintf(stop.line, sizeof stop.line, "Error %d %lld %lld %lld", static_cast<int32_t>(error_column),
                          static_cast<long long>(J), static_cast<long long>(N), static_cast<long long>(W));
            return static_cast<int32_t>(error_column);
        } else {
            std::snprintf(stop.line, sizeof stop.line, "Error %d %lld", -1, static_cast<long long>(J));
            return -1;
        }
    }
    if (W < N) {
        w.length[J] = N - W;
        relink(w, J, st.CS(st.LX(P + W)));
    } else {
        w.length[J] = 0;
    }
    return 0;
}

// A subtree of the supernode tree, factored by one thread beside the others: supernodes
// first .. last (the tree is numbered in postorder, so a subtree is one run).
struct Subtree {
    int64_t first = 0, last = 0;
    double cost = 0;
};

// The subtrees that run side by side, and the parent of every supernode. A supernode's
// parent owns the first row below its columns; every supernode that updates J lies in J's
// subtree, and J updates only the supernodes above it, so two disjoint subtrees touch
// disjoint columns and link lists, apart from the lists of the supernodes above them. The
// tree is cut from its roots down, the costliest subtree first, until every subtree costs
// at most a share of the whole, so that the threads take them in turns, costliest first;
// what is left above them is the tree's top, whose separators hold most of the work.
// None when the tree is too small to gain from it or not numbered in postorder.
std::vector<Subtree> Independent_Subtrees(const Structure& st, int threads, std::vector<int64_t>& parent)
{
    const Blkfct_Solver& f = st.f;
    const int64_t nsuper = f.nsuper;
    std::vector<Subtree> none;
    if (threads < 2 || nsuper < 2 * threads) return none;
    parent.assign(size_t(nsuper + 1), 0);
    std::vector<int64_t> first(size_t(nsuper + 1)), count(size_t(nsuper + 1), 1);
    std::vector<double> cost(size_t(nsuper + 1), 0.0);
    for (int64_t J = 1; J <= nsuper; ++J) first[size_t(J)] = J;
    for (int64_t J = 1; J <= nsuper; ++J) {
        const int64_t F = st.SF(J), W = st.SF(J + 1) - F;
        const double N = double(st.LZ(F + 1) - st.LZ(F)), w = double(W);
        // Multiply-adds of the updates its columns send (sum of squared column lengths).
        cost[size_t(J)] += w * N * N - w * w * N + w * w * w / 3.0;
        if (W < st.LZ(F + 1) - st.LZ(F)) {
            const int64_t p = st.CS(st.LX(st.LS(J) + W));
            if (p <= J) return none;
            parent[size_t(J)] = p;
            cost[size_t(p)] += cost[size_t(J)];
            count[size_t(p)] += count[size_t(J)];
            first[size_t(p)] = std::min(first[size_t(p)], first[size_t(J)]);
        }
        if (J - first[size_t(J)] + 1 != count[size_t(J)]) return none; // not in postorder
    }
    std::vector<int64_t> child_start(size_t(nsuper + 2), 0);
    std::vector<int64_t> children(static_cast<size_t>(nsuper));
    for (int64_t J = 1; J <= nsuper; ++J) ++child_start[size_t(parent[size_t(J)])];
    for (int64_t J = 1; J <= nsuper + 1; ++J) child_start[size_t(J)] += child_start[size_t(J - 1)];
    for (int64_t J = nsuper; J >= 1; --J) children[size_t(--child_start[size_t(parent[size_t(J)])])] = J;
    double total = 0;
    auto heavier = [&](int64_t a, int64_t b) { return cost[size_t(a)] < cost[size_t(b)]; };
    std::vector<int64_t> open; // a heap, costliest on top
    for (int64_t c = child_start[0]; c < child_start[1]; ++c) {
        open.push_back(children[size_t(c)]);
        total += cost[size_t(children[size_t(c)])];
    }
    std::make_heap(open.begin(), open.end(), heavier);
    const double share = total / (Subtree_Shares * double(threads));
    while (!open.empty() && cost[size_t(open.front())] > share) {
        std::pop_heap(open.begin(), open.end(), heavier);
        const int64_t J = open.back();
        open.pop_back();
        for (int64_t c = child_start[size_t(J)]; c < child_start[size_t(J) + 1]; ++c) {
            open.push_back(children[size_t(c)]);
            std::push_heap(open.begin(), open.end(), heavier);
        }
    }
    if (open.size() < 2) return none;
    std::sort(open.begin(), open.end());
    std::vector<Subtree> subtrees(open.size());
    for (size_t s = 0; s < open.size(); ++s) {
        subtrees[s].first = first[size_t(open[s])];
        subtrees[s].last = open[s];
        subtrees[s].cost = cost[size_t(open[s])];
    }
    return subtrees;
}

// Marks the supernodes above the subtrees, gives each its place in the run, and counts the
// children (subtree roots or supernodes above the subtrees) each waits for.
void Set_Up_Tree_Run(Tree_Run& tree, const std::vector<Subtree>& subtrees, int64_t nsuper)
{
    tree.top_index.assign(size_t(nsuper + 1), 0);
    for (const Subtree& s : subtrees)
        for (int64_t J = s.first; J <= s.last; ++J) tree.top_index[size_t(J)] = -1;
    int32_t count = 0;
    for (int64_t J = 1; J <= nsuper; ++J)
        if (tree.top_index[size_t(J)] >= 0) tree.top_index[size_t(J)] = count++;
    tree.incoming.resize(size_t(count));
    tree.locks = std::vector<std::mutex>(size_t(count));
    tree.waiting = std::make_unique<std::atomic<int32_t>[]>(size_t(count));
    for (int32_t i = 0; i < count; ++i) tree.waiting[size_t(i)] = 0;
    for (int64_t J = 1; J <= nsuper; ++J) {
        const int64_t p = tree.parent[size_t(J)];
        if (p != 0 && tree.top_index[size_t(p)] >= 0) ++tree.waiting[size_t(tree.top_index[size_t(p)])];
    }
    tree.earliest_error = nsuper + 1;
}

// The tree factored side by side, as tasks: every subtree is one task, factored in order by
// one thread; a supernode above the subtrees becomes a task of its own once its last child
// is factored, and its large updates are split among the threads as before. Its list is
// first put in the order the one-thread loop gives it (the latest move first), so every
// sum is the same for any number of threads. Past the first failure nothing new starts.
template <bool Complex>
struct Tree_Factor {
    const Structure& st;
    const Parts<Complex>& v;
    const Factor_Kernel_Table& kt;
    Factor_Team& team;
    Tree_Run& tree;
    Loop_Progress<Complex>& report;

    Factor_Work& Member() { return team.members[size_t(omp_get_thread_num())]; }
    Loop_Progress<Complex>* Reporter() { return omp_get_thread_num() == 0 ? &report : nullptr; }
    bool Go_On(int64_t J) const { return J < tree.earliest_error.load(std::memory_order_relaxed); }
    // Factors J; false (the failure kept) when it failed.
    bool Factor(Factor_Work& w, int64_t J)
    {
        Factor_Stop stop;
        const int32_t result = factor_supernode<Complex>(st, v, kt, w, J, Reporter(), stop);
        if (result != 0) {
            tree.Failed(J, result, stop);
            return false;
        }
        const int64_t now = ++tree.done;
        if (omp_get_thread_num() == 0) report.Done(now);
        return true;
    }

    // J is factored: its parent starts when it waits for nothing else.
    void Finished(int64_t J)
    {
        const int64_t p = tree.parent[size_t(J)];
        if (p == 0) return;
        const int32_t i = tree.top_index[size_t(p)];
        if (i >= 0 && tree.waiting[size_t(i)].fetch_sub(1, std::memory_order_acq_rel) == 1) Start_Top(p);
    }
    void Start_Top(int64_t T)
    {
#pragma omp task firstprivate(T)
        Run_Top(T);
    }

    void Run_Subtree(const Subtree& s)
    {
        Factor_Work& w = Member();
        w.tree = &tree;
        w.sub_first = s.first;
        w.sub_last = s.last;
        for (int64_t J = s.first; J <= s.last; ++J)
            if (!Go_On(J) || !Factor(w, J)) return;
        Finished(s.last);
    }

    void Run_Top(int64_t T)
    {
        if (!Go_On(T)) return;
        std::vector<Timed_Relink>& in = tree.incoming[size_t(tree.top_index[size_t(T)])];
        std::sort(in.begin(), in.end(), [](const Timed_Relink& a, const Timed_Relink& b) {
            return a.when != b.when ? a.when > b.when : a.order > b.order;
        });
        Factor_Work& w = Member();
        int64_t head = 0;
        for (size_t k = in.size(); k-- > 0;) {
            w.link[in[k].K] = head;
            head = in[k].K;
        }
        w.link[T] = head;
        std::vector<Timed_Relink>().swap(in);
        w.tree = &tree;
        w.sub_first = w.sub_last = T;
        if (Factor(w, T)) Finished(T);
    }
};

// The supernode loop. With subtrees that can run side by side the tree is factored as
// tasks (Tree_Factor); otherwise, and on one thread, the supernodes go in order on the
// calling thread inside one parallel region, and the other threads of the team take the
// pieces of the large updates it hands out as tasks.
template <bool Complex>
int32_t blkfc2_t(const char* text, const Blkfct_Solver& f, const Factor_Kernel_Table& kt, Factor_Team& team,
                 Factor_Stop& stop)
{
    const Structure st{f};
    const Parts<Complex> v{f.lnz, f.lnz_i};
    const int64_t nsuper = f.nsuper;
    if constexpr (!Complex) {
        Trace_Line("blkfc2_ll Numerical_Routines Solving matrics total %lld\n", static_cast<long long>(nsuper));
    } else {
        Trace_Line("blkfc2_cmplx_ll neqns %lld nsuper %lld\n", static_cast<long long>(f.neqns_ll),
                   static_cast<long long>(nsuper));
        if (nsuper < 1) {
            progress("End %s", text, 0, 1.0f);
            return 0;
        }
    }
    Loop_Progress<Complex> report(text, f.neqns_ll, nsuper);
    const int threads = std::max(1, omp_get_max_threads());
    Tree_Run tree;
    std::vector<Subtree> subtrees = Independent_Subtrees(st, threads, tree.parent);
    if (!subtrees.empty() && !team.Allocate_Members(f, Complex)) subtrees.clear();

    int32_t result = 0;
    if (!subtrees.empty()) {
        Set_Up_Tree_Run(tree, subtrees, nsuper);
        std::vector<size_t> by_cost(subtrees.size());
        std::iota(by_cost.begin(), by_cost.end(), size_t(0));
        std::stable_sort(by_cost.begin(), by_cost.end(),
                         [&](size_t a, size_t b) { return subtrees[a].cost > subtrees[b].cost; });
        Tree_Factor<Complex> run{st, v, kt, team, tree, report};
#pragma omp parallel
#pragma omp single
        {
            // The supernodes above the subtrees that wait for no child, taken before any task
            // can finish a child.
            std::vector<int64_t> ready;
            for (int64_t J = 1; J <= nsuper; ++J) {
                const int32_t i = tree.top_index[size_t(J)];
                if (i >= 0 && tree.waiting[size_t(i)] == 0) ready.push_back(J);
            }
            for (size_t i : by_cost) {
                const Subtree* s = &subtrees[i];
#pragma omp task firstprivate(s)
                run.Run_Subtree(*s);
            }
            for (int64_t J : ready) run.Start_Top(J);
        }
        result = tree.error_result;
        if (result != 0) {
            stop = tree.error_stop;
            progress_error(stop.line);
        }
    } else {
#pragma omp parallel if (threads > 1)
#pragma omp master
        {
            Factor_Work& w = team.members[0];
            for (int64_t J = 1; J <= nsuper; ++J) {
                report.Start(J);
                result = factor_supernode<Complex>(st, v, kt, w, J, &report, stop);
                if (result != 0) {
                    progress_error(stop.line);
                    break;
                }
            }
        }
    }
    if constexpr (!Complex)
        Trace_Line("Numerical routines blkfc2_ll End Solving matrics total %lld\n", static_cast<long long>(nsuper));
    progress("End %s", text, 0, Complex ? 1.0f : 0.0f);
    return result;
}

// The message of a failed factorisation; the progress strip's error text is overwritten at
// once, so the user needs a box.
void report_failure(int32_t code, bool complex_values, const Factor_Stop& stop, int64_t temp_size)
{
    char text[600];
    if (code == -3) {
        std::snprintf(text, sizeof text,
                      "Insufficient memory for the work arrays of the capacitence matrix factorization.");
    } else if (code == -2) {
        std::snprintf(text, sizeof text,
                      "Error in capacitence matrix factorization: supernode %lld needs an update buffer of %lld "
                      "values, but only %lld were set aside.",
                      static_cast<long long>(stop.supernode), static_cast<long long>(stop.needed),
                      static_cast<long long>(temp_size));
    } else {
        std::snprintf(text, sizeof text,
                      "Error in capacitence matrix factorization: the pivot of row %lld (supernode %lld) of the %s "
                      "matrix is zero, negative or not a number.\nThe mesh may have a node that is not connected "
                      "to any element, or a cell with a conductivity that is zero or not a number.",
                      static_cast<long long>(stop.column), static_cast<long long>(stop.supernode),
                      complex_values ? "complex" : "real");
    }
    Message_Box(nullptr, text, "Factorization error", Box_Ok | Box_Icon_Exclamation);
}

template <bool Complex>
int32_t run_factorization(Blkfct_Solver& f, const char* text)
{
    Factor_Team team;
    Factor_Stop stop;
    int32_t result = -3;
    if (f.lnz && (!Complex || f.lnz_i) && team.Allocate(f, Complex))
        result = blkfc2_t<Complex>(text, f, Factor_Kernels(f.kernel_level), team, stop);
    team.Release();
    if (result != 0) report_failure(result, Complex, stop, f.temp_size);
    return result;
}

} // namespace

int32_t Blkfct_Solver::Numeric_Factorization(const char* text)
{
    if (cmplx) return Numeric_Factorization_Cmplx(text);
    return run_factorization<false>(*this, text);
}

int32_t Blkfct_Solver::Numeric_Factorization_Cmplx(const char* text) { return run_factorization<true>(*this, text); }
