// The PARDISO solve path of a forward model: analysis, one factorisation, then blocks of
// right-hand sides (one per source) solved and handed to the potential-file writers.
//
// The sources are the used point electrodes (without the last one when no Jacobian is
// wanted: it adds no electrode-to-electrode row) or the valid dipoles, in increasing order.
// A source's right-hand side holds its current weights at its mesh nodes; weights are added,
// so a node shared by a dipole's two electrodes keeps both. Any failure stops the road after
// its box: the analysis, the factorisation, a solve call, a source with a node outside the
// mesh, or a writer.
#include "core/data_set.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/trace_file.h"
#include "forward/potential_files.h"
#include "forward/forward_model.h"
#include "forward/element_matrices.h"

#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/pardiso.h"
#include "platform/system_info.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One call of the solver with the matrix of the mesh's system kind. Only the solve phase reads
// b and x; the other phases are given null, which the solve phase would refuse.
void Call_Pardiso(SemiStructured& ss, void* b, void* x)
{
    CooMatrix64& m = ss.coomatrix64;
    const void* values = ss.ipcmplx ? static_cast<const void*>(m.a_cmplx) : static_cast<const void*>(m.a);
    pardiso(m.pt, &m.maxfct, &m.mnum, &m.mtype, &m.phase, &m.n, values, m.ia, m.ja, m.perm, &m.nrhs, m.iparm,
            &m.msglvl, b, x, &m.error);
}

void Trace_Memory(const char* format)
{
    if (!trace_file.enabled) return;
    Trace_Line(format, static_cast<long long>(Available_Physical_Memory()));
    trace_file.Write_Memory_Log();
}

void Box(const char* text, const char* caption, unsigned style = Box_Ok)
{
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, style);
}

// The solve's progress text of block position h (0-based) of S sources, shown and kept in
// `text` (room for 400 characters).
void Block_Progress(const Data_Set& ds, int64_t h, int64_t S, int64_t n, char* text)
{
    constexpr int room = 400;
    const SemiStructured& ss = ds.Semistructured;
    int length = ds.forward_time_model > 0
                     ? std::snprintf(text, room, "FEM T%d-electrode %lld/%lld ", ds.forward_time_model,
                                     static_cast<long long>(h), static_cast<long long>(S))
                     : std::snprintf(text, room, "FEM electrode %lld/%lld ", static_cast<long long>(h),
                                     static_cast<long long>(S));
    auto add = [&](const char* format, auto... values) {
        if (length < room) length += std::snprintf(text + length, size_t(room - length), format, values...);
    };
    if (ds.forward_time_model <= 0 && ds.use_dipoles_fem > 0) add(" dp ");
    if (ss.use_dense_rect_mesh) add(" rt ");
    else if (ss.type_ss_mesh == 0) add(" mm ");
    else if (ss.type_ss_mesh == 1) add("ss %d ", ss.nmeshz4);
    else add("sa %d ", ss.nmeshz4);
    if (ss.ipcmplx) add(" cmplx ");
    const Model_Grid& g = ds.Model_grid;
    const int32_t splice = g.num_splice_x * g.num_splice_y;
    if (splice > 1) add(" S %d/%d ", g.segment_number, splice);
    add("  n %lld", static_cast<long long>(n));
    const double percent = S > 0 ? 100.0 * double(h) / double(S) : 0;
    add("  (%.2f%%) ", percent);
    Update_Progress(text, S > 0 ? float(double(h) / double(S)) : 0.0f);
}

// The elements' matrix entries in double precision, each element's from offsets[e]; empty
// when the mesh holds no elements or a node outside the matrix.
struct Double_Element_Entries {
    std::vector<double> values;
    std::vector<int64_t> offsets;
};

Double_Element_Entries Element_Entries(const SemiStructured& ss, int64_t n)
{
    Double_Element_Entries d;
    if (!ss.elements || ss.number_elements < 1) return d;
    d.offsets.resize(size_t(ss.number_elements) + 1, 0);
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        for (int32_t c = 0; c < (el.tetra ? 4 : 8); ++c)
            if (el.node[c] < 1 || el.node[c] > n) return {};
        d.offsets[size_t(e) + 1] = d.offsets[size_t(e)] + (el.tetra ? Tetrahedron_Entries : Hexahedron_Entries);
    }
    d.values.resize(size_t(d.offsets.back()));
#pragma omp parallel for schedule(static)
    for (int32_t e = 0; e < ss.number_elements; ++e)
        Element_Entries_Double(ss.elements[e], d.values.data() + d.offsets[size_t(e)]);
    return d;
}

// Mixed-precision refinement of the `width` real solutions x of A x = b just solved with the
// single-precision factor: the residual b - A x is formed in double precision, solved with the
// same factor, and the correction added, `steps` times. The factor alone leaves an error of the
// order of its rounding times the condition of the matrix in every potential, which swamps the
// far, small potential differences of a closed tank. The matrix's own single-precision entries
// are rounded sums of element entries, and in a tank, whose water hangs on the mesh around it
// by a millionth of its conductance, those roundings alone move the weak data by percents and
// differently for every resistivity of the water; so the residual is formed from the elements'
// entries in double precision. It leaves out the terms of the mesh's outer faces, far outside
// the walls: the refined potentials are those of an outer boundary that carries no current,
// which a tank's dipole sources do not feel. Without elements the matrix's entries are used.
// Result: 0, or the solver's error code.
int64_t Refine_Real_Solutions(SemiStructured& ss, int64_t width, int32_t steps)
{
    CooMatrix64& m = ss.coomatrix64;
    const int64_t n = m.n;
    const size_t entries = size_t(width) * size_t(n) + 1;
    float* residual = Allocate_Array<float>(entries);
    float* correction = Allocate_Array<float>(entries);
    double* work = Allocate_Array<double>(entries);
    int64_t error = 0;
    if (!residual || !correction || !work) steps = 0;
    const Double_Element_Entries element = steps > 0 ? Element_Entries(ss, n) : Double_Element_Entries{};
    for (int32_t step = 0; step < steps && error == 0; ++step) {
#pragma omp parallel for schedule(static)
        for (int64_t j = 0; j < width; ++j) {
            const float* x = m.x + j * n;
            const float* b = m.b + j * n;
            double* y = work + j * n;
            for (int64_t r = 0; r < n; ++r) y[r] = double(b[r]);
            if (!element.values.empty()) {
                for (int32_t e = 0; e < ss.number_elements; ++e) {
                    const Mesh_Element& el = ss.elements[e];
                    const double* v = element.values.data() + element.offsets[size_t(e)];
                    const int32_t count = el.tetra ? Tetrahedron_Entries : Hexahedron_Entries;
                    for (int32_t q = 0; q < count; ++q) {
                        const int32_t* pair = el.tetra ? Tetrahedron_Entry_Pairs[q] : Hexahedron_Entry_Pairs[q];
                        const int64_t r = el.node[pair[0]] - 1, c = el.node[pair[1]] - 1;
                        y[r] -= v[q] * double(x[c]);
                        if (c != r) y[c] -= v[q] * double(x[r]);
                    }
                }
            } else {
                // The upper triangle, each off-diagonal entry used for both of its rows.
                for (int64_t r = 0; r < n; ++r)
                    for (int64_t k = m.ia[r] - 1; k < m.ia[r + 1] - 1; ++k) {
                        const int64_t c = m.ja[k] - 1;
                        const double a = double(m.a[k]);
                        y[r] -= a * double(x[c]);
                        if (c != r) y[c] -= a * double(x[r]);
                    }
            }
            float* f = residual + j * n;
            for (int64_t r = 0; r < n; ++r) f[r] = float(y[r]);
        }
        m.phase = 33;
        Call_Pardiso(ss, residual, correction);
        error = m.error;
        if (error != 0) break;
        const int64_t total = width * n;
#pragma omp parallel for schedule(static)
        for (int64_t k = 0; k < total; ++k) m.x[k] = float(double(m.x[k]) + double(correction[k]));
    }
    Release_Array(residual);
    Release_Array(correction);
    Release_Array(work);
    return error;
}

} // namespace

void CooMatrix64::Set_nrhs(int32_t sources, float budget)
{
    const int64_t threads = omp_get_max_threads();
    Trace_Line("Set_nrhs ssd_cache %.1f iam %d n %lld cmplx_flag %d\n", budget, int32_t(threads),
               static_cast<long long>(n), cmplx);
    const float vectors = budget * 256.0f * 1024.0f * 1024.0f / float(std::max<int64_t>(n, 1));
    nrhs = round_float(vectors);
    Trace_Line("Initial nrhs %lld\n", static_cast<long long>(nrhs));
    if (nrhs < 8) {
        nrhs = 8;
    } else {
        const int64_t cap = n > 5000000 ? 64 : n > 3700000 ? 96 : n > 2500000 ? 128 : n > 1000000 ? 192 : 256;
        nrhs = std::min(nrhs, cap);
    }
    nrhs = std::max(nrhs, threads);
    if (sources > threads) nrhs = std::min<int64_t>(nrhs, (int64_t(sources) + 1) / 2);
    if (nrhs > threads) nrhs = nrhs / threads * threads;
    Trace_Line("Final nrhs %lld\n", static_cast<long long>(nrhs));
}

int32_t CooMatrix64::Allocate_RHS_mkl()
{
    Release_RHS_mkl();
    const size_t entries = size_t(nrhs) * size_t(n) + 1;
    if (cmplx) {
        b_cmplx = Allocate_Array<float>(2 * entries);
        x_cmplx = Allocate_Array<float>(2 * entries);
    } else {
        b = Allocate_Array<float>(entries);
        x = Allocate_Array<float>(entries);
    }
    if ((cmplx && (!b_cmplx || !x_cmplx)) || (!cmplx && (!b || !x))) {
        Release_RHS_mkl();
        return 1;
    }
    return 0;
}

void CooMatrix64::Release_RHS_mkl()
{
    Release_Array(b);
    Release_Array(x);
    Release_Array(b_cmplx);
    Release_Array(x_cmplx);
}

void Count_Electrode_Blocks(int64_t& last, int64_t& blocks, int64_t m, int64_t S)
{
    blocks = m > 0 ? S / m : 0;
    last = S - m * blocks;
    if (last > 0) ++blocks;
}

int32_t Set_Dipole_Current_RHS(Data_Set& ds, int64_t n, int32_t dipole, float* real, float* complex)
{
    const Dipole_Record& d = ds.dipole_list[dipole];
    for (int32_t k = 0; k < d.number_nodes; ++k) {
        const int64_t v = d.nodes[k];
        if (v < 1 || v > n) {
            Trace_Line("Error in setting dipole current electrode %d j1 %lld i %lld\n", dipole,
                       static_cast<long long>(v), static_cast<long long>(k));
            char text[120];
            std::snprintf(text, sizeof text, "Error in setting dipole current electrode %d", dipole);
            Box(text, "Error dipole current", Box_Ok | Box_Icon_Exclamation);
            return 1;
        }
        if (complex) complex[2 * (v - 1)] += d.weights[k];
        else real[v - 1] += d.weights[k];
    }
    return 0;
}

int32_t set_elec_numbers_mkl_ss(Data_Set& ds, int32_t m, int32_t* block_sources, const int32_t* list, float* b,
                                float* b_cmplx, int64_t p)
{
    const SemiStructured& ss = ds.Semistructured;
    const int64_t n = ss.number_nodes_ss;
    const bool cmplx = ss.ipcmplx > 0;
    Trace_Line("set_elec_numbers_mkl_ss start elec1 %d ielecn[] %d %d  use_dipoles_fem %d\n", list[p - 1],
               list[p - 1], list[p - 2 + m], ds.use_dipoles_fem);
    if (cmplx) std::memset(b_cmplx, 0, sizeof(float) * 2 * size_t(m) * size_t(n));
    else std::memset(b, 0, sizeof(float) * size_t(m) * size_t(n));
    for (int32_t j = 0; j < m; ++j) {
        const int32_t s = list[p - 1 + j];
        block_sources[j] = s;
        float* real = cmplx ? nullptr : b + int64_t(j) * n;
        float* complex = cmplx ? b_cmplx + 2 * int64_t(j) * n : nullptr;
        if (ds.use_dipoles_fem > 0) {
            if (Set_Dipole_Current_RHS(ds, n, s - 1, real, complex)) return 1;
            continue;
        }
        if (s < 1 || s > ss.nelectot) {
            char text[120];
            std::snprintf(text, sizeof text, "Error in setting current electrode %d: it has no mesh nodes", s);
            Box(text, "Error electrode current", Box_Ok | Box_Icon_Exclamation);
            return 1;
        }
        const Electrode_Nodes& e = ss.elec_nodes[s - 1];
        const int32_t count = e.elec_number_nodes >= 2 ? e.elec_number_nodes : 1;
        for (int32_t k = 0; k < count; ++k) {
            const int64_t v = e.nodes[k];
            const float w = e.elec_number_nodes >= 2 ? e.weights[k] : 1.0f;
            if (v < 1 || v > n) {
                char text[120];
                std::snprintf(text, sizeof text, "Error in setting current electrode %d: node %lld is not in the mesh",
                              s, static_cast<long long>(v));
                Box(text, "Error electrode current", Box_Ok | Box_Icon_Exclamation);
                return 1;
            }
            if (cmplx) complex[2 * (v - 1)] += w;
            else real[v - 1] += w;
        }
    }
    Trace_Line("set_elec_numbers_mkl_ss end ielecn[] %d %dn\n", block_sources[0], block_sources[m - 1]);
    return 0;
}

int32_t SemiStructured::Set_Up_Permutation_MKL()
{
    CooMatrix64& m = coomatrix64;
    const char* analysis = "Setting up ss mesh matrix analysis..";
    Update_Progress(analysis, 0);
    for (int64_t r = 0; r < m.n; ++r) m.perm[r] = r + 1;
    m.phase = 11;
    Call_Pardiso(*this, nullptr, nullptr);
    cap_matrix_size = m.iparm[15] + m.iparm[16] + m.iparm[17];
    char text[300];
    std::snprintf(text, sizeof text, "Mesh matrix size %lld", static_cast<long long>(cap_matrix_size));
    Update_Progress(text, 0);
    Trace_Line("\nSet_Up_Permutation_MKL non-zeros %lld suppl %lld %lld ipcmplx %d  error code %lld\nMemory space "
               "required is %lld\n",
               static_cast<long long>(m.iparm[17]), static_cast<long long>(m.iparm[15]),
               static_cast<long long>(m.iparm[16]), ipcmplx, static_cast<long long>(m.error),
               static_cast<long long>(m.iparm[17]));
    if (m.error != 0) {
        Trace_Line("Permutation error code %lld\n", static_cast<long long>(m.error));
        Box(analysis, "Message", Box_Ok | Box_Icon_Exclamation);
        std::snprintf(text, sizeof text,
                      "Error in setting up FEM real matrix for semi-structured mesh.\nMemory space required is "
                      "%lld\nError code %lld\n",
                      static_cast<long long>(m.iparm[17]), static_cast<long long>(m.error));
        Box(text, "Finite-element solution real permutation routine A");
        return 1;
    }
    Trace_Line("Permutation completed\n\n");
    return 0;
}

int32_t SemiStructured::Set_Up_Factorisation_MKL(char* text, int32_t nelec_use, float ssd_cache)
{
    CooMatrix64& m = coomatrix64;
    m.Set_nrhs(nelec_use, ssd_cache);
    m.nrhs = std::min<int64_t>(m.nrhs, 32);
    const char* kind = ipcmplx > 0 ? "MKL factorization cmplx " : "MKL factorization real ";
    if (use_dense_rect_mesh) std::snprintf(text, 256, "%sn %lld rt", kind, static_cast<long long>(m.n));
    else std::snprintf(text, 256, "%s n %d ss", kind, number_nodes_ss);
    Update_Progress(text, 0);
    m.phase = 22;
    Call_Pardiso(*this, nullptr, nullptr);
    if (m.error == -4 && m.mtype == 2) {
        // A positive definite matrix whose single-precision Cholesky factor meets a pivot that
        // rounds to zero or below: a tank's outside is a million times more resistive than its
        // water, and where the padding is all outside (walls on the outer grid lines) that
        // happens. The symmetric indefinite factor takes such a pivot (as one negative pivot or
        // a perturbed one) instead of stopping, and the refinement of every solution takes the
        // result back to the matrix's own. A matrix that is truly not positive definite (a
        // conductivity below zero) has negative pivots by the hundred: it stays refused.
        Trace_Line("Zero pivot in the positive definite factor: factorising as symmetric indefinite\n");
        m.phase = -1;
        Call_Pardiso(*this, nullptr, nullptr);
        m.mtype = -2;
        m.phase = 12;
        Call_Pardiso(*this, nullptr, nullptr);
        const int64_t negative = m.iparm[22], allowed = std::max<int64_t>(1, m.n / 10000);
        Trace_Line("Symmetric indefinite factor: error %lld, %lld negative pivots of %lld\n",
                   static_cast<long long>(m.error), static_cast<long long>(negative), static_cast<long long>(m.n));
        if (m.error != 0 || negative > allowed) {
            // The first refusal is the one to report.
            m.phase = -1;
            Call_Pardiso(*this, nullptr, nullptr);
            m.mtype = 2;
            m.error = -4;
        }
    }
    if (m.error != 0) {
        char box[160];
        std::snprintf(box, sizeof box, "Error in solving finite-element real matrix.\nError code %lld\n",
                      static_cast<long long>(m.error));
        Box(box, "Finite-element solution real routine");
        return 1;
    }
    return 0;
}

void SemiStructured::Release_MKL()
{
    coomatrix64.phase = -1;
    Call_Pardiso(*this, nullptr, nullptr);
}

int32_t Data_Set::Solve_mkl_ll_ss(Window* window)
{
    SemiStructured& ss = Semistructured;
    CooMatrix64& m = ss.coomatrix64;
    const int64_t n = m.n;
    const bool dipoles = use_dipoles_fem > 0;
    const int32_t jacob = LS_method.jacob;
    Trace_Line("Start Data_Set::Solve_mkl_ll_ss() neqns %lld\n", static_cast<long long>(n));
    const int32_t N = dipoles ? num_cp_dipoles : num_point_elecs;
    Potential_Pairs& store = Model_grid.Potential_pairs;
    int32_t* list = Allocate_Array<int32_t>(size_t(N) + 1);
    int32_t* block_sources = Allocate_Array<int32_t>(size_t(N) + 1);
    if (!list || !block_sources || store.Allocate_Offsets(N)) {
        Release_Array(list);
        Release_Array(block_sources);
        Report_Allocation_Failure("Data_Set::Solve_mkl_ll_ss", "source list\nblock sources\npotential offsets");
        return 1;
    }
    Trace_Line("Data_Set::Solve_mkl_ll_ss() start nelec %d ipcmplx %d neqns %lld use_dipoles_fem %d\nelec  node\n", N,
               ss.ipcmplx, static_cast<long long>(n), use_dipoles_fem);

    // The sources, in increasing order.
    int32_t S = 0;
    for (int32_t s = 1; s <= N; ++s) {
        const bool source = dipoles ? dipole_list[s - 1].valid > 0
                                    : point_elec[s - 1].used_flag > 0 && (jacob != 0 || s < N);
        if (source) list[S++] = s;
    }
    Trace_Line(dipoles ? "Number of dipoles %d used %d\n" : "Number of point electrodes %d used %d\n", N, S);
    Trace_Line("Number of electrodes used %d\n", S);
    max_potentials_nodes = std::max(max_potentials_nodes, n * S);
    store.nelecs = N;
    m.Set_nrhs(S, float(Data_lim_sys.ssd_cache));
    store.offset_v[0] = 0;
    Trace_Line("Solve_m_ll_ss neqns %lld nelec_uses %d nelec %d  nrhs %lld\n", static_cast<long long>(n), S, N,
               static_cast<long long>(m.nrhs));

    int32_t result = 0;
    if (m.Allocate_RHS_mkl()) {
        m.nrhs /= 2;
        Trace_Line("Insufficient memory. Reduce nrhs by half to %lld\n", static_cast<long long>(m.nrhs));
        if (m.nrhs < 1 || m.Allocate_RHS_mkl()) {
            Box("Insufficient memory to calculate potentials in FEM.\n", "Info");
            result = 1;
        }
    }
    if (result == 0) result = Create_Potential_Files(*this, jacob);

    int64_t last = 0, blocks = 0, count = 0, node_offset = 0;
    if (result == 0) {
        Count_Electrode_Blocks(last, blocks, m.nrhs, S);
        Trace_Line("Start loop i4 %lld i1 %lld nblk %lld nelec_uses %d neqns %lld\n", static_cast<long long>(last),
                   static_cast<long long>(blocks), static_cast<long long>(m.nrhs), S, static_cast<long long>(n));
    }
    const int64_t block_size = m.nrhs;
    char text[420];
    for (int64_t i = 1; i <= blocks && result == 0; ++i) {
        const int64_t h = (i - 1) * block_size;
        Block_Progress(*this, h, S, n, text);
        if (i == blocks && last > 0) m.nrhs = last;
        const int32_t width = int32_t(m.nrhs);
        if (set_elec_numbers_mkl_ss(*this, width, block_sources, list, m.b, m.b_cmplx, h + 1)) {
            result = 1;
            break;
        }
        m.phase = 33;
        if (ss.ipcmplx) Call_Pardiso(ss, m.b_cmplx, m.x_cmplx);
        else Call_Pardiso(ss, m.b, m.x);
        if (m.error == 0 && !ss.ipcmplx && ss.refine_steps > 0) m.error = Refine_Real_Solutions(ss, width, ss.refine_steps);
        if (m.error != 0) {
            char box[160];
            std::snprintf(box, sizeof box, "Error in the finite-element solve of the potentials.\nError code %lld\n",
                          static_cast<long long>(m.error));
            Box(box, "Finite-element solution real routine");
            result = 1;
            break;
        }
        int32_t code = seq_save_vpot_nblk_mkl_ss(*this, n, store.offset_v, block_sources, count, width, m.x,
                                                 m.x_cmplx, N);
        if (code == 0 && jacob) {
            std::strcat(text, " J");
            Update_Progress(text, float(double(h) / double(std::max(S, 1))));
            code = Save_Pot_Jacob_mkl(*this, ss.ipcmplx, jacob, width, n, store.offset_pot, node_offset,
                                      block_sources, m.x, m.x_cmplx, window);
        }
        if (code != 0) {
            Box("Error in saving Jacobian.\n", "Info");
            result = code;
            break;
        }
        Trace_Line("il %lld end\n", static_cast<long long>(i));
    }
    if (result == 0) {
        Trace_Line("End Start loop i4 %lld i1 %lld nblk %lld\n", static_cast<long long>(last),
                   static_cast<long long>(blocks), static_cast<long long>(m.nrhs));
        Update_Progress("Forward modelling solving electrodes semistructured end", 0);
        Trace_Line("Solve_m_ll_ss end\n");
        store.kpot = count;
    }
    m.Release_RHS_mkl();
    Release_Array(list);
    Release_Array(block_sources);
    return result;
}

int32_t Data_Set::Use_MKL_Solver(Window* window)
{
    SemiStructured& ss = Semistructured;
    CooMatrix64& m = ss.coomatrix64;
    Trace_Memory("Data_Set::Use_MKL_Solver() start mem_free_check %lld\n");
    uint64_t start = Tick_Count();
    char text[256];
    if (forward_time_model > 0) std::snprintf(text, sizeof text, "FEM modeling-Setting mesh T%d", forward_time_model);
    else std::snprintf(text, sizeof text, "Finite-element modeling - Setting ss mesh %d nodes", ss.number_nodes_ss);
    Update_Progress(text, 0);
    Trace_Line("Analysis MKL\n");
    int32_t result = ss.Set_Up_Permutation_MKL();
    time_set += float(Tick_Count() - start);

    if (result == 0) {
        if (forward_time_model > 0) {
            std::snprintf(text, sizeof text, "FEM modeling solving ss mesh  nodes %d Time %.2f\n", ss.number_nodes_ss,
                          double(forward_time_model));
        } else {
            const Model_Grid& g = Model_grid;
            const int32_t splice = g.num_splice_x * g.num_splice_y;
            int length = std::snprintf(text, sizeof text, "Finite-element modeling - Factor semi-structured mesh nodes %d ",
                                       ss.number_nodes_ss);
            if (splice > 1) std::snprintf(text + length, sizeof text - length, "  S %d/%d", g.segment_number, splice);
        }
        Update_Progress(text, 0);
        start = Tick_Count();
        result = ss.Set_Up_Factorisation_MKL(text, nelec_use, float(Data_lim_sys.ssd_cache));
        Trace_Line("After Set_Up_Factorisation_MKL ierr %d\n", result);
        time_fac += float(Tick_Count() - start);
    }
    if (result == 0) {
        start = Tick_Count();
        result = Solve_mkl_ll_ss(window);
        time_solve += float(Tick_Count() - start);
    }

    m.Release_RHS_mkl();
    m.Release_CSR_Arrays();
    ss.Release_MKL();
    Trace_Memory("Data_Set::Use_MKL_Solver() emd   mem_free_check %lld\n");
    return result;
}
