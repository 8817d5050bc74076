// The mesh driver: builds the finite-element mesh of Semistructured for the present model
// grid and ties the electrodes to it.
//
// Call_Start_SemiStructured lays out the rectangular mesh the driver starts from. The driver
// then allocates the mesh arrays, runs one generator pair (the dense rectangular mesh when
// use_dense_rect_mesh is 1, the adaptive mesh otherwise), maps the electrodes' main-mesh nodes
// into the new mesh, sets up the dipole sources, and marks the inner elements for the
// Jacobian. A mesh that cannot be built (arrays refused, a generator that gives up, an
// element of zero or negative volume) is reported by the step that found it and ends the
// build with 1, so no caller solves on a half-built or folded mesh.
#include "core/data_set.h"
#include "core/program_instances.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/element_volume_check.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <algorithm>
#include <iterator>

namespace {

// Trace of three rectangular-mesh nodes spread over the mesh.
void Trace_Main_Nodes(const char* head, const Model_Grid& g)
{
    if (!trace_file.enabled || !g.xnodet || !g.ynodet || !g.znodet) return;
    const int64_t count = int64_t(g.lx) * g.ly * (int64_t(g.lz) + g.nwater);
    auto at = [&](int64_t n) { return std::clamp<int64_t>(n, 0, std::max<int64_t>(count - 1, 0)); };
    const int64_t a = at(0), b = at(5000), c = at(15000);
    Trace_Line("%s xnodet[0,5000,15000] %.3f %.3f %.3f  ynodet %.3f %.3f %.3f   znodet %.3f %.3f %.3f\n", head,
               g.xnodet[a], g.xnodet[b], g.xnodet[c], g.ynodet[a], g.ynodet[b], g.ynodet[c], g.znodet[a],
               g.znodet[b], g.znodet[c]);
}

} // namespace

bool Data_Set::Has_Remote_Electrode_Data() const
{
    if (!data_point) return false;
    for (int32_t i = 0; i < mdata; ++i)
        if (data_point[i].num_elec < 4) return true;
    return false;
}

int32_t Data_Set::Call_Start_SemiStructured()
{
    const int32_t result = Set_Model_Mesh_XYZ();
    if (result == 0) Set_Model_Blocks_Volumes_And_Mesh_Limits();
    Trace_Main_Nodes("Data_Set::Call_Start_SemiStructured", Model_grid);
    return result;
}

void Data_Set::Use_Tank_Dipole_Sources()
{
    // A segment's work copy takes its sources from the main data set's run.
    if (this == Data_sub) return;
    Held_Setting<int32_t>& held = held_settings.use_dipoles_fem;
    if (Model_grid.tank.model == 1)
        held.Impose(use_dipoles_fem, Tank_Kind, Held_At_Least, 1);
    else
        held.Give_Back(use_dipoles_fem, Tank_Kind);
    dipoles_for_tank = held.Held_By(Tank_Kind) && held.Users_Value(use_dipoles_fem) == 0 ? 1 : 0;
}

int32_t Data_Set::Start_SemiStructured(Window* window)
{
    Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    const int32_t reduceside = LS_method.reduceside;
    Use_Tank_Dipole_Sources();
    if (trace_file.enabled) {
        const int64_t last = std::max<int64_t>(int64_t(g.lx) * g.ly * (int64_t(g.lz) + g.nwater) - 1, 0);
        Trace_Line("\nStarting Data_Set::Start_SemiStructured nlayers %d nmodel_blocks %d reduseside %d\nxnodet %8.4f "
                   "%8.4f %8.4f ynodet %8.4f %8.4f %8.4f  Model_grid.Potential_pairs.ipcmplx %d\n",
                   g.nlayers, g.nmodel_blocks, reduceside, g.xnodet[0], g.xnodet[last / 2], g.xnodet[last],
                   g.ynodet[0], g.ynodet[last / 2], g.ynodet[last], g.Potential_pairs.ipcmplx);
        Trace_Line("Semistructured.use_dense_rect_mesh %d use_semi_structured_mesh %d Semistructured.type_ss_mesh %d "
                   "use_dipoles_fem %d\n",
                   ss.use_dense_rect_mesh, use_semi_structured_mesh, ss.type_ss_mesh, use_dipoles_fem);
    }
    const int32_t num_splice = g.num_splice_x * g.num_splice_y;
    Trace_Line("Model_grid.Cal_num_splice_xy() %d\n", num_splice);
    if (num_splice > 1) Trace_Line("Model_grid.Get_Segment_Number() %d\n", num_splice);

    Update_Progress("Generating elements..", 0);
    const uint64_t start = Tick_Count();

    g.Set_Model_Blocks_Mesh_Limits();
    Trace_Line("Semistructured.Allocate_Arrays_ss()\n");
    int32_t result = ss.Allocate_Arrays_ss(num_splice, g.lx, g.ly, g.lz, g.nwater, g.ngridx, g.ngridy, g.ixfirst,
                                           g.jyfirst, g.nenodes, g.Potential_pairs.ipcmplx, g.ngridx * g.ngridy,
                                           num_point_elecs, g.nlayers, g.blocks, reduceside);

    // The main-mesh nodes the adaptive generator numbers its corners against.
    const int64_t main_nodes = int64_t(std::max(ss.number_nodes_main, 0)) + 1;
    Release_Array(xmain);
    Release_Array(ymain);
    Release_Array(zmain);
    xmain = Allocate_Array<float>(main_nodes);
    ymain = Allocate_Array<float>(main_nodes);
    zmain = Allocate_Array<float>(main_nodes);
    if (result == 0 && (!xmain || !ymain || !zmain)) {
        Report_Allocation_Failure("Data_Set::Start_SemiStructured", "xmain\nymain\nzmain\n");
        result = 1;
    }

    if (result == 0) {
        for (int32_t i = 0; i < ss.lx; ++i) ss.xgrid_line[i] = g.xnodet[0] + g.xmesh[i];
        for (int32_t j = 0; j < ss.ly; ++j) ss.ygrid_line[j] = g.ynodet[0] + g.ymesh[j];
        if (ss.lx >= 3 && ss.ly >= 3)
            Trace_Line("xgrid line %8.4f %8.4f %8.4f  ygrid line %8.4f %8.4f %8.4f\n", ss.xgrid_line[0],
                       ss.xgrid_line[1], ss.xgrid_line[2], ss.ygrid_line[0], ss.ygrid_line[1], ss.ygrid_line[2]);

        ss.Find_ngridz(g.meshz, g.borehole_levels.empty() ? 0 : g.Layer_Mesh_Intervals(g.nlayers));
        ss.Copy_Block_Layer_Map();
        ss.remote_electrode_jacobian = Has_Remote_Electrode_Data() ? 1 : 0;
        ss.Set_Jacobian_Limits(reduceside);
        ss.fixed_cells = g.Tank_Outside_Cell_Flags(ss.fixed_cell_count);
        Check_Model_Cell_Electrodes();

        const int32_t depths = std::clamp(g.nlayers + 1, 0, static_cast<int32_t>(std::size(ss.layer_depths)));
        for (int32_t l = 0; l < depths; ++l) ss.layer_depths[l] = g.zdepth[l];

        Trace_Line("Selecting ss meshing method  use_dense_rect_mesh %d   type_ss_mesh %d   type_ss_ver %d\n",
                   ss.use_dense_rect_mesh, ss.type_ss_mesh, ss.type_ss_ver);
        if (ss.use_dense_rect_mesh == 1) {
            Trace_Line("using Generate_SemiStructured_Mesh_Nodes_Rect()\n");
            result = Generate_SemiStructured_Mesh_Nodes_Rect();
            if (result == 0) result = Generate_SemiStructured_Mesh_Elements_Rect_Jac();
        } else {
            Trace_Line("using ss adaptive sparse mesh\n");
            result = Convert_Model_Cell_to_Mesh_Cell();
            if (result == 0) result = Generate_SemiStructured_Mesh_Elements_Adaptive();
            if (result == 0) Move_Mesh_Nodes_To_Nudged_Surface();
        }
        if (result == 0) result = Refuse_Folded_Elements(ss, "Data_Set::Start_SemiStructured");
    }

    if (result == 0) {
        Trace_Line("set_elec_positions_node_semistructured()\n");
        result = set_elec_positions_node_semistructured();
        Trace_Line("Check_Number_Dipoles_Data_Set() use_dipole_fem %d\n", use_dipoles_fem);
        // The far potential differences of a closed tank are small beside its potentials: its
        // solutions are refined in double precision.
        ss.refine_steps = g.tank.model == 1 && g.tank.place_walls == 1 ? SemiStructured::Tank_Refine_Steps : 0;
        if (result == 0 && use_dipoles_fem > 0 && num_splice <= 1) {
            Trace_Line("Call Check_Number_Dipoles_Data_Set() within Data_Set::Start_SemiStructured() subdivide %d\n",
                       num_splice);
            Check_Number_Dipoles_Data_Set(0);
        }
    }

    Update_Progress("Setting Jacobian limits..", 0);
    Set_Jacobian_Interior_Elements();
    mesh_time_total += Tick_Count() - start;

    Trace_Line("End Data_Set::Start_Semistructured\n\n");
    Release_Array(xmain);
    Release_Array(ymain);
    Release_Array(zmain);
    if (result == 0 && ss.type_display_grid >= 1)
        ss.Plot_SemiStructured_Mesh_Elements(g.xgrid, g.ngridx, g.ygrid, g.ngridy, num_point_elecs, point_elec, window);
    return result;
}
