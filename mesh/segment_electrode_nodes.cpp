// Electrode nodes of a segment mesh: the main data set's electrode records with their node
// numbers moved into the segment mesh.
#include "core/data_set.h"
#include "core/progress.h"

#include <algorithm>

int32_t Model_Grid::Convert_Node_Number_Segment(int64_t main_node, int32_t i_shift, int32_t j_shift) const
{
    const int64_t main_count = int64_t(lx_main) * ly_main * lz_main;
    main_node = std::clamp<int64_t>(main_node, 1, std::max<int64_t>(main_count, 1));
    int32_t i = 0, j = 0, k = 0;
    node_ijk_from_index(lx_main, ly_main, lz_main, main_node, i, j, k);
    const int32_t si = i - i_shift, sj = j - j_shift;
    // A node left of or in front of the segment would otherwise wrap into the row or level
    // before; it counts as before the mesh, one right of or behind it as beyond.
    if (si < 1 || sj < 1) return 1;
    if (si > lx || sj > ly) return 2;
    const int64_t n = node_index_ijk(si, sj, k, lx, ly);
    if (n < 0) return 1;
    if (n + 1 > int64_t(lx) * ly * lz_total) return 2;
    return static_cast<int32_t>(n + 1);
}

void Data_Set::Set_Electrodes_New_Node_Numbers(int32_t first_x, int32_t first_y)
{
    Model_Grid& g = Model_grid;
    Update_Progress("Set electrodes new node numbers", 0);
    // Only records that exist in both lists are touched.
    const int64_t count = std::min<int64_t>({int64_t(g.Potential_pairs.nelecs), point_elec_main_count,
                                             point_elec_capacity});
    if (!point_elec_main || count < 1) return;
    for (int64_t n = 0; n < count; ++n) {
        Point_Electrode& e = point_elec[n];
        const int32_t used = e.used_flag, current = e.current_use;
        e = point_elec_main[n];
        e.used_flag = used;
        e.current_use = current;
    }
    const int32_t i_shift = first_x * g.nenodes, j_shift = first_y * g.nenodes;
    const int64_t last = int64_t(g.lx) * g.ly * g.lz_total;
    const bool all_nodes = g.nudge_point_elec != 1 && g.regular_xy_lines != 0;
    for (int64_t n = 0; n < count; ++n) {
        Electrode_Nodes& en = point_elec[n].elec_int;
        en.first_node = point_elec[n].used_flag < 1
                            ? 1
                            : g.Convert_Node_Number_Segment(en.first_node, i_shift, j_shift);
        if (all_nodes) {
            const int32_t tied = std::clamp(en.elec_number_nodes, 0, 16);
            for (int32_t q = 0; q < tied; ++q)
                en.nodes[q] = static_cast<int32_t>(std::clamp<int64_t>(
                    g.Convert_Node_Number_Segment(en.nodes[q], i_shift, j_shift), 1, std::max<int64_t>(last, 1)));
            if (tied > 0) en.smallest_node = *std::min_element(en.nodes, en.nodes + tied);
        } else {
            en.elec_number_nodes = 1;
            en.nodes[0] = en.first_node;
            en.weights[0] = 1.0f;
            en.smallest_node = en.first_node;
        }
    }
}
