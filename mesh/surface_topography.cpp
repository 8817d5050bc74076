// The surface topography of the rectangular mesh, and the electrodes at grid crossings.
//
// Set_Surface_Mesh_Topography carries the elevations at the grid-line crossings (topoelec,
// x fastest) or the finer grid (one value per mesh node inside the grid) onto every surface
// node of the mesh (surface_z, lx x ly values, x fastest); the side buffers take the elevation
// of the nearest node inside the grid area. Elevations are normalised and relative to the
// topography average.
//
// Calculate_Location_Electrodes_Model_Grid_Topography gives the candidate electrodes at the
// grid crossings their elevations and moves the used ones down behind the listed electrodes,
// renumbering the data points. Result 0, or 1 when the used candidates do not fit the
// electrode list: then nothing is moved or renumbered and the caller stops reading.
#include "core/data_set.h"
#include "core/model_grid.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>

void Model_Grid::Set_Surface_Mesh_Topography()
{
    Update_Progress("Set surface mesh topography", 0.0f);
    Update_Progress("Set surface mesh topography 4 nodes", 0.0f);
    const int32_t nx = ngridx, ny = ngridy, e = 4;
    auto S = [&](int32_t col, int32_t row) -> float& { return surface_z[int64_t(row) * lx + col]; };
    auto topo = [&](int32_t i, int32_t j) { return double(Topography.topoelec[int64_t(j) * nx + i]); };

    const int32_t col0 = ixfirst - 1, row0 = jyfirst - 1; // 0-based mesh column and row of the first crossing
    const Topography_Record& t = Topography;
    if (t.refine_topography == 1 && t.topo_fine_set == 1 && t.topo_fine_factor == 4 && t.topo_fine) {
        Update_Progress("Set surface mesh refine topography", 0.0f);
        const int32_t width = e * (nx - 1) + 1, rows = e * (ny - 1) + 1;
#pragma omp parallel for schedule(static) if (int64_t(rows) * width > Parallel_Loop_Minimum)
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < width; ++c) S(col0 + c, row0 + r) = t.topo_fine[int64_t(r) * width + c];
    } else {
        for (int32_t j = 0; j < ny; ++j) {
            if (j % 4 == 0) {
                char text[128];
                std::snprintf(text, sizeof text, "Set surface mesh topography interior %d/%d 4 nodes", j, ny - 1);
                Update_Progress(text, ny > 1 ? float(j) / float(ny - 1) : 1.0f);
            }
            const bool below = j < ny - 1;
            const int32_t row = row0 + e * j;
#pragma omp parallel for schedule(static) if (nx > Parallel_Loop_Minimum)
            for (int32_t i = 0; i < nx - 1; ++i) {
                const double c = topo(i, j), d = topo(i + 1, j);
                const int32_t col = col0 + e * i;
                for (int32_t m = 0; m < e; ++m) S(col + m, row) = float(c + (d - c) * m / 4.0);
                if (!below) continue;
                const double f = topo(i, j + 1), g = topo(i + 1, j + 1);
                for (int32_t m = 0; m < e; ++m) {
                    const double top = c + (d - c) * m / 4.0, bottom = f + (g - f) * m / 4.0;
                    for (int32_t r = 1; r < e; ++r) S(col + m, row + r) = float(top + (bottom - top) * r / 4.0);
                }
            }
            const int32_t col = col0 + e * (nx - 1);
            const double c = topo(nx - 1, j);
            S(col, row) = float(c);
            if (below) {
                const double f = topo(nx - 1, j + 1);
                for (int32_t r = 1; r < e; ++r) S(col, row + r) = float(c + (f - c) * r / 4.0);
            }
        }
    }

    // Side buffers: the grid-area node nearest in node indices is the one with the indices
    // clamped into the grid area.
    const int32_t col1 = col0 + e * (nx - 1), row1 = row0 + e * (ny - 1);
    for (int32_t r = 0; r < ly; ++r) {
        if (r % 4 == 0) {
            char text[128];
            std::snprintf(text, sizeof text, "Set surface mesh topography sides %d/%d 4 nodes", r, ly);
            Update_Progress(text, float(r + 1) / float(ly));
        }
        const int32_t rc = std::clamp(r, row0, row1);
#pragma omp parallel for schedule(static) if (lx > Parallel_Loop_Minimum)
        for (int32_t i = 0; i < lx; ++i) {
            const int32_t ic = std::clamp(i, col0, col1);
            if (ic != i || rc != r) S(i, r) = S(ic, rc);
        }
    }
    Update_Progress("Set surface mesh topography end", 0.0f);
}

int32_t Data_Set::Calculate_Location_Electrodes_Model_Grid_Topography()
{
    Model_Grid& g = Model_grid;
    const int32_t grid_points = g.ngridx * g.ngridy;
    Trace_Line("Calculate_Location_Electrodes_Model_Grid_Topography num_point_elecs %d num_grid_points %d\n",
               num_point_elecs, grid_points);
    if (elecs_in_list != 0) return 0;
    const int32_t first = num_point_elecs;
    if (int64_t(first) + grid_points > point_elec_capacity) return 1;

    Trace_Line("Electrodes on model grid used. Add to point electrodes list\n");
    if (g.Topography.type > 0)
        for (int32_t k = 0; k < grid_points; ++k) point_elec[first + k].zloc = g.Topography.topoelec[k];

    Trace_Line("Consolidate electrodes on model grid used.\n");
    int32_t* new_index = Allocate_Array<int32_t>(size_t(grid_points) + 1);
    if (!new_index) {
        Report_Allocation_Failure("the electrodes on the model grid", "electrode numbers");
        return 1;
    }
    const int64_t records = int64_t(mdata) * std::max(ntime, 1);
    auto for_each_electrode = [&](auto&& visit) {
        for (int64_t d = 0; d < records; ++d) {
            Data_Point& p = data_point[d];
            visit(p.nc1);
            visit(p.np1);
            if (p.num_elec > 2) visit(p.np2);
            if (p.num_elec > 3) visit(p.nc2);
        }
    };
    for_each_electrode([&](int32_t e) {
        if (e >= first && e < first + grid_points) new_index[e - first] = 1;
    });

    Trace_Line("Adding electrodes on grid  num_point_elecs %d  num_point_elecs+num_grid_points %d\n", first,
               first + grid_points);
    int32_t used = 0;
    for (int32_t k = 0; k < grid_points; ++k) used += new_index[k];
    // Refused before anything moves: a partial move would leave the data points naming
    // records that now hold other electrodes.
    const int64_t limit = 2 * int64_t(Data_lim_sys.elec_max);
    if (first + used >= limit) {
        std::snprintf(message_text, sizeof message_text,
                      "num_point_elecs %d  num_point_elecs+num_grid_points %d\nMaximum number of point electrodes is "
                      "%lld\n",
                      first, first + grid_points, static_cast<long long>(limit));
        Message_Box(nullptr, message_text, "Electrodes Error Message", Box_Ok | Box_Icon_Exclamation);
        Release_Array(new_index);
        return 1;
    }
    int32_t count = 0;
    for (int32_t k = 0; k < grid_points; ++k) {
        if (!new_index[k]) continue;
        // Destinations never pass their sources, so the move can run in place.
        point_elec[first + count] = point_elec[first + k];
        new_index[k] = first + count;
        ++count;
    }
    Trace_Line("new num_point_elecs_on_grid %d\n", count);

    for (int64_t d = 0; d < records; ++d) {
        Data_Point& p = data_point[d];
        auto remap = [&](int32_t& e) {
            if (e >= first && e < first + grid_points) e = new_index[e - first];
        };
        remap(p.nc1);
        remap(p.np1);
        if (p.num_elec > 2) remap(p.np2);
        if (p.num_elec > 3) remap(p.nc2);
    }
    num_point_elecs = first + count;
    Release_Array(new_index);
    Trace_Line("Calculate_Location_Electrodes_Model_Grid_Topography end  num_point_elecs %d\n", num_point_elecs);
    return 0;
}
