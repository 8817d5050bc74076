// The x, y and z of every node of the rectangular mesh, and the sequence that builds them.
//
// Set_Model_Mesh_XYZ recomputes the whole rectangular mesh from the grid lines, the layers
// and surface_z: spacings and node lines, the surface node positions, the electrodes' mesh
// nodes (which may move surface nodes onto electrodes), the cells outside a tank, and the
// node coordinates, surface following the topography and, for underwater surveys, a water
// column above it. Result 0, or 1 when the mesh has more nodes than the node arrays hold
// (after a "Mesh size limits" box); the z values of the previous mesh then stay.
//
// Node (i, j, k), all 1-based, has the 0-based index (i - 1) + lx ((j - 1) + ly (k - 1));
// water levels come first in k, then the ground levels. z is positive downwards.
#include "core/data_set.h"
#include "core/model_grid.h"
#include "core/parallel_loops.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int32_t Data_Set::Set_Model_Mesh_XYZ()
{
    Trace_Line("Set_Model_Mesh_XYZ start\n");
    Model_Grid& g = Model_grid;
    g.lx1 = g.lx - 1;
    g.ly1 = g.ly - 1;
    g.lz1 = g.lz - 1;
    const int32_t result = Set_Model_Mesh_XYZ_Rect();
    Trace_Line("Set_Model_Mesh_XYZ end\n");
    return result;
}

int32_t Data_Set::Set_Model_Mesh_XYZ_Rect()
{
    Trace_Line("\nSet_Model_Mesh_XYZ_Rect() start\n");
    Model_Grid& g = Model_grid;
    g.lz_total = g.lz + g.nwater;

    // Check inputs: the line and level arrays must hold this mesh.
    if (g.lx < 2 || g.ly < 2 || g.lz < 2 || g.lx > g.mesh_xy_capacity - 1 || g.ly > g.mesh_xy_capacity - 1 ||
        g.lz_total + 1 > g.mesh_z_capacity) {
        std::snprintf(message_text, sizeof message_text,
                      "The rectangular mesh has %d x %d nodes in each level and %d levels.\nThe mesh arrays hold at "
                      "most %d nodes in x or y and %d levels.\nYou need to reduce the number of layers or grid lines.",
                      g.lx, g.ly, g.lz_total, g.mesh_xy_capacity - 1, g.mesh_z_capacity - 1);
        Message_Box(nullptr, message_text, "Mesh size limits", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }

    g.regular_xy_lines = 1;
    if (g.num_subsurface_elecs >= 1)
        g.nudge_point_elec = 0;
    else if (g.nudge_point_elec == 1)
        g.regular_xy_lines = 0;

    Trace_Line("call Model_grid.Set_Mesh_Spacings_Rectangular_Grid\n");
    g.Set_Mesh_Spacings_Rectangular_Grid(Semistructured.use_dense_rect_mesh, Semistructured.type_ss_mesh,
                                         Semistructured.type_ss_ver);
    g.Set_delz();
    g.Set_Node_Coordinates_Rect();
    g.Set_Mesh_XYZ();

    Trace_Line("Model_grid.Set_Surface_XY_Nodes()\n");
    g.Set_Surface_XY_Nodes();

    if (num_point_elecs > 0) {
        Trace_Line("Set_Elecs_Nodes_Rect() start\n");
        Trace_Line("Calculate_Point_Electrodes_Nodes_Numbers %d shift_point_elec_diff %d\n", num_point_elecs,
                   g.shift_point_elec_diff);
        std::fill(g.surface_node_pinned, g.surface_node_pinned + int64_t(g.lx) * g.ly, uint8_t(0));
        Check_Two_Electrodes_Nudge_Same_Node_Nearest_Surface(g.xmesh, g.ymesh);
        for (int32_t n = 0; n < num_point_elecs; ++n)
            Calculate_One_Point_Electrode_Nodes_Numbers(n, g.xmesh, g.ymesh, g.zmesh);
        Trace_Line("Calculate_Point_Electrodes_Nodes_Numbers end\n");
        Trace_Line("Set_Elecs_Nodes_Rect() end\n");
    }

    // Cell flags are committed only for the cells of this mesh.
    g.Reset_Cell_Flags(int64_t(g.lx - 1) * (g.ly - 1) * std::max(g.lz_total - 1, 1));
    // The cells outside a tank need the outside value from the first mesh on (a forward model
    // before any inversion included); the inversion's start sets it again from its own
    // starting resistivity.
    if (g.tank.model == 1 && g.tank.place_walls == 1 && !(g.tank.outside_conductivity > 0))
        g.tank.Set_Outside(resav);
    g.Set_Tank_Wall_Offsets();

    Trace_Line("Model_grid.Zero_Surface_XY_Nodes_Positions()\n");
    g.Zero_Surface_XY_Nodes_Positions();

    Trace_Line("Model_grid.Copy_XY_Node_Positions_To_3D_Mesh()\n");
    const int32_t result = g.Copy_XY_Node_Positions_To_3D_Mesh(g.nodes_max);
    Trace_Line("Model_grid.Set_3D_Mesh_Z_Node_Values() ierr %d\n", result);
    if (result == 0) g.Set_Mesh_Z_Values();
    Trace_Line("Set_Model_Mesh_XYZ_Rect() end\n\n");
    return result;
}

void Model_Grid::Set_Surface_XY_Nodes()
{
    for (int32_t j = 0; j < ly; ++j)
        for (int32_t i = 0; i < lx; ++i) {
            const int64_t s = int64_t(j) * lx + i;
            surface_x[s] = xmesh[i];
            surface_y[s] = ymesh[j];
        }
}

void Model_Grid::Zero_Surface_XY_Nodes_Positions()
{
    const int64_t origin = int64_t(jyfirst - 1) * lx + (ixfirst - 1);
    const float x0 = surface_x[origin], y0 = surface_y[origin];
    const int64_t count = int64_t(lx) * ly;
    for (int64_t s = 0; s < count; ++s) {
        surface_x[s] -= x0;
        surface_y[s] -= y0;
    }
}

int32_t Model_Grid::Copy_XY_Node_Positions_To_3D_Mesh(int64_t node_capacity)
{
    const int32_t levels = lz + nwater;
    const int64_t total = int64_t(levels) * lx * ly;
    Trace_Line("Copy_XY_Node_Positions_To_3D_Mesh(). lz %d nwater %d ly %d  lx %d  total %lld nodes_max %lld\n", lz,
               nwater, ly, lx, static_cast<long long>(total), static_cast<long long>(node_capacity));
    if (total >= node_capacity) {
        char text[300];
        std::snprintf(text, sizeof text,
                      "Total number of nodes with rectangular mesh is %lld.\nMaximum allowed is %lld.\nYou need to "
                      "reduce the number of layers.",
                      static_cast<long long>(total), static_cast<long long>(node_capacity));
        Message_Box(nullptr, text, "Mesh size limits", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    const int64_t level = int64_t(lx) * ly;
#pragma omp parallel for schedule(static) if (levels * level > Parallel_Loop_Minimum)
    for (int32_t k = 0; k < levels; ++k) {
        std::copy(surface_x, surface_x + level, xnodet + k * level);
        std::copy(surface_y, surface_y + level, ynodet + k * level);
    }
    Trace_Line("Copy_XY_Node_Positions_To_3D_Mesh() end\n");
    return 0;
}

void Model_Grid::Find_Maximum_Topography_Z_Shift()
{
    const int64_t level = int64_t(lx) * ly;
    Trace_Line("Model_Grid::Find_Maximum_Topography_Z_Shift() lx %d ly %d lx*ly %lld\n", lx, ly,
               static_cast<long long>(level));
    Trace_Line("lz %d lz1 %d\n", lz, lz1);
    float s = 0;
    for (int64_t n = 0; n < level; ++n) s = std::max(s, -surface_z[n]);
    // The flat mesh bottom must stay below the lowest surface point.
    if (lz >= 2 && s > 0.5f * (zmesh[lz - 1] - zmesh[lz - 2])) zmesh[lz - 1] += s;
}

void Model_Grid::Set_Ground_Node_Z()
{
    const int32_t above = Underwater.mode >= 1 ? nwater : 0;
    const int64_t level = int64_t(lx) * ly;
#pragma omp parallel for schedule(static) if (lz * level > Parallel_Loop_Minimum)
    for (int32_t k = 1; k <= lz; ++k) {
        float* z = znodet + int64_t(above + k - 1) * level;
        if (k == lz) {
            std::fill(z, z + level, zmesh[lz - 1]);
        } else {
            for (int64_t n = 0; n < level; ++n) z[n] = zmesh[k - 1] - surface_z[n];
        }
    }
}

void Model_Grid::Set_Water_Node_Z()
{
    const float T = Underwater.mesh_top_elevation, E = Underwater.elevation;
    const int32_t n = nwater, nt = nwater_top;
    const int64_t level = int64_t(lx) * ly;
    for (int64_t s = 0; s < level; ++s) {
        const float g = surface_z[s];
        const float d = E - g;
        auto z = [&](int32_t k) -> float& { return znodet[int64_t(k - 1) * level + s]; };
        if (d >= Wet_Minimum_Depth) {
            water_flag[s] = 1;
            for (int32_t k = 1; k <= n; ++k) z(k) = Wet_Column_Level_Z(d, k);
        } else {
            // Land, or water shallower than Wet_Minimum_Depth: the column is laid out as a wet
            // one whose water surface stands Wet_Minimum_Depth above its ground. The levels
            // then move steadily with the ground from the shore up the land (a column that
            // spread its levels evenly from the mesh top down to the ground beside one with
            // its water levels under the water surface turned the cells between them inside
            // out), and T stands at least 0.1 above every node.
            water_flag[s] = 0;
            const float u = g + Wet_Minimum_Depth;
            const float c = zwater[n - nt] != 0 ? zwater[n - nt] : 1.0f;
            for (int32_t k = 1; k <= nt; ++k) z(k) = -T + (k - 1) * (T - u) / nt;
            for (int32_t k = nt + 1; k <= n; ++k) z(k) = -u + Wet_Minimum_Depth * zwater[k - nt - 1] / c;
        }
    }
}

void Model_Grid::Set_Mesh_Z_Values()
{
    Trace_Line("lz %d\n", lz);
    const float zsave = zmesh[lz - 1];
    Trace_Line("zsave %.2f\n", zsave);
    Find_Maximum_Topography_Z_Shift();
    Set_Ground_Node_Z();
    if (Underwater.mode < 1 || nwater < 1) return;

    if (Underwater.follow_surface) {
        Set_Water_Node_Z();
    } else {
        const int64_t level = int64_t(lx) * ly;
        for (int64_t s = 0; s < level; ++s) {
            const float d = Underwater.elevation - surface_z[s];
            for (int32_t k = 1; k <= nwater; ++k) znodet[int64_t(k - 1) * level + s] = Wet_Column_Level_Z(d, k);
        }
    }
    zmesh[lz - 1] = zsave;
}
