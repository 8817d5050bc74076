// The sparse direct solver call over MUMPS (see pardiso.h).
//
// MUMPS takes the matrix as coordinate triples with 32-bit row and column numbers and a
// 64-bit entry count; the compressed rows arrive with 64-bit indices, so the analysis expands
// the row numbers once and keeps both lists for the factorisation, which reads the values
// through them. The values themselves are not copied: MUMPS reads the caller's array during
// the call that needs it, as the caller's contract already requires.
//
// The ordering is METIS nested dissection computed here on the graph of the full symmetric
// pattern and handed to MUMPS as its given order: the packaged sequential MUMPS has no METIS
// of its own. A large graph is dissected by up to iparm[2] processes side by side
// (nested_dissection.h). A graph too large for METIS's 32-bit indices falls back to MUMPS's
// automatic choice.
//
// Under mtype 2 MUMPS factorises in its positive definite mode, which does not stop at a
// negative pivot; the pivot counts it returns tell whether the matrix was positive definite.
// Under mtype -2 it factorises the real matrix in its general symmetric mode, with pivoting.
//
// Threads: the sequential MUMPS runs each call on one core; one instance may not solve two
// blocks at once, and its module state forbids two instances working at the same time in one
// process. So the solve of a large matrix splits its right-hand sides into up to iparm[2]
// slices of whole columns and solves them side by side: this process solves the first, and
// child processes solve the others with the instance they share with this process (the
// factor is not copied: the pages are shared until one side writes to them). The children
// are forked when a solve after a factorisation first needs them, only as many as its slices
// need (a later block that needs more forks the rest), and stay until the factor goes, taking
// one slice per solve through a file shared with this process: forking them anew for every
// block cost more than their solves (the page tables of the whole process are copied at each
// fork, and every page either side writes afterwards). They do not get the caller's
// right-hand sides and solutions, which this process rewrites for every block and which would
// otherwise be kept once more for each child; what they hold alone counts with the program's
// memory (forked_work.h). A child that has not answered long after this process solved its
// own slice is ended and its slice solved here. Small matrices and small blocks keep one
// slice: there the children cost more than the solves gain.
#include "platform/pardiso.h"

#include "platform/forked_work.h"
#include "platform/memory.h"
#include "platform/nested_dissection.h"
#include "platform/system_info.h"

#include <cmumps_c.h>
#include <metis.h>
#include <smumps_c.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr MUMPS_INT Use_Comm_World = -987654;
constexpr MUMPS_INT Job_Init = -1, Job_End = -2, Job_Analyse = 1, Job_Factorise = 2, Job_Solve = 3;

// PARDISO's error codes.
constexpr int64_t Error_Input = -1, Error_Memory = -2, Error_Ordering = -3, Error_Pivot = -4,
                  Error_Internal = -5, Error_Overflow = -8;

// ICNTL(k) and INFOG(k) as MUMPS numbers them.
template <class S> MUMPS_INT& icntl(S& s, int k) { return s.icntl[k - 1]; }
template <class S> MUMPS_INT infog(const S& s, int k) { return s.infog[k - 1]; }

// A count MUMPS returns in 32 bits: a negative value means millions.
int64_t Mumps_Count(MUMPS_INT v) { return v < 0 ? -int64_t(v) * 1000000 : int64_t(v); }

// Matrices below this order are solved in one slice, and a slice has at least this many
// columns: below them the start of a process costs more than its share of the solve saves.
constexpr int64_t Slice_Min_Order = 20000;
constexpr int64_t Slice_Min_Columns = 8;

// What one handle holds between calls.
struct Solver_State {
    int64_t mtype = 0;
    bool Real() const { return mtype != 6; } // the smumps instance, else the cmumps one
    int64_t n = 0;
    int64_t nnz = 0;
    MUMPS_INT* irn = nullptr;       // 1-based rows of the entries, in the order of the values
    MUMPS_INT* jcn = nullptr;       // 1-based columns
    MUMPS_INT* order = nullptr;     // position of every variable in the pivot order (1-based)
    bool factored = false;
    bool real_started = false, complex_started = false;
    int64_t threads = 1;            // slices a solve may run side by side (iparm[2] of the analysis)
    SMUMPS_STRUC_C real{};
    CMUMPS_STRUC_C complex{};
    // The children that solve slices, with the factor as it was when they started, and the
    // file their columns pass through; once a child was lost or could not start, the rest of
    // the factor's solves keep one slice.
    Forked_Team team;
    Shared_File columns;
    bool team_failed = false;

    void End_Team()
    {
        team.End();
        columns.Close();
        team_failed = false;
    }
};

// A slice for a child: `count` columns at byte `offset` of the shared file, solved in place.
struct Slice_Request {
    uint64_t offset, count;
};

void Run(Solver_State& s, MUMPS_INT job)
{
    if (s.Real()) {
        s.real.job = job;
        smumps_c(&s.real);
    } else {
        s.complex.job = job;
        cmumps_c(&s.complex);
    }
}

MUMPS_INT Status(const Solver_State& s) { return s.Real() ? infog(s.real, 1) : infog(s.complex, 1); }

// PARDISO's code for a MUMPS failure (INFOG(1) < 0) of the given step.
int64_t Error_From_Mumps(MUMPS_INT status, MUMPS_INT job)
{
    switch (status) {
    case -5: case -7: case -13: case -22: return Error_Memory;
    case -6: case -10: return Error_Pivot;
    case -2: case -3: case -16: case -55: case -56: return Error_Input;
    case -4: case -38: return Error_Ordering;
    case -51: return Error_Overflow;
    default: return job == Job_Analyse ? Error_Ordering : Error_Internal;
    }
}

void Release_State(Solver_State*& s)
{
    if (!s) return;
    s->End_Team();
    if (s->real_started) {
        s->real.job = Job_End;
        smumps_c(&s->real);
    }
    if (s->complex_started) {
        s->complex.job = Job_End;
        cmumps_c(&s->complex);
    }
    Release_Array(s->irn);
    Release_Array(s->jcn);
    Release_Array(s->order);
    delete s;
    s = nullptr;
}

template <class S> void Quiet_Settings(S& m)
{
    icntl(m, 1) = -1; // no error stream
    icntl(m, 2) = -1; // no diagnostics
    icntl(m, 3) = -1; // no global information
    icntl(m, 4) = 0;
    icntl(m, 14) = 30; // working-space relaxation (percent)
}

// The nested-dissection order of the pattern, as positions in the pivot order (1-based),
// worked out by up to `processes` processes side by side. False when the graph does not fit
// METIS's indices or the ordering fails.
bool Metis_Order(const int64_t* ia, const int64_t* ja, int64_t n, int64_t processes, MUMPS_INT* order)
{
    try {
        std::vector<idx_t> xadj, adjncy;
        if (!Graph_Of_Upper_Pattern(n, ia, ja, xadj, adjncy)) return false;
        if (adjncy.empty()) {
            for (int64_t i = 0; i < n; ++i) order[i] = MUMPS_INT(i + 1);
            return true;
        }
        std::vector<idx_t> perm(static_cast<size_t>(n)), iperm(static_cast<size_t>(n));
        if (Nested_Dissection_Order(idx_t(n), xadj.data(), adjncy.data(), 0, int(std::min<int64_t>(processes, INT_MAX)),
                                    perm.data(), iperm.data()) != METIS_OK)
            return false;
        for (int64_t i = 0; i < n; ++i) order[i] = MUMPS_INT(iperm[size_t(i)] + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Checks the compressed rows: upper triangle, columns inside the matrix, a diagonal entry in
// every row. Returns the entry count, or -1.
int64_t Check_Pattern(int64_t n, const int64_t* ia, const int64_t* ja)
{
    if (ia[0] != 1) return -1;
    for (int64_t r = 0; r < n; ++r) {
        if (ia[r + 1] <= ia[r]) return -1;
        bool diagonal = false;
        for (int64_t p = ia[r] - 1; p < ia[r + 1] - 1; ++p) {
            if (ja[p] < r + 1 || ja[p] > n) return -1;
            diagonal = diagonal || ja[p] == r + 1;
        }
        if (!diagonal) return -1;
    }
    return ia[n] - 1;
}

// Starts one MUMPS instance of the given symmetry on the state's matrix, quiet, with the
// METIS order when there is one. True when MUMPS took it.
template <class S, class V>
bool Start_Instance(S& m, const Solver_State& s, MUMPS_INT sym, bool metis, const void* a, void (*call)(S*))
{
    m.comm_fortran = Use_Comm_World;
    m.par = 1;
    m.sym = sym;
    m.job = Job_Init;
    call(&m);
    if (infog(m, 1) < 0) return false;
    Quiet_Settings(m);
    m.n = MUMPS_INT(s.n);
    m.nnz = s.nnz;
    m.irn = s.irn;
    m.jcn = s.jcn;
    m.a = const_cast<V*>(static_cast<const V*>(a));
    if (metis) m.perm_in = s.order;
    icntl(m, 7) = metis ? 1 : 7; // given order, or MUMPS's automatic choice
    // No scaling, for both kinds: the automatic choice scales the complex symmetric matrix
    // but not the positive definite one, and the two single-precision factors of one matrix
    // without IP then round apart by twice as much as either is from the exact solution.
    icntl(m, 8) = 0;
    return true;
}

int64_t Analyse(Solver_State*& state, int64_t mtype, int64_t n, const void* a, const int64_t* ia,
                const int64_t* ja, int64_t* iparm)
{
    Release_State(state);
    if (n > INT32_MAX) return Error_Overflow;
    const int64_t nnz = Check_Pattern(n, ia, ja);
    if (nnz < 1) return Error_Input;
    state = new (std::nothrow) Solver_State;
    if (!state) return Error_Memory;
    Solver_State& s = *state;
    s.mtype = mtype;
    s.n = n;
    s.nnz = nnz;
    s.irn = Allocate_Array<MUMPS_INT>(size_t(nnz));
    s.jcn = Allocate_Array<MUMPS_INT>(size_t(nnz));
    s.order = Allocate_Array<MUMPS_INT>(size_t(n));
    if (!s.irn || !s.jcn || !s.order) {
        Release_State(state);
        return Error_Memory;
    }
    for (int64_t r = 0; r < n; ++r)
        for (int64_t p = ia[r] - 1; p < ia[r + 1] - 1; ++p) {
            s.irn[p] = MUMPS_INT(r + 1);
            s.jcn[p] = MUMPS_INT(ja[p]);
        }
    s.threads = iparm[0] != 0 && iparm[2] > 0 ? iparm[2] : Maximum_Thread_Count();
    const bool metis = Metis_Order(ia, ja, n, s.threads, s.order);

    if (s.Real())
        s.real_started = Start_Instance<SMUMPS_STRUC_C, float>(s.real, s, mtype == 2 ? 1 : 2, metis, a, smumps_c);
    else s.complex_started = Start_Instance<CMUMPS_STRUC_C, mumps_complex>(s.complex, s, 2, metis, a, cmumps_c);
    if (!s.real_started && !s.complex_started) {
        Release_State(state);
        return Error_Internal;
    }
    Run(s, Job_Analyse);
    const MUMPS_INT status = Status(s);
    if (status < 0) {
        Release_State(state);
        return Error_From_Mumps(status, Job_Analyse);
    }
    auto outputs = [&](const auto& m) {
        iparm[14] = int64_t(infog(m, 16)) * 1024;
        iparm[15] = Mumps_Count(infog(m, 4)) * int64_t(sizeof(MUMPS_INT)) / 1024;
        iparm[16] = int64_t(infog(m, 17)) * 1024;
        iparm[17] = Mumps_Count(infog(m, 20));
    };
    if (s.Real()) outputs(s.real);
    else outputs(s.complex);
    return 0;
}

int64_t Factorise(Solver_State& s, const void* a, int64_t* iparm)
{
    s.factored = false;
    s.End_Team();
    if (s.Real()) s.real.a = const_cast<float*>(static_cast<const float*>(a));
    else s.complex.a = const_cast<mumps_complex*>(static_cast<const mumps_complex*>(a));
    Run(s, Job_Factorise);
    MUMPS_INT status = Status(s);
    // Working space short of the analysis's estimate: once more with a larger relaxation.
    if (status == -8 || status == -9 || status == -14 || status == -15 || status == -17 || status == -19) {
        if (s.Real()) icntl(s.real, 14) = 100;
        else icntl(s.complex, 14) = 100;
        Run(s, Job_Factorise);
        status = Status(s);
    }
    if (status < 0) return Error_From_Mumps(status, Job_Factorise);
    auto outputs = [&](const auto& m) {
        iparm[14] = std::max<int64_t>(iparm[14], int64_t(infog(m, 18)) * 1024);
        iparm[17] = Mumps_Count(infog(m, 29));
        iparm[22] = infog(m, 12);
        iparm[21] = s.n - iparm[22];
    };
    if (s.Real()) outputs(s.real);
    else outputs(s.complex);
    // The positive definite mode carries on past a negative pivot; PARDISO does not.
    if (s.mtype == 2 && iparm[22] > 0) return Error_Pivot;
    s.factored = true;
    return 0;
}

bool Is_Zero(float v) { return v == 0.0f; }
bool Is_Zero(const mumps_complex& v) { return v.r == 0.0f && v.i == 0.0f; }

// Hands MUMPS the right-hand sides in `x` (n x nrhs, column-major) and solves them in place.
// Sources touch few rows: when at most one entry in eight is non-zero the entries go as a
// sparse block, so the forward elimination visits only the part of the tree they reach.
template <class M, class V> int64_t Solve_In_Place(M& m, void (*call)(M*), int64_t n, int64_t nrhs, V* x)
{
    const size_t total = size_t(n) * size_t(nrhs);
    size_t nonzeros = 0;
    for (size_t i = 0; i < total; ++i) nonzeros += !Is_Zero(x[i]);
    m.rhs = x;
    m.nrhs = MUMPS_INT(nrhs);
    m.lrhs = MUMPS_INT(n);
    icntl(m, 21) = 0; // centralised solution, written into `x`
    icntl(m, 20) = 0; // dense right-hand sides
    MUMPS_INT* pointers = nullptr;
    MUMPS_INT* rows = nullptr;
    V* values = nullptr;
    if (nonzeros > 0 && nonzeros <= total / 8 && nonzeros < size_t(INT32_MAX)) {
        pointers = Allocate_Array<MUMPS_INT>(size_t(nrhs) + 1);
        rows = Allocate_Array<MUMPS_INT>(nonzeros);
        values = Allocate_Array<V>(nonzeros);
    }
    if (pointers && rows && values) {
        size_t k = 0;
        for (int64_t j = 0; j < nrhs; ++j) {
            pointers[j] = MUMPS_INT(k + 1);
            for (int64_t i = 0; i < n; ++i) {
                V& v = x[size_t(j) * size_t(n) + size_t(i)];
                if (Is_Zero(v)) continue;
                rows[k] = MUMPS_INT(i + 1);
                values[k++] = v;
            }
        }
        pointers[nrhs] = MUMPS_INT(k + 1);
        m.nz_rhs = MUMPS_INT(k);
        m.irhs_ptr = pointers;
        m.irhs_sparse = rows;
        m.rhs_sparse = values;
        icntl(m, 20) = 1; // sparse right-hand sides, their sparsity used as MUMPS sees fit
    }
    m.job = Job_Solve;
    call(&m);
    icntl(m, 20) = 0;
    m.irhs_ptr = m.irhs_sparse = nullptr;
    m.rhs_sparse = nullptr;
    Release_Array(pointers);
    Release_Array(rows);
    Release_Array(values);
    const MUMPS_INT status = infog(m, 1);
    return status < 0 ? Error_From_Mumps(status, Job_Solve) : 0;
}

// Bytes of one right-hand-side column.
size_t Column_Bytes(const Solver_State& s)
{
    return size_t(s.n) * (s.Real() ? sizeof(float) : sizeof(mumps_complex));
}

// Solves `nrhs` columns in this process with the handle's instance.
int64_t Solve_Columns(Solver_State& s, int64_t nrhs, const void* b, void* x)
{
    if (b != x) std::memmove(x, b, Column_Bytes(s) * size_t(nrhs));
    if (s.Real()) return Solve_In_Place(s.real, smumps_c, s.n, nrhs, static_cast<float*>(x));
    return Solve_In_Place(s.complex, cmumps_c, s.n, nrhs, static_cast<mumps_complex*>(x));
}

// memcpy on the threads of this process: the columns of a block run to hundreds of
// megabytes, and one thread copied them in a tenth of a second each way.
void Copy_Bytes(char* to, const char* from, size_t bytes)
{
    constexpr size_t piece = size_t(1) << 22;
    const int64_t pieces = int64_t((bytes + piece - 1) / piece);
#pragma omp parallel for schedule(static) if (pieces > 1)
    for (int64_t k = 0; k < pieces; ++k) {
        const size_t at = size_t(k) * piece;
        std::memcpy(to + at, from + at, std::min(piece, bytes - at));
    }
}

// A child has this long to answer after this process solved its own slice of the same size:
// ten times that, and never less than the floor (a loaded machine can hold a child back for
// seconds).
constexpr int64_t Answer_Time_Factor = 10;
constexpr int64_t Answer_Time_Floor_Ms = 20000;

// Brings the team of children that solve slices up to `wanted`, each waiting for requests
// with its own copy of this process's instance; the caller's columns `b` and `x` (`bytes`
// each) are not passed on to them.
void Start_Team(Solver_State& s, int64_t wanted, const void* b, const void* x, size_t bytes)
{
    if (s.team_failed || s.team.Size() >= wanted) return;
    if (s.team.Size() == 0 && !s.columns.Open()) {
        s.team_failed = true;
        return;
    }
    const size_t column = Column_Bytes(s);
    const int file = s.columns.Descriptor();
    Solver_State* own = &s;
    // Each child keeps its view of the file from one request to the next, so its pages are
    // mapped once; a larger request maps it anew.
    char* view = nullptr;
    size_t mapped = 0;
    const Not_Inherited columns_of_caller{{b, bytes}, {x, bytes}};
    s.team.Start(int(std::min<int64_t>(wanted, INT_MAX)), sizeof(Slice_Request),
                 [own, file, column, view, mapped](const void* r) mutable {
                     Slice_Request request;
                     std::memcpy(&request, r, sizeof request);
                     const size_t bytes = size_t(request.offset) + size_t(request.count) * column;
                     if (bytes > mapped) {
                         Unmap_Shared(view, mapped);
                         view = Shared_File::Map(file, bytes);
                         mapped = view ? bytes : 0;
                     }
                     if (!view) return Error_Memory;
                     return Solve_Columns(*own, int64_t(request.count), view + request.offset,
                                          view + request.offset);
                 });
    if (s.team.Size() < wanted) s.team_failed = true;
    if (s.team.Size() == 0) s.columns.Close();
}

int64_t Solve(Solver_State& s, int64_t nrhs, const void* b, void* x)
{
    if (!s.factored) return Error_Input;
    if (nrhs < 1 || nrhs > INT32_MAX || !b || !x) return Error_Input;
    const int64_t wanted = s.n < Slice_Min_Order ? 1 : std::min(s.threads, nrhs / Slice_Min_Columns);
    if (wanted < 2) return Solve_Columns(s, nrhs, b, x);
    const size_t column = Column_Bytes(s);
    Start_Team(s, wanted - 1, b, x, column * size_t(nrhs));
    const int64_t slices = std::min<int64_t>(wanted, 1 + s.team.Size());
    const int64_t own = nrhs / slices;
    const size_t bytes = size_t(nrhs - own) * column;
    if (slices < 2 || !s.columns.Reserve(bytes)) return Solve_Columns(s, nrhs, b, x);
    const char* from = static_cast<const char*>(b);
    char* shared = s.columns.Data();
    Copy_Bytes(shared, from + size_t(own) * column, bytes);
    auto first_column = [&](int64_t i) { return nrhs * i / slices; }; // of slice i
    std::vector<char> sent(size_t(slices), 0);
    for (int64_t i = 1; i < slices; ++i) {
        const int64_t begin = first_column(i), end = first_column(i + 1);
        const Slice_Request request{uint64_t(size_t(begin - own) * column), uint64_t(end - begin)};
        sent[size_t(i)] = s.team.Send(int(i - 1), &request);
    }
    const uint64_t started = Tick_Count();
    int64_t result = Solve_Columns(s, own, b, x);
    const int64_t own_ms = int64_t(Tick_Count() - started);
    const uint64_t deadline = Tick_Count() + uint64_t(std::max(Answer_Time_Floor_Ms, own_ms * Answer_Time_Factor));
    bool lost = false;
    for (int64_t i = 1; i < slices; ++i) {
        const int64_t begin = first_column(i), end = first_column(i + 1);
        int64_t code = 0;
        const int64_t left = int64_t(deadline) - int64_t(Tick_Count());
        if (!sent[size_t(i)] || !s.team.Receive(int(i - 1), code, std::max<int64_t>(left, 0))) {
            // The child is gone, or was ended for not answering: its slice is solved here,
            // from the caller's columns.
            lost = true;
            char* part = shared + size_t(begin - own) * column;
            std::memcpy(part, from + size_t(begin) * column, size_t(end - begin) * column);
            code = Solve_Columns(s, end - begin, part, part);
        }
        if (result == 0) result = code;
    }
    if (result == 0) Copy_Bytes(static_cast<char*>(x) + size_t(own) * column, shared, bytes);
    // Without a whole team the rest of this factor's solves keep one slice.
    if (lost) {
        s.End_Team();
        s.team_failed = true;
    }
    return result;
}

} // namespace

void pardiso(void* pt[64], const int64_t* maxfct, const int64_t* mnum, const int64_t* mtype, const int64_t* phase,
             const int64_t* n, const void* a, const int64_t* ia, const int64_t* ja, int64_t* perm,
             const int64_t* nrhs, int64_t* iparm, const int64_t* msglvl, void* b, void* x, int64_t* error)
{
    (void)perm;   // the ordering is always computed here
    (void)msglvl; // MUMPS runs silent
    Solver_State* state = static_cast<Solver_State*>(pt[0]);
    int64_t result = 0;
    const int64_t p = *phase;
    if (p == -1) {
        Release_State(state);
    } else if (p == 0) {
        if (state) {
            state->factored = false;
            state->End_Team();
        }
    } else if (p != 11 && p != 12 && p != 13 && p != 22 && p != 23 && p != 33) {
        result = Error_Input;
    } else if (*maxfct != 1 || *mnum != 1 || (*mtype != 2 && *mtype != -2 && *mtype != 6) || *n < 1 ||
               (iparm[0] != 0 && iparm[27] != 1)) {
        result = Error_Input;
    } else {
        if (p / 10 == 1) {
            result = Analyse(state, *mtype, *n, a, ia, ja, iparm);
        } else if (!state || state->mtype != *mtype || state->n != *n) {
            result = Error_Input;
        }
        if (result == 0 && (p == 12 || p == 13 || p / 10 == 2)) result = Factorise(*state, a, iparm);
        if (result == 0 && p % 10 == 3) result = Solve(*state, *nrhs, b, x);
        // A failed analysis leaves no state; a failed factorisation leaves no factor.
    }
    pt[0] = state;
    *error = result;
}
