// The nodes and cell conductivities of a segment mesh. Inside the segment's model region
// the nodes are those of the main mesh; the buffer nodes outside it are laid at the
// segment's buffer offsets from the region's edge lines, with the z column (and the wet mark)
// of the nearest edge node. Every segment cell takes the conductivity of the main cell nearest to it, so
// the segment sees the main model, buffers included.
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Why a segment does not fit the main mesh or its own arrays; empty when it does.
void Check_Segment(const Model_Grid& m, const Model_Grid& w, int32_t d, int32_t e, char (&text)[320])
{
    // An empty text means the segment fits. The tests below form one chain, so the first that
    // fails supplies the message, and later ones may rely on the earlier ones having passed.
    text[0] = 0;
    const int32_t levels = w.lz + w.nwater;
    const int32_t left = w.segment_buffer_left, right = w.segment_buffer_right;
    const int32_t front = w.segment_buffer_front, back = w.segment_buffer_back;
    // The 1-based main node under the segment's last model node. With ixfirst 5, i_offset 8 and d
    // 12 it is 25, which must not exceed m.lx.
    const int64_t main_last_i = int64_t(m.ixfirst) + w.i_offset + d;
    const int64_t main_last_j = int64_t(m.jyfirst) + w.j_offset + e;
    if (d < 1 || e < 1 || w.i_offset < 0 || w.j_offset < 0 || main_last_i > m.lx || main_last_j > m.ly ||
        levels != m.lz + m.nwater || levels < 2)
        std::snprintf(text, sizeof text, "The segment of %d x %d mesh intervals at node %d, %d is not inside the main mesh.",
                      d, e, w.i_offset, w.j_offset);
    else if (left < 0 || right < 0 || front < 0 || back < 0 || left > 64 || right > 64 || front > 64 || back > 64 ||
             w.ixfirst != left + 1 || w.jyfirst != front + 1 || w.lx != left + d + 1 + right ||
             w.ly != front + e + 1 + back || m.ixfirst < 1 || m.jyfirst < 1)
        std::snprintf(text, sizeof text, "The segment mesh of %d x %d nodes does not match its buffers.", w.lx, w.ly);
    else if (int64_t(w.lx) * w.ly * levels > w.nodes_max || w.lx >= w.mesh_xy_capacity ||
             w.ly >= w.mesh_xy_capacity || !w.xnodet || !w.surface_x || !w.cell_cond || !m.mesh_cell_3d)
        std::snprintf(text, sizeof text, "The segment mesh of %d x %d x %d nodes does not fit its arrays.", w.lx,
                      w.ly, levels);
}

} // namespace

// Copies the model region from main into work, extends it outwards through the buffers, and then
// gives each work cell the conductivity of a main cell. The order matters: buffers read the
// finished interior, and the cell search reads centres calculated from all the nodes. Returns 1
// when the segment does not match, the centres fail or the conductivity range is wrong; in the
// last two cases the work arrays have already been written.
int32_t Data_Set::Set_Segment_Mesh_Nodes_Conductivity(Data_Set& main, Data_Set& work, int32_t x1, int32_t x2,
                                                      int32_t y1, int32_t y2, int32_t complex_model)
{
    Model_Grid& m = main.Model_grid;
    Model_Grid& w = work.Model_grid;
    Update_Progress("Setting segment mesh nodes", 0);
    // Node intervals across the model region, not nodes: 6 grid lines with nenodes 4 give d = 20,
    // hence 21 nodes from c = 0 to c = d.
    const int32_t d = w.nenodes * (w.ngridx - 1), e = w.nenodes * (w.ngridy - 1);
    char text[320];
    Check_Segment(m, w, d, e, text);
    // Ties the caller's grid lines to the offsets stored in the work grid. x1 and y1 count from 0:
    // with nenodes 4, x1 = 2 needs i_offset 8. A mismatch here replaces any message from
    // Check_Segment.
    if (x2 - x1 != w.ngridx - 1 || y2 - y1 != w.ngridy - 1 || w.i_offset != x1 * w.nenodes ||
        w.j_offset != y1 * w.nenodes)
        std::snprintf(text, sizeof text, "The segment grid lines %d to %d, %d to %d do not match the segment mesh.",
                      x1, x2, y1, y2);
    if (text[0]) {
        Trace_Line("Set_Segment_Mesh_Nodes_Conductivity: %s\n", text);
        Message_Box(nullptr, text, "Segment Conductivity Error Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    const int32_t levels = w.lz + w.nwater;
    w.lz_total = levels;
    const int64_t w_layer = int64_t(w.lx) * w.ly;
    std::fill(w.znodet, w.znodet + w_layer * levels, 0.0f);

    // Interior: the main nodes of the segment's model region.
    Update_Progress("Setting segment mesh nodes interior", 0);
    // Surface arrays are indexed from 0 while node_index_ijk is given positions from 1, hence the
    // - 1 terms in ms and ws but not in wn and mn.
    const int32_t i0 = w.ixfirst, j0 = w.jyfirst; // 1-based first model node of the segment
    std::vector<double> front_x(size_t(d) + 1), model_y(size_t(e) + 1);
    for (int32_t j = 0; j <= e; ++j)
        for (int32_t c = 0; c <= d; ++c) {
            const int64_t ms = int64_t(m.jyfirst - 1 + w.j_offset + j) * m.lx + (m.ixfirst - 1 + w.i_offset + c);
            const int64_t ws = int64_t(j0 - 1 + j) * w.lx + (i0 - 1 + c);
            w.surface_x[ws] = m.surface_x[ms];
            w.surface_y[ws] = m.surface_y[ms];
            if (w.water_flag && m.water_flag) w.water_flag[ws] = m.water_flag[ms];
            // The same k is used in both meshes, which holds because Check_Segment required equal
            // level counts. x and y come from the surface node at every level, so a column is
            // vertical and only z varies along it.
            for (int32_t k = 1; k <= levels; ++k) {
                const int64_t wn = node_index_ijk(i0 + c, j0 + j, k, w.lx, w.ly);
                const int64_t mn = node_index_ijk(m.ixfirst + w.i_offset + c, m.jyfirst + w.j_offset + j, k, m.lx, m.ly);
                w.xnodet[wn] = m.surface_x[ms];
                w.ynodet[wn] = m.surface_y[ms];
                w.znodet[wn] = m.znodet[mn];
            }
            // Only the first row's x and the first column's y are kept; the buffers are laid out
            // from these two lines alone.
            if (j == 0) front_x[size_t(c)] = m.surface_x[ms];
            if (c == 0) model_y[size_t(j)] = m.surface_y[ms];
        }

    // Buffers: x from the edge line and the column's offset (or the model column), y alike,
    // the z column of the nearest model-region edge node.
    const int32_t i_last = i0 + d, j_last = j0 + e;
    // Offset index 0 belongs to the outermost node on both sides. With lx 29 and i_last 25, node
    // 26 reads right offset 3 and node 29 reads offset 0. Offsets are added on either side, so
    // their sign must carry the direction.
    auto x_of = [&](int32_t i) {
        if (i < i0) return front_x[0] + w.segment_offset_left[i - 1];
        if (i > i_last) return front_x[size_t(d)] + w.segment_offset_right[w.lx - i];
        return front_x[size_t(i - i0)];
    };
    auto y_of = [&](int32_t j) {
        if (j < j0) return model_y[0] + w.segment_offset_front[j - 1];
        if (j > j_last) return model_y[size_t(e)] + w.segment_offset_back[w.ly - j];
        return model_y[size_t(j - j0)];
    };
    // Bounds are 1-based and inclusive.
    struct Region {
        const char* text;
        int32_t ia, ib, ja, jb;
    };
    // Together the eight regions cover each surface node outside the model region once. A side
    // without a buffer gives an empty range, such as 1 to 0 when i0 is 1, and its loops do
    // nothing.
    const Region regions[8] = {
        {"Setting segment mesh nodes front-left", 1, i0 - 1, 1, j0 - 1},
        {"Setting segment mesh nodes front-interior", i0, i_last, 1, j0 - 1},
        {"Setting segment mesh nodes front-right", i_last + 1, w.lx, 1, j0 - 1},
        {"Setting segment mesh nodes left-interior", 1, i0 - 1, j0, j_last},
        {"Setting segment mesh nodes right-interior", i_last + 1, w.lx, j0, j_last},
        {"Setting segment mesh nodes back-left", 1, i0 - 1, j_last + 1, w.ly},
        {"Setting segment mesh nodes back-interior", i0, i_last, j_last + 1, w.ly},
        {"Setting segment mesh nodes back-right", i_last + 1, w.lx, j_last + 1, w.ly},
    };
    for (const Region& r : regions) {
        Update_Progress(r.text, 0);
        for (int32_t j = r.ja; j <= r.jb; ++j)
            for (int32_t i = r.ia; i <= r.ib; ++i) {
                const float x = static_cast<float>(x_of(i)), y = static_cast<float>(y_of(j));
                const int64_t ws = int64_t(j - 1) * w.lx + (i - 1);
                w.surface_x[ws] = x;
                w.surface_y[ws] = y;
                // Clamping finds the nearest edge node: with i0 = j0 = 5, buffer node (2, 3) takes
                // the column of corner (5, 5). The source always lies in the interior already
                // filled, so the order of the regions does not matter.
                const int32_t ie = std::clamp(i, i0, i_last), je = std::clamp(j, j0, j_last);
                if (w.water_flag) w.water_flag[ws] = w.water_flag[int64_t(je - 1) * w.lx + (ie - 1)];
                for (int32_t k = 1; k <= levels; ++k) {
                    const int64_t wn = node_index_ijk(i, j, k, w.lx, w.ly);
                    w.xnodet[wn] = x;
                    w.ynodet[wn] = y;
                    w.znodet[wn] = w.znodet[node_index_ijk(ie, je, k, w.lx, w.ly)];
                }
            }
    }

    Update_Progress("Calculate Cell Centers", 0);
    // The nearest-cell search below reads these centres, so they must follow the last node change.
    if (w.Calculate_Cell_Centers_Splice()) return 1;

    Update_Progress("Setting segment mesh cells conductivity", 0);
    const int32_t wcx = w.lx - 1, wcy = w.ly - 1, mcx = m.lx - 1, mcy = m.ly - 1;
    // Cells per level, one fewer than the nodes in each direction; both serve as the stride from a
    // cell to the one beneath it in the level order.
    const int64_t w_cells_level = int64_t(wcx) * wcy, m_cells_level = int64_t(mcx) * mcy;
#pragma omp parallel for schedule(dynamic)
    for (int32_t j = 0; j < wcy; ++j)
        for (int32_t i = 0; i < wcx; ++i) {
            const int64_t s = int64_t(j) * wcx + i;
            // The search is made once per surface cell and its result reused down the column. With
            // 1200 main cells per level, nearest 57 at k = 2 reads cell 2457. Each iteration
            // writes only its own column of the segment, so the threads do not overlap.
            const int32_t nearest = Model_Grid::Nearest_Surface_Cell(m, w.mesh_cell_3d[s].x, w.mesh_cell_3d[s].y);
            for (int32_t k = 0; k < levels - 1; ++k) {
                Mesh_Cell_Centre& to = w.mesh_cell_3d[s + w_cells_level * k];
                const Mesh_Cell_Centre& from = m.mesh_cell_3d[nearest + m_cells_level * k];
                to.cond = from.cond;
                if (complex_model) to.cond_i = from.cond_i;
            }
        }
    const int64_t w_cells = w_cells_level * (levels - 1), m_cells = m_cells_level * (levels - 1);
    // The flat arrays repeat the values just stored in the cell records, so both must be kept in
    // step. The imaginary part is copied only for a complex model whose array exists.
    for (int64_t c = 0; c < w_cells; ++c) {
        w.cell_cond[c] = w.mesh_cell_3d[c].cond;
        if (complex_model && w.cell_cond_imag) w.cell_cond_imag[c] = w.mesh_cell_3d[c].cond_i;
    }

    // Cell 0 exists because the earlier checks require at least one interval each way and two
    // levels.
    float wmin = w.cell_cond[0], wmax = w.cell_cond[0];
    for (int64_t c = 1; c < w_cells; ++c) {
        wmin = std::min(wmin, w.cell_cond[c]);
        wmax = std::max(wmax, w.cell_cond[c]);
    }
    float mmin = m.mesh_cell_3d[0].cond, mmax = m.mesh_cell_3d[0].cond;
    for (int64_t c = 1; c < m_cells; ++c) {
        mmin = std::min(mmin, m.mesh_cell_3d[c].cond);
        mmax = std::max(mmax, m.mesh_cell_3d[c].cond);
    }
    // Segment values are plain copies of main values, so their range must lie within the main
    // range exactly and no rounding tolerance is needed.
    if (wmin < mmin || wmax > mmax) {
        std::snprintf(text, sizeof text,
                      "Error in segment model conductivity\nMininmum and maximum values are %12.4e and %12.4e\nMain "
                      "grid range is %12.4e and %12.4e",
                      wmin, wmax, mmin, mmax);
        Message_Box(nullptr, text, "Segment Conductivity Error Message", Box_Ok);
        return 1;
    }
    return 0;
}
