// The work copy of one segment of a large grid: its links to the main data set and the
// grid, mesh sizes, buffers and data of the segment that the segment mesh is built from.
#include "core/data_set.h"

#include "platform/memory.h"

#include <algorithm>
#include <cstring>

int32_t Data_Set::Allocate_Splice_Arrays(const Data_Set& main)
{
    Free_Splice_Arrays();
    const int64_t electrodes = std::max<int64_t>(main.num_point_elecs, 0) + 1;
    const int64_t blocks = std::max<int64_t>(main.Model_grid.nmodel_blocks, 0) + 1;
    if (!main.point_elec || !main.Model_grid.blocks || electrodes > main.point_elec_capacity ||
        blocks > main.Model_grid.block_capacity)
        return 1;
    point_elec_main = Allocate_Array<Point_Electrode>(size_t(electrodes));
    blocks_main = Allocate_Array<Model_Block>(size_t(blocks));
    // The segment's calculated values, residuals and per-datum weights and errors, per datum
    // of the main data (twice that for the direction values of vector arrays), and its
    // per-block diagonals, per main block (preset to 1).
    const size_t data = size_t(std::max(main.mdata, 0)) + 1;
    rm = Allocate_Array<float>(2 * data);
    rm_dir = Allocate_Array<float>(data);
    ydiff = Allocate_Array<float>(2 * data);
    ydiff_factor = Allocate_Array<float>(2 * data);
    data_error_vector = Allocate_Array<float>(2 * data);
    ip_error_vector = Allocate_Array<float>(2 * data);
    ipm = Allocate_Array<float>(2 * data);
    ipm_dir = Allocate_Array<float>(data);
    yip = Allocate_Array<float>(2 * data);
    vector_datum = Allocate_Array<Vector_Datum>(data);
    LS_method.diag_hessian_res = Allocate_Array<double>(size_t(blocks) + 2);
    LS_method.diag_hessian_ip = Allocate_Array<double>(size_t(blocks) + 2);
    LS_method.diagonal = Allocate_Array<double>(size_t(blocks) + 2);
    if (!point_elec_main || !blocks_main || !rm || !rm_dir || !ydiff || !ydiff_factor || !data_error_vector ||
        !ip_error_vector || !ipm || !ipm_dir || !yip || !vector_datum || !LS_method.diag_hessian_res ||
        !LS_method.diag_hessian_ip || !LS_method.diagonal) {
        Free_Splice_Arrays();
        Report_Allocation_Failure("the segment work copy",
                                  "point_elec_main\nblocks_main\nrm\nrm_dir\nydiff\nydiff_factor\ndata_error_vector\n"
                                  "ip_error_vector\nipm\nipm_dir\nyip\nvector_datum\ndiag_hessian_res\n"
                                  "diag_hessian_ip\ndiagonal");
        return 1;
    }
    for (double* d : {LS_method.diag_hessian_res, LS_method.diag_hessian_ip, LS_method.diagonal})
        std::fill(d, d + blocks + 2, 1.0);
    for (float* a : {ydiff_factor, data_error_vector, ip_error_vector, ipm}) std::fill(a, a + 2 * data, 1.0f);
    std::copy(main.point_elec, main.point_elec + electrodes, point_elec_main);
    std::copy(main.Model_grid.blocks, main.Model_grid.blocks + blocks, blocks_main);
    point_elec_main_count = electrodes;
    blocks_main_count = blocks;
    return 0;
}

void Data_Set::Free_Splice_Arrays()
{
    Release_Array(point_elec_main);
    Release_Array(blocks_main);
    Release_Array(rm);
    Release_Array(rm_dir);
    Release_Array(ydiff);
    Release_Array(ydiff_factor);
    Release_Array(data_error_vector);
    Release_Array(ip_error_vector);
    Release_Array(ipm);
    Release_Array(ipm_dir);
    Release_Array(yip);
    Release_Array(vector_datum);
    Release_Array(LS_method.diag_hessian_res);
    Release_Array(LS_method.diag_hessian_ip);
    Release_Array(LS_method.diagonal);
    point_elec_main = nullptr;
    blocks_main = nullptr;
    point_elec_main_count = 0;
    blocks_main_count = 0;
}

namespace {

// Buffer offsets of the main mesh's edge columns (or rows) `count` deep: entry c for the
// c-th line from the edge, measured from the first (or last) model line.
void Edge_Offsets(const float* lines, int32_t stride, int32_t n, int32_t count, double* first, double* last)
{
    for (int32_t c = 0; c < count; ++c) {
        first[c] = double(lines[int64_t(c) * stride]) - lines[int64_t(count) * stride];
        last[c] = double(lines[int64_t(n - 1 - c) * stride]) - lines[int64_t(n - 1 - count) * stride];
    }
}

} // namespace

int32_t Data_Set::Set_Segment_Work_Copy(const Data_Set& main, int32_t segment, int32_t x1, int32_t x2, int32_t y1,
                                        int32_t y2, const int32_t* list, int32_t count)
{
    const Model_Grid& m = main.Model_grid;
    Model_Grid& g = Model_grid;
    if (!Arrays_Ready() || x1 < 0 || y1 < 0 || x2 <= x1 || y2 <= y1 || x2 >= m.ngridx || y2 >= m.ngridy ||
        m.ixfirst < 1 || m.jyfirst < 1 || m.ixfirst > 65 || m.jyfirst > 65 || count < 0 ||
        count > data_point_capacity || m.layer_capacity > g.layer_capacity || m.lz + m.nwater > g.mesh_z_capacity)
        return 1;
    // Settings the segment mesh reads.
    g.num_splice_x = m.num_splice_x;
    g.num_splice_y = m.num_splice_y;
    g.nenodes = m.nenodes;
    g.ixfirst = m.ixfirst;
    g.jyfirst = m.jyfirst;
    // With the normal counts the segment's lattice knows which buffer nodes a narrow grid holds.
    g.ixfirst_normal = m.ixfirst_normal;
    g.jyfirst_normal = m.jyfirst_normal;
    g.lz = m.lz;
    g.nwater = m.nwater;
    g.lz_total = m.lz + m.nwater;
    // The water levels as the main mesh has them: the segment's flat adaptive lattice takes
    // its levels from the same column under the deepest water (wet marks come with the nodes).
    g.nwater_top = m.nwater_top;
    if (m.zwater && g.zwater && m.nwater > 0) std::copy(m.zwater, m.zwater + m.nwater + 1, g.zwater);
    Underwater_Record& water = g.Underwater;
    water.mode = m.Underwater.mode;
    water.elevation = m.Underwater.elevation;
    water.mesh_top_elevation = m.Underwater.mesh_top_elevation;
    water.resistivity = m.Underwater.resistivity;
    water.follow_surface = m.Underwater.follow_surface;
    water.land_present = m.Underwater.land_present;
    water.max_thickness = m.Underwater.max_thickness;
    water.min_thickness = m.Underwater.min_thickness;
    g.meshz = m.meshz;
    g.borehole_levels = m.borehole_levels;
    g.borehole_layer_intervals = m.borehole_layer_intervals;
    g.deepest_electrode_level = m.deepest_electrode_level;
    g.electrode_fine_depth = m.electrode_fine_depth;
    g.borehole_places = m.borehole_places;
    g.regular_xy_lines = m.regular_xy_lines;
    g.nudge_point_elec = m.nudge_point_elec;
    g.nlayers = m.nlayers;
    std::copy(m.zdepth, m.zdepth + m.layer_capacity, g.zdepth);
    std::copy(m.zmesh, m.zmesh + g.lz_total, g.zmesh);
    LS_method.reduceside = main.LS_method.reduceside;
    use_semi_structured_mesh = main.use_semi_structured_mesh;
    const SemiStructured& ms = main.Semistructured;
    SemiStructured& ss = Semistructured;
    ss.use_dense_rect_mesh = ms.use_dense_rect_mesh;
    ss.type_ss_mesh = ms.type_ss_mesh;
    ss.type_ss_ver = ms.type_ss_ver;
    ss.nmeshz4 = ms.nmeshz4;
    ss.electrode_fine_levels = ms.electrode_fine_levels;
    ss.segment_inner_sides = (x1 > 0 ? 1 : 0) | (x2 < m.ngridx - 1 ? 2 : 0) | (y1 > 0 ? 4 : 0) | (y2 < m.ngridy - 1 ? 8 : 0);

    // Grid lines and mesh sizes of the segment; the buffers are those of the main mesh.
    g.ngridx = x2 - x1 + 1;
    g.ngridy = y2 - y1 + 1;
    g.ngrid_nodes = g.ngridx * g.ngridy;
    std::copy(m.xgrid + x1, m.xgrid + x2 + 1, g.xgrid);
    std::copy(m.ygrid + y1, m.ygrid + y2 + 1, g.ygrid);
    g.segment_buffer_left = g.segment_buffer_right = m.ixfirst - 1;
    g.segment_buffer_front = g.segment_buffer_back = m.jyfirst - 1;
    g.lx = 2 * (m.ixfirst - 1) + m.nenodes * (g.ngridx - 1) + 1;
    g.ly = 2 * (m.jyfirst - 1) + m.nenodes * (g.ngridy - 1) + 1;
    g.lx1 = g.lx - 1;
    g.ly1 = g.ly - 1;
    g.lz1 = g.lz - 1;
    g.nblockx = g.ngridx - 1;
    g.nblocky = g.ngridy - 1;
    g.number_cells_xy = g.nblockx * g.nblocky;
    g.lx_main = m.lx;
    g.ly_main = m.ly;
    g.lz_main = m.lz + m.nwater;
    g.i_offset = x1 * m.nenodes;
    g.j_offset = y1 * m.nenodes;
    Edge_Offsets(m.xnodet, 1, m.lx, g.segment_buffer_left, g.segment_offset_left, g.segment_offset_right);
    Edge_Offsets(m.ynodet, m.lx, m.ly, g.segment_buffer_front, g.segment_offset_front, g.segment_offset_back);

    // The segment's data and the use of every electrode by them.
    mdata = count;
    for (int32_t d = 0; d < count; ++d) data_point[d] = main.data_point[list[d]];
    num_point_elecs = main.num_point_elecs;
    g.num_point_elecs = main.num_point_elecs;
    g.Potential_pairs.nelecs = main.num_point_elecs;
    const int64_t electrodes = std::min<int64_t>(num_point_elecs, point_elec_capacity);
    for (int64_t e = 0; e < electrodes; ++e) point_elec[e].used_flag = point_elec[e].current_use = 0;
    array2 = main.array2;
    Electrodes_Use(1);
    Electrodes_Use(0);

    if (Allocate_Splice_Arrays(main)) return 1;
    // The segment's data keep their weights, errors, flags and vector records: the segment's
    // values and Jacobian rows are formed with them as the main data set's would be.
    const bool vector = main.array2 == 16;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t d = list[k];
        if (main.ydiff_factor) ydiff_factor[k] = main.ydiff_factor[d];
        if (main.data_error_vector) {
            data_error_vector[k] = main.data_error_vector[d];
            if (vector) data_error_vector[count + k] = main.data_error_vector[main.mdata + d];
        }
        if (main.ip_error_vector) ip_error_vector[k] = main.ip_error_vector[d];
        if (main.vector_datum) vector_datum[k] = main.vector_datum[d];
        if (main.ip_valid_flag) ip_valid_flag[k] = main.ip_valid_flag[d];
        if (main.data_used_flag) data_used_flag[k] = main.data_used_flag[d];
    }
    const int32_t ix = segment / std::max(g.num_splice_y, 1), iy = segment % std::max(g.num_splice_y, 1);
    if (g.Copy_Segment_Blocks(blocks_main, LS_method.reduceside, ix, iy, x1, y1, m.ngridx, m.ngridy, nullptr,
                              nullptr, nullptr, 0, nullptr, nullptr))
        return 1;
    Find_Max_Elements();
    return ss.Allocate_Arrays_ss(g.num_splice_x * g.num_splice_y, g.lx, g.ly, g.lz, g.nwater, g.ngridx, g.ngridy,
                                 g.ixfirst, g.jyfirst, g.nenodes, g.Potential_pairs.ipcmplx, g.ngrid_nodes,
                                 num_point_elecs, g.nlayers, g.blocks, LS_method.reduceside);
}
