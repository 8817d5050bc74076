// The road of the generic block solver up to the factor: node graph, nested-dissection
// ordering, symbolic factorisation, the structure file, the factor's storage, the copy of
// the matrix values and the numeric factorisation.
//
// Every step that fails stops the road with its message and a non-zero code, releasing what
// the road allocated: a refused ordering, a structure file that cannot be written or read
// back, a matrix entry without a place in the factor, an inconsistent structure, a too-small
// pivot or an allocation that fails would otherwise go on to solve with garbage.
#include "forward/block_solver.h"

#include "core/progress.h"
#include "core/data_set.h"
#include "core/semi_structured.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Codes of the road's own failures (the numeric factorisation returns its own).
enum : int32_t {
    // Order_and_analyse and Block_Solver_Factor return these codes. Zero stays reserved for
    // success, because every later step of the road runs only while the code is 0.
    Road_No_Memory = 1,
    Road_Ordering_Failed = 20,
    Road_Structure_Failed = 21,
    Road_Values_Misplaced = 22,
};

// The format must hold exactly one %s, which takes base. Text beyond 511 characters is cut, and
// the progress value goes back to 0.
void progress_step(const char* format, const char* base)
{
    char line[512];
    std::snprintf(line, sizeof line, format, base);
    Update_Progress(line, 0.0f);
}

void road_box(const char* text) { Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation); }

// There is no destructor, so each way out of order_and_analyse after the allocations has to call
// Release itself. A new early return without it would leak all four arrays.
struct Graph_Arrays {
    int32_t* perm = nullptr;
    int32_t* invp = nullptr;
    int32_t* xadj = nullptr;
    int32_t* adjncy = nullptr;
    void Release()
    {
        Release_Array(perm);
        Release_Array(invp);
        Release_Array(xadj);
        Release_Array(adjncy);
    }
};

// Steps 2 to 4: graph, ordering and symbolic factorisation. 0 or a road code.
int32_t order_and_analyse(SemiStructured& mesh, int64_t n, int64_t cache_kb, const char* base)
{
    Blkfct_Solver& f = mesh.Blkfct;
    Graph_Arrays g;
    // Slots per node from the largest degree: nodes of tetrahedral transition cells can
    // have more than 30 neighbours.
    const int64_t slots = std::max<int64_t>(30, mesh.coomatrix64.Largest_Degree_From_CSR(n));
    // Every node gets the same number of slots, so the size is a plain product: 1000 nodes with a
    // largest degree of 18 take 30 * 1000 = 30000 entries, with a largest degree of 42 they take
    // 42000. Set_Adjacency_From_CSR must be given the same slots value as this allocation.
    f.adj_size = slots * n;
    g.perm = Allocate_Array<int32_t>(static_cast<size_t>(n + 1));
    g.invp = Allocate_Array<int32_t>(static_cast<size_t>(n + 1));
    g.xadj = Allocate_Array<int32_t>(static_cast<size_t>(n + 1));
    g.adjncy = Allocate_Array<int32_t>(static_cast<size_t>(f.adj_size + 1));
    if (!g.perm || !g.invp || !g.xadj || !g.adjncy) {
        g.Release();
        road_box("Insufficient memory for the node graph of the capacitence matrix.");
        return Road_No_Memory;
    }
    Trace_Line("Use_BLKFCT_Solver create adjncy\n");
    mesh.coomatrix64.Set_Adjacency_From_CSR(n, slots, g.xadj, g.adjncy);
    for (int64_t i = 0; i <= n; ++i) g.perm[i] = g.invp[i] = 1;
    Trace_Line("Use_BLKFCT_Solver metis permutation\n");
    progress_step("%s permutation", base);
    const int32_t ordering = Metis_Ordering(g.xadj, g.adjncy, n, g.perm, g.invp);
    if (ordering != 0) {
        g.Release();
        char text[300];
        std::snprintf(text, sizeof text,
                      "Error %d in ordering the capacitence matrix of %lld nodes.\nThe mesh is too small or its node "
                      "graph is not valid.",
                      ordering, static_cast<long long>(n));
        road_box(text);
        return Road_Ordering_Failed;
    }
    // The symbolic factorisation takes both permutations shifted up by one: an ordering 2, 0, 1 is
    // handed on as 3, 1, 2. Only the n node entries are shifted, not the extra one at the end, and
    // xadj and adjncy get no shift here.
    for (int64_t i = 0; i < n; ++i) {
        ++g.perm[i];
        ++g.invp[i];
    }
    Trace_Line("Use_BLKFCT_Solver sym fac\n");
    progress_step("%s Symbolic factorization", base);
    // Allocate_Column_Arrays takes no size argument, so the number of equations is put into the
    // solver before the call.
    f.neqns_ll = n;
    if (f.Allocate_Column_Arrays() != 0) {
        g.Release();
        road_box("Insufficient memory for the structure of the capacitence matrix factorization.");
        return Road_No_Memory;
    }
    Trace_Line("Blkfct.Symbolic_Factorization()\n");
    f.Symbolic_Factorization(cache_kb, g.perm, g.invp, n, g.xadj, g.adjncy);
    // The graph is released before the flag is tested, so success and failure share this one
    // release. The results needed later are in the solver, not in these arrays.
    g.Release();
    Trace_Line("Use_BLKFCT_Solver sym fac end\n");
    // Flag -3 is the memory failure and maps to Road_No_Memory, any other non-zero flag to
    // Road_Structure_Failed. The memory text has no conversion, and snprintf ignores the surplus
    // argument.
    if (f.symbolic_flag != 0) {
        char text[300];
        std::snprintf(text, sizeof text,
                      f.symbolic_flag == -3
                          ? "Insufficient memory for the symbolic factorization of the capacitence matrix."
                          : "Error %d in the symbolic factorization of the capacitence matrix.",
                      f.symbolic_flag);
        road_box(text);
        return f.symbolic_flag == -3 ? Road_No_Memory : Road_Structure_Failed;
    }
    return 0;
}

// Use_BLKFCT_Solver releases these arrays once more at its end, so Release_Array has to leave a
// pointer that can be released again.
void release_csr_values(CooMatrix64& m, bool complex_values)
{
    Release_Array(m.ia);
    Release_Array(m.ja);
    Release_Array(m.a);
    if (complex_values) Release_Array(m.a_cmplx);
}

} // namespace

// On 0 the factor stays allocated in mesh.Blkfct for the solve, and the caller must free it. On
// any other code it has been freed here. The matrix's ia, ja and a are gone in both cases, so a
// second call needs a newly assembled matrix. Both times are added to, not set.
int32_t Block_Solver_Factor(SemiStructured& mesh, int64_t cache_kb, int32_t level, const char* base,
                            const char* factor_text, float& time_set, float& time_fac)
{
    Blkfct_Solver& f = mesh.Blkfct;
    const int64_t n = mesh.number_nodes_ss;
    const uint64_t set_start = Tick_Count();
    // A complex factor has two value arrays, lnz and lnz_i, so the blocks are planned with half
    // the cache: 1024 becomes 512.
    const int64_t cache = mesh.ipcmplx > 0 ? cache_kb / 2 : cache_kb;
    int32_t code = order_and_analyse(mesh, n, cache, base);
    // The file is read back only if writing it succeeded, since || stops at the first non-zero
    // result.
    if (code == 0 && (f.write_lindx() != 0 || f.read_lindx() != 0)) code = Road_Structure_Failed;
    if (code == 0) {
        // This has to be set before the allocations, as it decides whether lnz_i exists and which
        // arrays are checked and touched below.
        f.cmplx = mesh.ipcmplx;
        f.lnz = Allocate_Array<float>(static_cast<size_t>(f.nofnz + 1));
        if (f.cmplx > 0) f.lnz_i = Allocate_Array<float>(static_cast<size_t>(f.nofnz + 1));
        // This is a count of entries, not of bytes, and it is set before the check because the
        // memory message prints it.
        mesh.cap_matrix_size = f.nofnz + f.nsuper + f.nofsub;
        if (!f.lnz || (f.cmplx > 0 && !f.lnz_i)) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "Insufficient memory for capacitence matrix factorization.\nSize required is %lld.\n",
                          static_cast<long long>(mesh.cap_matrix_size));
            Message_Box(nullptr, text, "Memory error", Box_Ok | Box_Icon_Exclamation);
            code = Road_No_Memory;
        }
    }
    if (code == 0) {
        // The first writes into the fill would otherwise come from the factorisation's
        // parallel updates.
        Touch_Pages(f.lnz, size_t(f.nofnz + 1) * sizeof(float));
        if (f.cmplx > 0) Touch_Pages(f.lnz_i, size_t(f.nofnz + 1) * sizeof(float));
        Trace_Line("Use_BLKFCT_Solver copy values n %d\n", static_cast<int32_t>(n));
        progress_step("%s Copy capacitence matrix", base);
        const int64_t misplaced = mesh.Copy_Cap_Matrix_Blkfct(n);
        Trace_Line("Use_BLKFCT_Solver copy values end ierr %d\n", static_cast<int32_t>(misplaced));
        if (misplaced != 0) {
            char text[300];
            std::snprintf(text, sizeof text,
                          "Error in copying the capacitence matrix into its factor: %lld rows have an entry outside "
                          "the factor's structure.",
                          static_cast<long long>(misplaced));
            road_box(text);
            code = Road_Values_Misplaced;
        }
    }
    // The values have been copied into the factor by now, or the road has failed, so the
    // compressed rows are released on both paths and do not occupy memory during the numeric
    // factorisation.
    release_csr_values(mesh.coomatrix64, mesh.ipcmplx > 0);
    time_set += static_cast<float>(Tick_Count() - set_start);
    if (code != 0) {
        // Use_BLKFCT_Solver calls Free_Factor again after a failure, so that method must bear
        // being called twice.
        f.Free_Factor();
        return code;
    }
    Trace_Line("Use_BLKFCT_Solver factor cmplx %d\n", f.cmplx);
    const uint64_t fac_start = Tick_Count();
    // Numeric_Factorization gets only the progress text as an argument, so the kernel level must
    // be stored in the solver first.
    f.kernel_level = level;
    code = f.Numeric_Factorization(factor_text);
    time_fac += static_cast<float>(Tick_Count() - fac_start);
    if (code != 0) f.Free_Factor();
    return code;
}

int32_t Use_BLKFCT_Solver(Data_Set& ds, Window* window)
{
    SemiStructured& ss = ds.Semistructured;
    const int32_t n = ss.number_nodes_ss;
    Trace_Line("Use_BLKFCT_Solver start n %d ipcmplx %d\n", n, ss.ipcmplx);
    char base[300], line[700];
    std::snprintf(base, sizeof base, "Finite-element modeling - ss mesh %d nodes ", n);
    if (ds.forward_time_model > 0)
        std::snprintf(line, sizeof line, "%s - Setting nodes T%d", base, ds.forward_time_model);
    else
        std::snprintf(line, sizeof line, "%s - Setting nodes", base);
    Update_Progress(line, 0.0f);

    char factor_text[700];
    std::snprintf(factor_text, sizeof factor_text, "%s factorization ", base);
    const int32_t num_splice = ds.Model_grid.num_splice_x * ds.Model_grid.num_splice_y;
    ds.Model_grid.num_splice = num_splice;
    char solve_text[300];
    std::snprintf(solve_text, sizeof solve_text, "%s", base);
    // With several splices the solve text is replaced by the segment mark alone, while the
    // factorisation text gets the mark appended: segment 2 of a 3 by 2 splice gives " S2/6 ". The
    // append starts at the terminator, and the size passed is what remains of the buffer.
    if (num_splice > 1) {
        std::snprintf(solve_text, sizeof solve_text, " S%d/%d ", ds.Model_grid.segment_number, num_splice);
        const size_t used = std::strlen(factor_text);
        std::snprintf(factor_text + used, sizeof factor_text - used, "%s", solve_text);
    }
    // The factorisation kernels follow the system configuration's copy of the solver setting,
    // never above what the processor probe found.
    const int32_t level = std::min(ds.System_config.limits.cpu_type_solver, ds.avx_present + 1);
    int32_t code = Block_Solver_Factor(ss, ds.Data_lim_sys.cachesz, level, base, factor_text, ds.time_set, ds.time_fac);
    if (code == 0) {
        Trace_Line("Use_BLKFCT_Solver solve\n");
        const uint64_t start = Tick_Count();
        code = Solve_Block_ll(ds, solve_text, window);
        ds.time_solve += static_cast<float>(Tick_Count() - start);
    }
    // From here on the cleanup is the same for success and for every failure. The factor must
    // outlive Solve_Block_ll, so it cannot be freed earlier.
    ss.Blkfct.Free_Factor();
    CooMatrix64& m = ss.coomatrix64;
    Release_Array(m.x);
    Release_Array(m.b);
    Release_Array(m.a_cmplx);
    Release_Array(m.a);
    Release_Array(m.ja);
    Release_Array(m.ia);
    Release_Array(m.perm);
    Trace_Line("Use_BLKFCT_Solver end n %d\n", n);
    return code;
}
