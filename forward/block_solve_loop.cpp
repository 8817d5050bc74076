// The solve phase of the block solver: every used source solved in blocks of right-hand
// sides, one block per thread, and the potential files written pass by pass.
//
// The sources are sorted by their first non-zero row so a block's forward substitution
// starts late and its back substitution stops early. The block width follows the setting,
// the instruction level, the number of sources per thread and the memory; a width is halved
// from 4 straight to 1, since no kernel takes blocks of 2. What is left after the full
// passes goes in blocks of 4, then one by one, with AVX2 kernels in place of AVX-512.
#include "forward/block_solver.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "forward/trisolve_kernels.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Starts from the caller's width index, caps it by level and problem size, then halves the width
// up to three times while one block per thread would need more sources than there are. With 8
// threads, 100 sources and a starting width of 32: 256 > 100 gives 16, 128 > 100 gives 8, and 64
// fits, so the result is 8 with index 1.
int32_t Set_nrhs(int32_t& level, int32_t& threads, int32_t& x, int32_t complex_flag, int32_t& flag, int32_t sources,
                 int64_t order)
{
    threads = omp_get_max_threads();
    // The work area grows with threads x width x order, so index 3 (width 32) halves it against
    // width 64. For 12,000,000 rows and 16 threads the real part falls from about 49 GB to 24.6
    // GB.
    if (order > 10000000 && threads > 8 && x > 3) x = 3;
    flag = 0;
    if (level == 4) {
        flag = 1;
        x = std::max(x, 2);
    } else {
        x = std::min(x, 4);
        if (level < 2) {
            x = std::min(x, 3);
            if (complex_flag && x == 3) x = 2;
        }
    }
    const int32_t widths[6] = {4, 8, 16, 32, 64, 128};
    // Index 0 and anything above 5 fall back to width 4.
    int32_t w = x >= 1 && x <= 5 ? widths[x] : 4;
    if (complex_flag) {
        flag = 0;
        w = std::min(w, 32);
    }
    bool halved = false;
    for (int32_t k = 0; k < 3; ++k)
        if (int64_t(threads) * w > sources && w > 4) {
            w /= 2;
            halved = true;
        }
    if (halved) {
        // After halving, the index is brought back in line with the width, because the caller's
        // variable receives it.
        for (int32_t k = 0; k < 6; ++k)
            if (widths[k] == w) x = k;
        // Widths of 8 or 4 reached by halving run at level 3 instead of 4, and the flag that goes
        // with level 4 is cleared.
        if ((w == 8 || w == 4) && level == 4) {
            level = 3;
            flag = 0;
        }
    }
    return w;
}

// Takes threads x w columns of n floats, twice over for complex data. If either part is missing,
// both are released before a single retry at the halved width, so a leftover half cannot stand in
// the way of the smaller request. The caller must go on with the w written back here, since the
// area holds no more than that.
int32_t Allocate_RHS_Blkfct(Blkfct_Solver& f, int64_t n, int32_t complex_flag, int32_t threads, int32_t& w,
                            int32_t& columns)
{
    auto take = [&]() {
        columns = threads * w;
        const size_t floats = size_t(columns) * size_t(n);
        f.rhs_blk = Allocate_Array<float>(floats);
        if (complex_flag) f.rhs_blk_i = Allocate_Array<float>(floats);
    };
    take();
    if (f.rhs_blk && (!complex_flag || f.rhs_blk_i)) return 0;
    Release_Array(f.rhs_blk);
    Release_Array(f.rhs_blk_i);
    if (w > 1) w = Halve_Block_Width(w);
    take();
    // A part obtained by the retry is not released here; Solve_Block_ll does that through its
    // finish step.
    if (complex_flag && !f.rhs_blk_i) return 3;
    if (!f.rhs_blk) return 2;
    return 0;
}

// Appends behind the text already in the buffer, which must be terminated; snprintf cuts what does
// not fit. Level 3, 8 threads and width 16 add " AVX2 8x16=128 ".
void Add_Kernel_Label(char* text, size_t size, int32_t level, int32_t threads, int32_t w)
{
    const char* label = level == 4 ? " AVX5" : level == 3 ? " AVX2" : level == 2 ? " AVX" : " SSE";
    const size_t used = std::strlen(text);
    if (used < size) std::snprintf(text + used, size - used, "%s %dx%d=%d ", label, threads, w, threads * w);
}

namespace {

// Appends formatted text.
template <class... A>
void append_text(char* text, size_t size, const char* format, A... args)
{
    const size_t used = std::strlen(text);
    if (used < size) std::snprintf(text + used, size - used, format, args...);
}

// Truncates a file left from an earlier solve. The passes open the potential files in append mode,
// so old contents would shift every offset recorded for this solve.
bool create_empty(const char* path)
{
    FILE* stream = std::fopen(path, "wb");
    if (!stream) return false;
    return std::fclose(stream) == 0;
}

} // namespace

// Lists the used sources, settles the width, takes the work area, empties the potential files and
// then solves the list from front to back. Column i of a pass belongs to entry i of `pass`, and
// this link carries the source number to the writers. With no used source no pass runs, the files
// stay empty and the result is 0.
int32_t Solve_Block_ll(Data_Set& ds, const char* text, Window*)
{
    SemiStructured& ss = ds.Semistructured;
    Blkfct_Solver& f = ss.Blkfct;
    Potential_Pairs& pp = ds.Model_grid.Potential_pairs;
    const bool dipoles = ds.use_dipoles_fem > 0;
    const int32_t N = std::max(dipoles ? ds.num_cp_dipoles : ds.num_point_elecs, 0);
    const int64_t n = ss.number_nodes_ss;
    const int32_t complex_flag = ss.ipcmplx > 0 ? 1 : 0;
    const int32_t jacob = ds.LS_method.jacob;
    char line[1024];

    std::vector<int32_t> list(size_t(N) + 1), pass(size_t(N) + 1);
    std::snprintf(line, sizeof line, "Set electrodes used fem %d", N);
    Update_Progress(line, 0.0f);
    int32_t nelec_use = 0;
    for (int32_t k = 1; k <= N; ++k)
        if (Block_Source(ds, dipoles, k - 1).used > 0) list[nelec_use++] = k;
    Trace_Line("Set_nrhs nelec_use %d nelec %d\n", nelec_use, N);

    char base[600];
    std::snprintf(base, sizeof base, "%s%s", text, ss.ipcmplx == 1 ? " cmplx " : "");
    const int32_t entry_level = ds.Data_lim_sys.cpu_type_solver;
    int32_t level = entry_level, T = 1, flag = 0;
    int32_t w = Set_nrhs(level, T, ds.electrode_solves_index, complex_flag, flag, nelec_use, n);
    ds.Data_lim_sys.cpu_type_solver = level;
    Trace_Line("nodes %d ielec2a %d nelec %d nelec_use %d\n", static_cast<int32_t>(n), 0, N, nelec_use);

    int64_t written = 0, nodes_written = 0;
    pp.kpot = 0;
    int32_t code = 0;
    // The number of floats written to the real electrode file becomes kpot, so it is 0 when the
    // solve ends before its first pass.
    auto finish = [&](int32_t result) {
        pp.kpot = written;
        Release_Array(f.rhs_blk_i);
        Release_Array(f.rhs_blk);
        Trace_Line("Solve_Block_ll end\n");
        return result;
    };
    // This has to come before the sort, which orders the list by the first rows set here.
    if (Set_Electrodes_Number_Nodes_Low(ds) != 0) {
        ds.Data_lim_sys.cpu_type_solver = entry_level;
        return finish(Solve_Bad_Source_Nodes);
    }
    Resort_Electrodes(ds, nelec_use, list.data());
    const bool offsets = pp.Allocate_Offsets(int64_t(N) + 1) == 0;
    Update_Progress("Set electrodes nrhs", 0.0f);
    f.neqns_ll = n;

    // Unlike Set_nrhs, which stops at 4, this goes down to 1. With 16 threads and 50 sources a
    // width of 4 still needs 64, so single columns are used.
    T = omp_get_max_threads();
    while (w > 1 && int64_t(T) * w > nelec_use) w = Halve_Block_Width(w);
    const int64_t parts = complex_flag ? 2 : 1;
    while (true) {
        // A trial allocation of the whole area at 4 bytes a float, freed at once; only whether it
        // succeeded matters. A mesh of 1,000,000 nodes with 8 threads and width 16 asks for 512
        // MB, or twice that when complex.
        void* probe = Allocate_Pages(size_t(n * parts * T * w * 4 + 4));
        Free_Pages(probe);
        if (probe || w < 2) break;
        w = Halve_Block_Width(w);
    }
    Update_Progress("Allocate RHS", 0.0f);
    int32_t columns = 0;
    // Failure to get the offset tables is reported as code 2, like a missing real work area.
    code = offsets ? Allocate_RHS_Blkfct(f, n, complex_flag, T, w, columns) : 2;
    Trace_Line("Set_nrhs nelec_use b %d %d %d neqns %d cmplx %d num_single_omp %d ierr %d jacob %d\n", nelec_use, w, T,
               static_cast<int32_t>(n), ss.ipcmplx, T * w, code, jacob);
    if (code != 0) {
        std::snprintf(line, sizeof line, "Error in allocating memory for calculating potentials.\n%d %d %d %d\n",
                      static_cast<int32_t>(n), nelec_use, w, T);
        Message_Box(nullptr, line, "Memory Error Message", Box_Ok);
        return finish(code);
    }

    Update_Progress("Set temporary files", 0.0f);
    // The files are emptied only after the work area is held, so running out of memory leaves the
    // earlier ones untouched. A null entry marks a file this solve does not write.
    const char* files[4] = {ds.v_file, jacob ? ds.potentials_nodes : nullptr, complex_flag ? ds.v_file_i : nullptr,
                            complex_flag && jacob ? ds.potentials_nodes_i : nullptr};
    for (const char* path : files)
        if (path && !create_empty(path)) {
            std::snprintf(line, sizeof line, "Error in creating the potentials file\n%s", path);
            Message_Box(nullptr, line, "Error Message", Box_Ok | Box_Icon_Exclamation);
            ds.Data_lim_sys.cpu_type_solver = entry_level;
            return finish(Solve_File_Failed);
        }
    if (N > 0) pp.offset_v[0] = 0;

    // With 107 sources, width 16 and 4 threads there are 6 full blocks: one pass of 4 and a last
    // pass of 2. The 11 sources left over become two blocks of 4 and three single ones.
    const int32_t full = nelec_use / w, last = full % T;
    const int32_t passes = full / T + (last > 0 ? 1 : 0);
    const int32_t num_splice = ds.Model_grid.num_splice_x * ds.Model_grid.num_splice_y;
    ds.Model_grid.num_splice = num_splice;
    Trace_Line("Solve_Block_ll nelec_use %d i8 %d i4 %d i1 %d num_elec_fold %d num_rept %d rblk %d\n", nelec_use, full,
               passes, last, w, T, nelec_use - full * w);
    std::snprintf(line, sizeof line, "Start main loop %d", passes);
    Update_Progress(line, 0.0f);

    // 1-based list position of the next unsolved source, so p - 1 sources are done.
    int32_t p = 1;
    // One pass of m sub-blocks of width w from list position p.
    auto run_pass = [&](int32_t m, int32_t width) {
        // Never above what the processor probe found, whatever the settings say.
        const int32_t run_level = std::min(ds.Data_lim_sys.cpu_type_solver, ds.avx_present + 1);
#pragma omp parallel for schedule(static, 1)
        // Threads only read p and the list, and each writes its own sub-block, so p may not move
        // until the loop has ended.
        for (int32_t i = 0; i < m; ++i) {
            float* block = f.rhs_blk + int64_t(i) * width * n;
            float* block_i = complex_flag ? f.rhs_blk_i + int64_t(i) * width * n : nullptr;
            // Setting the right-hand sides replaces both rows. With jacob 1 the stop row is 1,
            // because the node potentials saved later need the back substitution carried through
            // every row.
            int64_t first = 1, stop = 1;
            if (complex_flag) {
                Set_RHS_Block_Cmplx(ds, p + i * width, width, list.data(), block, block_i, first, stop);
                Solve_Block_Dispatch_Cmplx(run_level, first, stop, block, block_i, width, n, f.sub_start, f.lindx,
                                           f.lnz_start, f.lnz, f.lnz_i);
            } else {
                Set_RHS_Block_Real(ds, p + i * width, width, list.data(), block, first, stop);
                Solve_Block_Dispatch_Real(run_level, first, stop, block, width, n, f.sub_start, f.lindx, f.lnz_start,
                                          f.lnz);
            }
        }
        const int32_t c = m * width;
        std::copy(list.begin() + (p - 1), list.begin() + (p - 1 + c), pass.begin());
        std::snprintf(line, sizeof line, "%s resort potentials %d ", base, jacob);
        Update_Progress(line, 0.0f);
        // The writers read whole columns in mesh order, so this must come between the solve and
        // the saving.
        Resort_Potentials_Block(m, n, width, f.invp, f.rhs_blk);
        if (complex_flag) Resort_Potentials_Block(m, n, width, f.invp, f.rhs_blk_i);
        std::snprintf(line, sizeof line, "%s save electrodes potentials %d ", base, jacob);
        Update_Progress(line, 0.0f);
        int32_t result = block_save_vpot_nblk_real(ds, pass.data(), written, c, N);
        if (result == 0 && jacob > 0) {
            std::snprintf(line, sizeof line, "%s %s", base, " save mesh potentials");
            Update_Progress(line, 0.0f);
            // Node potentials have their own running offset, since each source adds n floats there
            // but only N - s to the electrode file.
            result = Save_Node_Potentials_Block(ds, c, nodes_written, pass.data());
        }
        p += c;
        return result;
    };
    // `format` must take the base text, two integers and a double, in that order.
    auto block_text = [&](const char* format, int32_t width, bool segments) {
        std::snprintf(line, sizeof line, format, base, p - 1, nelec_use,
                      nelec_use > 0 ? 100.0 * double(p - 1) / double(nelec_use) : 0.0);
        if (jacob) append_text(line, sizeof line, " J ");
        Add_Kernel_Label(line, sizeof line, ds.Data_lim_sys.cpu_type_solver, T, width);
        if (segments && num_splice > 1) append_text(line, sizeof line, " S%d/%d ", ds.Model_grid.segment_number, num_splice);
        if (segments && dipoles) append_text(line, sizeof line, "dp");
        Update_Progress(line, nelec_use > 0 ? static_cast<float>(double(p - 1) / double(nelec_use)) : 0.0f);
    };

    for (int32_t k = 0; k < passes && code == 0; ++k) {
        Trace_Line("Loop Solve_Block_ll i %d i4 %d\n", k, passes);
        const int32_t m = (k == passes - 1 && last > 0) ? last : T;
        block_text("%s - Elecs block %d/%d (%.2f%%) ", w, true);
        Trace_Line("Start Setup_Solver i %d i4 %d num_elec_fold %d\n", k, passes, w);
        code = run_pass(m, w);
        // The modulus keeps the third sample inside the first sub-block on a small mesh.
        Trace_Line("End Setup_Solver rhs %12.4e %12.4e %12.4e\n", f.rhs_blk[0], f.rhs_blk[1], f.rhs_blk[100 % (n * w)]);
    }
    int32_t remainder = nelec_use - full * w;
    if (ds.Data_lim_sys.cpu_type_solver > 3) ds.Data_lim_sys.cpu_type_solver = 3;
    // Reached only with widths of 8 or more, as the remainder is below w. For the same reason its
    // columns fit the area already allocated, even if m exceeds the thread count.
    if (code == 0 && remainder >= 4) {
        const int32_t m = remainder / 4;
        std::snprintf(line, sizeof line, "Remainder 4 loop %d", m);
        Update_Progress(line, 0.0f);
        Trace_Line("\nStart Solve_Block_ll rblk %d remainder s4 nblk %d elec0 %d\n", remainder, m, p);
        block_text("%s - Electrodes block %d/%d (%.2f%%) ", 4, false);
        code = run_pass(m, 4);
        Trace_Line("End Solve_Block_ll rblk %d\n", remainder);
        remainder -= 4 * m;
    }
    if (code == 0 && remainder >= 1) {
        std::snprintf(line, sizeof line, "Remainder 1 loop %d", remainder);
        Update_Progress(line, 0.0f);
        Trace_Line("\nStart final Solve_Block_ll rblk %d remainder s1 nblk %d elec0 %d\n", remainder, remainder, p);
        block_text("%s - Electrodes block %d/%d (%.2f%%) ", 1, false);
        code = run_pass(remainder, 1);
        Trace_Line("End final Solve_Block_ll rblk %d\n", remainder);
    }
    ds.Data_lim_sys.cpu_type_solver = entry_level;
    return finish(code);
}
