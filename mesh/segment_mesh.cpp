// The finite-element mesh of one segment, built in the work copy from its segment mesh
// nodes with the generator the settings choose; a mesh with an element of zero or negative
// volume is refused.
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/element_volume_check.h"

#include "platform/memory.h"

#include <initializer_list>

// Copies the grid sizes from Model_grid into Semistructured, prepares the grid lines, z grid,
// block map and Jacobian limits there, and then runs one node generator followed by its element
// generator. The steps pass data through these two members, so the preparation has to come first.
// xmain, ymain and zmain are allocated here and released again before the return. Once result is
// non-zero the later build steps are skipped, but the interior Jacobian marking and the release
// still run.
int32_t Data_Set::SemiStructured_Segment_Model(Window* window)
{
    Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    Update_Progress("SemiStructured Segment Model start", 0);
    ss.nwater = g.nwater;
    ss.lx = g.lx;
    ss.ly = g.ly;
    ss.lz = g.lz;
    ss.lzw = g.lz + g.nwater;
    ss.lx1 = ss.lx - 1;
    ss.ly1 = ss.ly - 1;
    ss.lz1 = ss.lz - 1;
    ss.lzw1 = ss.lzw - 1;
    ss.ngridx = g.ngridx;
    ss.ngridy = g.ngridy;
    // Equality with mesh_xy_capacity is refused too, so lx and ly must stay at least one below it.
    // The node product is widened to 64 bits first, because lx * ly * lzw can pass the int32
    // range.
    if (!ss.elements || !ss.xgrid_line || !ss.ygrid_line || g.lx >= g.mesh_xy_capacity ||
        g.ly >= g.mesh_xy_capacity || int64_t(g.lx) * g.ly * ss.lzw > ss.number_nodes_main) {
        Trace_Line("SemiStructured_Segment_Model: the mesh arrays do not hold the segment of %d x %d x %d nodes\n",
                   g.lx, g.ly, ss.lzw);
        return 1;
    }
    const size_t main_nodes = size_t(ss.number_nodes_main) + 1;
    for (float** p : {&xmain, &ymain, &zmain}) {
        Release_Array(*p);
        *p = Allocate_Array<float>(main_nodes);
    }
    auto release = [&] {
        Release_Array(xmain);
        Release_Array(ymain);
        Release_Array(zmain);
    };
    if (!xmain || !ymain || !zmain) {
        release();
        Report_Allocation_Failure("the segment mesh", "xmain\nymain\nzmain");
        return 1;
    }

    Update_Progress("Copy X_Y Grid Lines Segment", 0);
    for (int32_t i = 0; i < g.lx; ++i) g.xmesh[i] = g.xnodet[i];
    // ynodet holds rows of lx nodes, so y is read from the first node of each row: with lx 30, row
    // 2 comes from index 60.
    for (int32_t j = 0; j < g.ly; ++j) g.ymesh[j] = g.ynodet[int64_t(j) * g.lx];
    if (use_semi_structured_mesh == 1) {
        for (int32_t i = 0; i < g.lx; ++i) ss.xgrid_line[i] = g.xmesh[i];
        for (int32_t j = 0; j < g.ly; ++j) ss.ygrid_line[j] = g.ymesh[j];
    }
    Update_Progress("Find grid z", 0);
    ss.Find_ngridz(g.meshz, g.borehole_levels.empty() ? 0 : g.Layer_Mesh_Intervals(g.nlayers));
    Update_Progress("Copy Block Layer Map", 0);
    ss.Copy_Block_Layer_Map();
    Update_Progress("Set Jacobian Limits", 0);
    ss.remote_electrode_jacobian = Has_Remote_Electrode_Data() ? 1 : 0;
    ss.Set_Jacobian_Limits(LS_method.reduceside);
    Update_Progress("Check Model Cell Electrodes", 0);
    Check_Model_Cell_Electrodes();

    Update_Progress("Setting mesh model", 0);
    int32_t result;
    // The order of the tests decides: a value of 1 here wins over the adaptive settings, while any
    // other non-zero value selects the rectangular mesh only when type_ss_mesh is 1 and
    // type_ss_ver is 0.
    if (ss.use_dense_rect_mesh == 1) {
        result = Generate_SemiStructured_Mesh_Nodes_Rect();
        if (result == 0) result = Generate_SemiStructured_Mesh_Elements_Rect_Jac();
    } else if (ss.type_ss_mesh != 1 || ss.type_ss_ver != 0) {
        result = Convert_Model_Cell_to_Mesh_Cell();
        if (result == 0) result = Generate_SemiStructured_Mesh_Elements_Adaptive();
        if (result == 0) Move_Mesh_Nodes_To_Nudged_Surface();
    } else if (ss.use_dense_rect_mesh != 0) {
        result = Generate_SemiStructured_Mesh_Nodes_Rect();
        if (result == 0) result = Generate_SemiStructured_Mesh_Elements_Rect_Jac();
    } else {
        result = Generate_SemiStructured_Mesh_Nodes();
        if (result == 0) result = Generate_SemiStructured_Mesh_Elements_Jac();
    }
    if (result == 0) result = Refuse_Folded_Elements(ss, "Data_Set::SemiStructured_Segment_Model");
    Update_Progress("Set elec positions node semistructured", 0);
    if (result == 0) result = set_elec_positions_node_semistructured();
    // Also reached after a failure; it loops over number_elements, which the template generator
    // sets to 0 when it refuses a mesh.
    Set_Jacobian_Interior_Elements();
    release();
    Trace_Line("SemiStructured_Segment_Model elements %d nodes %d result %d\n", ss.number_elements,
               ss.number_nodes_ss, result);
    if (result == 0 && ss.type_display_grid >= 1)
        ss.Plot_SemiStructured_Mesh_Elements(Model_grid.xgrid, Model_grid.ngridx, Model_grid.ygrid, Model_grid.ngridy,
                                             num_point_elecs, point_elec, window);
    return result;
}
