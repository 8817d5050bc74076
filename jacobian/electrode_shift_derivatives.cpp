// Shifted forward models and the sparse Jacobian of the data with respect to the electrode
// coordinates (see electrode_shift.h).
//
// The matrix is factorised once; each move is one single-right-hand-side solve. The moved
// electrode's records (position, main and mesh nodes and weights) are saved before its x move
// and put back after each move and on every exit, so the mesh's electrodes are as before
// whatever happens. The refinement always runs on the PARDISO road; the user's solver choice
// is put back when it ends.
//
// A datum's potentials after a move: the moved electrode's potentials U (reciprocity gives the
// potential at a moved receiver as that at the source electrode for a source at the
// receiver), the datum's stored pair potentials for the pairs that do not involve it. An
// electrode the datum's layout does not use (a remote pole) contributes 0, as its stored pair
// potentials do.
#include "jacobian/electrode_shift.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "forward/apparent_resistivity.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/pardiso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Entries of one datum's slot while the columns are formed: two per electrode of a datum.
constexpr int64_t Slot = 8;

void Box(Window* window, const char* text, const char* caption, unsigned style = Box_Ok | Box_Icon_Exclamation)
{
    Trace_Line("%s\n", text);
    Message_Box(window, text, caption, style);
}

// The solver choice is the user's: the refinement uses PARDISO for its own run only.
class Solver_Choice_Kept {
public:
    explicit Solver_Choice_Kept(int32_t& setting) : setting_(setting), saved_(setting) { setting_ = 0; }
    ~Solver_Choice_Kept() { setting_ = saved_; }
    Solver_Choice_Kept(const Solver_Choice_Kept&) = delete;
    Solver_Choice_Kept& operator=(const Solver_Choice_Kept&) = delete;

private:
    int32_t& setting_;
    int32_t saved_;
};

// The moved electrode's records, put back by Restore.
struct Saved_Electrode {
    Point_Electrode point;
    Electrode_Nodes mesh_nodes;
    int32_t mesh_node = 0;

    void Save(const Data_Set& ds, int32_t e)
    {
        point = ds.point_elec[e];
        mesh_nodes = ds.Semistructured.elec_nodes[e];
        mesh_node = ds.Semistructured.elec_node_ss[e];
    }
    void Restore(Data_Set& ds, int32_t e) const
    {
        ds.point_elec[e] = point;
        ds.Semistructured.elec_nodes[e] = mesh_nodes;
        ds.Semistructured.elec_node_ss[e] = mesh_node;
    }
};

// The arrays of one refinement for E electrodes, released by the end of the inversion run
// (zero-filled: shift_diag and ca_shift of a parameter no datum touches stay 0).
int32_t Allocate_Shift_Arrays(Data_Set& ds, int32_t E)
{
    const size_t data = size_t(std::max(ds.mdata, 0)), parameters = 2 * size_t(E) + 1;
    Release_Shift_Arrays(ds);
    ds.jac_shift = Allocate_Array<float>(Slot * data + 1);
    ds.jac_shift_col = Allocate_Array<int32_t>(Slot * data + 1);
    ds.jac_shift_row = Allocate_Array<int32_t>(data + 1);
    ds.jac_shift_count = Allocate_Array<int32_t>(data + 1);
    ds.ca_shift = Allocate_Array<double>(parameters);
    ds.elec_shift = Allocate_Array<float>(parameters);
    ds.LS_method.shift_diag = Allocate_Array<double>(parameters);
    if (ds.jac_shift && ds.jac_shift_col && ds.jac_shift_row && ds.jac_shift_count && ds.ca_shift && ds.elec_shift &&
        ds.LS_method.shift_diag)
        return 0;
    Report_Allocation_Failure("the electrode shift arrays",
                              "jac_shift\njac_shift_col\njac_shift_row\njac_shift_count\nca_shift\nelec_shift\nshift_diag");
    return 1;
}

// The rows from their slots into compressed rows with 1-based starts.
void Compress_Shift_Rows(Data_Set& ds)
{
    int64_t next = 0;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        ds.jac_shift_row[i] = int32_t(next + 1);
        const int32_t count = ds.jac_shift_count[i];
        for (int32_t k = 0; k < count; ++k) {
            ds.jac_shift[next + k] = ds.jac_shift[Slot * i + k];
            ds.jac_shift_col[next + k] = ds.jac_shift_col[Slot * i + k];
        }
        next += count;
    }
    ds.jac_shift_row[ds.mdata] = int32_t(next + 1);
}

// One shifted solve of electrode t along `axis` on the factorised matrix: move, tie, solve,
// potentials, column. 0 or the failure's code; the caller restores the electrode.
int32_t Shifted_Solve(Data_Set& ds, int32_t axis, int32_t j, int32_t t, float* U)
{
    SemiStructured& ss = ds.Semistructured;
    CooMatrix64& m = ss.coomatrix64;
    Model_Grid& g = ds.Model_grid;
    Point_Electrode& e = ds.point_elec[t - 1];
    (axis == 0 ? e.xloc : e.yloc) += Electrode_Shift_Step;
    if (ds.Calculate_One_Point_Electrode_Nodes_Numbers_Shift(t - 1, g.xmesh, g.ymesh, g.zmesh) != 0) return 1;
    if (set_elec_numbers_mkl_ss_shift(ds, t, m.b, nullptr) != 0) return 1;
    m.phase = 33;
    pardiso(m.pt, &m.maxfct, &m.mnum, &m.mtype, &m.phase, &m.n, m.a, m.ia, m.ja, m.perm, &m.nrhs, m.iparm,
            &m.msglvl, m.b, m.x, &m.error);
    if (m.error != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Error in the finite-element solve of the potentials.\nError code %lld\n",
                      static_cast<long long>(m.error));
        Box(nullptr, text, "Finite-element solution real routine", Box_Ok);
        return 1;
    }
    const int32_t bad = seq_save_vpot_fem_mkl_ss_real_shift(ds, t, m.n, U, m.x, ds.num_point_elecs);
    if (bad != 0) return bad;
    Calculate_Electrode_Shift_Derivatives(ds, axis, j, t, ds.mdata, Electrode_Shift_Step_Float, U);
    return 0;
}

} // namespace

int32_t Forward_Model_Real_Shift(Data_Set& ds, Window* window)
{
    if (ds.use_dipoles_fem == 1) {
        Box(window,
            "The electrode positions cannot be refined with dipole sources.\nSwitch the dipole sources off to refine "
            "the electrode positions.",
            "Message");
        return 1;
    }
    Update_Progress("Forward Modeling Real", 0);
    Model_Grid& g = ds.Model_grid;
    int32_t result = ds.Set_Model_Mesh_XYZ();
    if (result == 0) {
        ds.Set_Model_Blocks_Volumes_And_Mesh_Limits();
        // The coordinates tie the electrodes to main-mesh nodes again; the built mesh's numbers
        // go back into their records, as the mesh set-up left them.
        result = ds.set_elec_positions_node_semistructured();
    }
    if (result == 0) {
        Update_Progress("Set mesh conductivity", 0);
        result = g.Set_Conductivity(ds.rt);
        if (result != 0) {
            char text[120];
            std::snprintf(text, sizeof text, "Error number %d in Set_Conductivity\nin Forward_Model_Real", result);
            Box(window, text, "Message");
        }
    }
    if (result == 0) {
        Update_Progress("Adjust mesh conductivity", 0);
        g.Shift_Mesh_Conductivity();
        if (FILE* f = std::fopen(ds.grrowt_elec_shift, "wb")) {
            std::fclose(f);
            Delete_File(ds.grrowt_elec_shift);
        }
        result = Forward_Model_FEM_MKL_ll_shift(ds, window);
        if (result > 0) {
            char text[120];
            std::snprintf(text, sizeof text, "Error %d in Forward_Model_FEM_MKL_ll_shift", result);
            Box(window, text, "Message");
        }
    }
    Delete_File(ds.LS_method.jacobfx_file);
    Delete_File(ds.v_file);
    return result;
}

int32_t Forward_Model_FEM_MKL_ll_shift(Data_Set& ds, Window* window)
{
    const Solver_Choice_Kept kept(ds.Data_lim_sys.cpu_type_solver);
    SemiStructured& ss = ds.Semistructured;
    char text[160];
    if (ds.forward_time_model > 0)
        std::snprintf(text, sizeof text, "FEM Modeling Setting matrices ss T%d", ds.forward_time_model);
    else
        std::snprintf(text, sizeof text, "FEM Modeling Setting matrices ss");
    Update_Progress(text, 0);
    const Model_Grid& g = ds.Model_grid;
    const int32_t result =
        ss.Set_Up_Cap_Matrix_MKL_Blk(ds.LS_method.jacob, g.cell_cond, g.cell_cond_imag, ds.LS_method.jacobfx_file, window);
    if (result != 0) {
        Update_Progress("Error in calculating ss capacitence matrix", 0);
        Box(nullptr, "Error in calculating ss capacitence matrix", "Finite-element capacitence matrix real routine",
            Box_Ok);
        return result;
    }
    if (ds.forward_time_model > 0)
        std::snprintf(text, sizeof text, "FEM modeling T%d - Setting ss grid", ds.forward_time_model);
    else
        std::snprintf(text, sizeof text, "FEM Modeling-Setting grid ss");
    Update_Progress(text, 0);
    // Without the compressed rows there is nothing to solve.
    if (ss.Set_Up_CSR_Matrix_MKL(ds.System_config.buffer_folder) < 1) return 1;
    return Use_MKL_Solver_Shift(ds, window);
}

int32_t Use_MKL_Solver_Shift(Data_Set& ds, Window* window)
{
    SemiStructured& ss = ds.Semistructured;
    CooMatrix64& m = ss.coomatrix64;
    char text[256];
    if (ds.forward_time_model > 0) std::snprintf(text, sizeof text, "FEM modeling-Setting mesh T%d", ds.forward_time_model);
    else std::snprintf(text, sizeof text, "Finite-element modeling - Setting ss mesh %d nodes", ss.number_nodes_ss);
    Update_Progress(text, 0);
    int32_t result = ss.Set_Up_Permutation_MKL();
    if (result == 0) {
        if (ds.forward_time_model > 0)
            std::snprintf(text, sizeof text, "FEM modeling solving ss mesh %d nodes T%d", ss.number_nodes_ss,
                          ds.forward_time_model);
        else
            std::snprintf(text, sizeof text, "Finite-element modeling - Factor ss mesh %d nodes", ss.number_nodes_ss);
        Update_Progress(text, 0);
        // A failed factorisation has told the user; there is nothing to solve with.
        result = ss.Set_Up_Factorisation_MKL(text, ds.nelec_use, float(ds.Data_lim_sys.ssd_cache));
    }
    if (result == 0) result = Solve_mkl_ll_ss_shift(ds, window);
    Reset_Shift_Arrays(m);
    m.Release_CSR_Arrays();
    ss.Release_MKL();
    return result;
}

int32_t Solve_mkl_ll_ss_shift(Data_Set& ds, Window* window)
{
    (void)window;
    SemiStructured& ss = ds.Semistructured;
    CooMatrix64& m = ss.coomatrix64;
    const int32_t N = std::min(ds.num_point_elecs, ss.nelectot);
    int32_t* list = Allocate_Array<int32_t>(size_t(std::max(N, 0)) + 1);
    int32_t E = 0;
    if (list)
        for (int32_t t = 1; t <= N; ++t)
            if (ds.point_elec[t - 1].used_flag > 0) list[E++] = t;
    ds.nelec_use = E;
    char text[300];
    std::snprintf(text, sizeof text,
                  "Calculate Jacobian for electrodes x and y shifts. Number of data points %d. Number of electrodes %d",
                  ds.mdata, ds.num_point_elecs);
    Update_Progress(text, 0);

    const int64_t n = m.n;
    m.nrhs = 1;
    Reset_Shift_Arrays(m);
    m.b = Allocate_Array<float>(size_t(n) + 1);
    m.x = Allocate_Array<float>(size_t(n) + 1);
    float* U = Allocate_Array<float>(size_t(std::max(ds.num_point_elecs, 0)) + 1);
    int32_t result = 0;
    if (!list || !m.b || !m.x || !U) {
        Report_Allocation_Failure("the electrode shift solve", "electrode list\nright-hand side\nsolution\nU");
        result = 1;
    }
    if (result == 0) result = Allocate_Shift_Arrays(ds, E);

    Saved_Electrode saved;
    for (int32_t j = 1; j <= E && result == 0; ++j) {
        const int32_t t = list[j - 1];
        saved.Save(ds, t - 1);
        for (int32_t axis = 0; axis < 2 && result == 0; ++axis) {
            Print_FEM_Progress_Shift(ds, axis, j, E, n);
            result = Shifted_Solve(ds, axis, j, t, U);
            saved.Restore(ds, t - 1);
        }
    }
    if (result == 0) {
        Compress_Shift_Rows(ds);
        Subtract_Position_Damping_Shift(ds, E, list);
        const long long full = 2LL * ds.mdata * E;
        const int32_t sparse = ds.jac_shift_row[ds.mdata] - 1;
        Trace_Line("Size of full Jacobian %lld. Size of sparse Jacobian %d. Ratio %.3f\n", full, sparse,
                   full > 0 ? double(sparse) / double(full) : 0.0);
    }
    Release_Array(U);
    Reset_Shift_Arrays(m);
    Update_Progress("Forward modelling solving electrodes shifts end", 0);
    Release_Array(list);
    return result;
}

void Print_FEM_Progress_Shift(const Data_Set& ds, int32_t axis, int32_t j, int32_t E, int64_t n)
{
    constexpr int room = 400;
    char text[room];
    const SemiStructured& ss = ds.Semistructured;
    int length = std::snprintf(text, room, "FEM electrode %d/%d ", j, E);
    auto add = [&](const char* format, auto... values) {
        if (length < room) length += std::snprintf(text + length, size_t(room - length), format, values...);
    };
    if (ds.use_dipoles_fem > 0) add(" dp ");
    if (ss.use_dense_rect_mesh == 1) add(" rt ");
    else if (ss.type_ss_mesh == 0) add(" mm ");
    else if (ss.type_ss_mesh == 1) add("ss %d ", ss.nmeshz4);
    else add("sa %d ", ss.nmeshz4);
    if (ss.ipcmplx > 0) add(" cmplx ");
    const Model_Grid& g = ds.Model_grid;
    const int32_t splice = g.num_splice_x * g.num_splice_y;
    if (splice > 1) add(" S %d/%d ", g.segment_number, splice);
    const double done = E > 0 ? double(j - 1) / double(E) : 0.0;
    add("  n %d", int32_t(n));
    add("  (%.2f%%) ", 100.0 * done);
    add(axis == 0 ? " x" : " y");
    Update_Progress(text, float(done));
}

int32_t set_elec_numbers_mkl_ss_shift(Data_Set& ds, int32_t t, float* rhs, float* rhs_cmplx)
{
    (void)rhs_cmplx;
    SemiStructured& ss = ds.Semistructured;
    ss.ipcmplx = 0;
    const int64_t n = ss.coomatrix64.n;
    std::fill(rhs, rhs + n, 0.0f);
    const Electrode_Nodes& e = ss.elec_nodes[t - 1];
    const int32_t count = std::max(e.elec_number_nodes, 1);
    for (int32_t k = 0; k < count; ++k) {
        const int64_t v = e.nodes[k];
        if (v < 1 || v > n) {
            char text[120];
            std::snprintf(text, sizeof text, "Error in setting current electrode %d: node %lld is not in the mesh", t,
                          static_cast<long long>(v));
            Box(nullptr, text, "Error electrode current");
            return 1;
        }
        rhs[v - 1] = count > 1 ? e.weights[k] : 1.0f;
    }
    return 0;
}

int32_t seq_save_vpot_fem_mkl_ss_real_shift(Data_Set& ds, int32_t t, int64_t n, float* U, const float* solution,
                                            int32_t count)
{
    const SemiStructured& ss = ds.Semistructured;
    std::fill(U, U + count, 0.0f);
    int32_t bad = 0;
    for (int32_t k = 1; k <= std::min(count, ss.nelectot); ++k) {
        if (k == t || ds.point_elec[k - 1].used_flag <= 0) continue;
        const Electrode_Nodes& e = ss.elec_nodes[k - 1];
        double sum = 0;
        for (int32_t q = 0; q < e.elec_number_nodes; ++q) {
            const int64_t v = e.nodes[q];
            if (v < 1 || v > n) {
                ++bad;
                continue;
            }
            sum += double(solution[v - 1]) * e.weights[q];
        }
        U[k - 1] = float(sum);
    }
    if (bad > 0) {
        char text[120];
        std::snprintf(text, sizeof text, "There were %d error in setting the node number for electrodes", bad);
        Box(nullptr, text, "Error Message 1");
    }
    return bad;
}

void Calculate_Electrode_Shift_Derivatives(Data_Set& ds, int32_t axis, int32_t j, int32_t t, int32_t mdata,
                                           float step, const float* U)
{
    const int32_t c = 2 * j + axis - 1;
    const int32_t moved = t - 1;
    double S2 = 0, Sr = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        const Data_Point& p = ds.data_point[i];
        const int32_t electrodes = Datum_Electrode_Count(ds.array, p.num_elec);
        const bool has_c2 = electrodes == 4, has_p2 = electrodes >= 3;
        // The potential at one of the datum's electrodes for the moved source; 0 at an absent one.
        auto at = [&](bool present, int32_t k) {
            return present && k >= 0 && k < ds.num_point_elecs ? double(U[k]) : 0.0;
        };
        const double g = double(float(1.0 / p.gfacm));
        const double v11 = p.volt_c1p1, v12 = p.volt_c1p2, v21 = p.volt_c2p1, v22 = p.volt_c2p2;
        const double rho0 = (v11 - v12 - v21 + v22) * g;
        double rho1;
        if (moved == p.nc1) rho1 = (at(true, p.np1) - at(has_p2, p.np2) - v21 + v22) * g;
        else if (has_c2 && moved == p.nc2) rho1 = (v11 - v12 - at(true, p.np1) + at(has_p2, p.np2)) * g;
        else if (moved == p.np1) rho1 = (at(true, p.nc1) - v12 - at(has_c2, p.nc2) + v22) * g;
        else if (has_p2 && moved == p.np2) rho1 = (v11 - at(true, p.nc1) - v21 + at(has_c2, p.nc2)) * g;
        else continue;
        // ln is not defined for a non-positive value: no derivative for the datum.
        if (!(rho0 > 0) || !(rho1 > 0)) continue;
        const float value = float((std::log(rho1) - std::log(rho0)) / double(step));
        int32_t& count = ds.jac_shift_count[i];
        if (count >= Slot) continue;
        ds.jac_shift[Slot * i + count] = value;
        ds.jac_shift_col[Slot * i + count] = c;
        ++count;
        S2 += double(value) * value;
        Sr += double(value) * ds.ydiff[i];
    }
    ds.LS_method.shift_diag[c - 1] = S2;
    ds.ca_shift[c - 1] = Sr;
}

void Subtract_Position_Damping_Shift(Data_Set& ds, int32_t E, const int32_t* list)
{
    const double lambda = ds.LS_method.elec_shift_damp;
    for (int32_t j = 1; j <= E; ++j) {
        const Point_Electrode& now = ds.point_elec[list[j - 1] - 1];
        const Point_Electrode& saved = ds.point_elec_backup[list[j - 1] - 1];
        ds.ca_shift[2 * j - 2] -= lambda * (now.xloc - saved.xloc);
        ds.ca_shift[2 * j - 1] -= lambda * (now.yloc - saved.yloc);
    }
}

void Reset_Shift_Arrays(CooMatrix64& matrix) { matrix.Release_RHS_mkl(); }

void Release_Shift_Arrays(Data_Set& ds)
{
    Release_Array(ds.jac_shift);
    Release_Array(ds.jac_shift_col);
    Release_Array(ds.jac_shift_row);
    Release_Array(ds.jac_shift_count);
    Release_Array(ds.ca_shift);
    Release_Array(ds.elec_shift);
    Release_Array(ds.LS_method.shift_diag);
}
