// The supernodal Cholesky factor of the generic block solver, with its permutations, its
// supernode partition and its solve work area. The solver (forward/) builds everything in it
// for every forward solve and releases it at the end; nothing survives from one solve to
// the next.
//
// Index conventions: 1-based values in 0-based arrays (entry k - 1 holds the value for index
// k), all 64-bit. Structure, in the new (permuted) numbering:
// - supernode s holds columns super_first[s-1] .. super_first[s]-1, all with the same rows
//   below the supernode's diagonal block; col_super[q-1] = s for each of them;
// - its row indices are lindx[lindx_start[s-1]-1 .. lindx_start[s]-2], ascending, its own
//   columns first; column q = super_first[s-1] + k uses them from position
//   lindx_start[s-1] + k on (so sub_start[q-1] = lindx_start[s-1] + k + 1);
// - column q occupies lnz[lnz_start[q-1]-1 .. lnz_start[q]-2], diagonal first, then its rows
//   below in the order of its row indices.
// A complex (IP) system is complex symmetric: A = L L^T without conjugation, the imaginary
// parts in lnz_i at the positions of the real parts in lnz.
#pragma once
#include <cstdint>

class Blkfct_Solver {
public:
    Blkfct_Solver() = default;
    ~Blkfct_Solver();
    Blkfct_Solver(const Blkfct_Solver&) = delete;
    Blkfct_Solver& operator=(const Blkfct_Solver&) = delete;

    // Structure from the ordering and the node graph (1-based, no diagonal). perm and invp
    // are the 1-based new-to-old and old-to-new permutations; cache_kb sizes the column
    // blocks. The per-column arrays must exist (neqns_ll + 1 entries each). Sets symbolic_flag:
    // 0, -1 (work array too small), -2 (inconsistent structure) or -3 (an array could not be
    // had). Returns the estimate nofnz + 2 nofsub + 18 n.
    int64_t Symbolic_Factorization(int64_t cache_kb, const int32_t* perm_in, const int32_t* invp_in, int64_t n,
                                   const int32_t* xadj_in, const int32_t* adjncy_in);
    // Structure file: lindx out to structure_file and released, and back in. 0, or 1 after a
    // message when the file cannot be opened or not every entry moved (lindx then stays as
    // it was: in memory after a failed write, absent after a failed read).
    int32_t write_lindx();
    int32_t read_lindx();
    // L from the permuted matrix added into lnz (and lnz_i). Real: 0, -2 (an update larger
    // than the buffer), -3 (work arrays not had) or the 1-based block column of a too-small
    // pivot. Complex: 0, -1 (too-small pivot), -2 or -3.
    int32_t Numeric_Factorization(const char* text);
    int32_t Numeric_Factorization_Cmplx(const char* text);
    // Releases the factor arrays and clears their pointers; safe to call twice.
    void Free_Factor();
    // Allocates the per-column arrays of the symbolic step (neqns_ll + 1 entries each);
    // 0, or 1 when one could not be had (then none is kept).
    int32_t Allocate_Column_Arrays();

    char structure_file[1024] = {};
    int64_t neqns_ll = 0;
    int64_t adj_size = 0;       // slots x neqns_ll: graph capacity
    int64_t work_size = 0;
    int64_t temp_size = 0;      // floats of the numeric update buffer
    int64_t nofsub = 0;         // length of lindx
    int64_t nsuper = 0;
    int64_t nofnz = 0;          // non-zeros of L, diagonal included
    int64_t* xadj = nullptr;    // the next four exist only inside Symbolic_Factorization
    int64_t* adjncy = nullptr;
    int64_t* col_count = nullptr;
    int64_t* work = nullptr;
    int64_t* perm = nullptr;        // new-to-old
    int64_t* lnz_start = nullptr;   // diagonal position of each column; entry n = nofnz + 1
    int64_t* sub_start = nullptr;
    int64_t* lindx = nullptr;
    int64_t* invp = nullptr;        // old-to-new
    int64_t* block_cols = nullptr;  // columns of each cache block, from a supernode's first column on
    int64_t* lindx_start = nullptr; // entry nsuper = nofsub + 1
    int64_t* col_super = nullptr;
    int64_t* super_first = nullptr; // entry nsuper = neqns_ll + 1
    float* lnz = nullptr;
    float* lnz_i = nullptr;
    float* rhs_blk = nullptr;
    float* rhs_blk_i = nullptr;
    int32_t invp_pot_low = 0;
    int32_t cmplx = 0;
    int32_t symbolic_flag = 0;
    // Instruction level of the factorisation kernels (0 plain loops, 1 SSE, 2 AVX, 3 AVX2
    // with FMA, 4 AVX-512), set by the road; the kernels never go above what the processor has.
    int32_t kernel_level = 0;
};
