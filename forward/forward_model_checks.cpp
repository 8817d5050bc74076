// Checks made before a forward model: the mesh size against the mesh arrays (and, with
// buried electrodes, the solve's memory against the machine's), the block
// solver's settings against the processor, and when the Jacobian is compressed.
#include "core/data_set.h"
#include "core/progress.h"
#include "mesh/borehole_cells.h"

#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

int32_t Data_Set::Forward_Model_Memory_Check(Window* window)
{
    Update_Progress("Checking memory", 0);
    Model_Grid& g = Model_grid;
    g.lz_total = g.lz + g.nwater;
    // Large grids pass two thousand million nodes: counted in 64 bits.
    const int64_t nodes = int64_t(g.lx) * g.ly * g.lz_total;
    if (nodes > g.nodes_max) {
        char text[160];
        if (nbatch != 0) {
            std::snprintf(text, sizeof text, "Model grid has %lld nodes. Maximum allowed is %d",
                          static_cast<long long>(nodes), g.nodes_max);
            Update_Progress(text, 0);
        } else {
            std::snprintf(text, sizeof text, "Your model grid has %lld nodes.\nThe maximum allowed is %d nodes.",
                          static_cast<long long>(nodes), g.nodes_max);
            Message_Box(window, text, "Program limit message", Box_Ok | Box_Icon_Exclamation);
        }
        return 1;
    }
    // Buried electrodes bring many fine levels: the direct solve's factor, not the node
    // arrays, is then what a machine runs out of. Refused before any work when it would not fit.
    const int64_t need = Buried_Electrode_Solve_Bytes();
    const int64_t room = Data_lim_sys.Mem_free_byte;
    if (need > 0 && room > 0 && need > room) {
        const double gb = 1024.0 * 1024.0 * 1024.0;
        char text[600];
        if (nbatch != 0) {
            std::snprintf(text, sizeof text, "The mesh needs about %.1f GB of memory. Available is %.1f GB", need / gb,
                          room / gb);
            Update_Progress(text, 0);
        } else {
            std::snprintf(text, sizeof text,
                          "The finite-element mesh of the electrodes below the surface (%d mesh levels) needs about "
                          "%.1f GB of memory.\nThe memory available is %.1f GB.\nYou need to use fewer nodes between "
                          "adjacent borehole electrodes, fewer layers or coarser grid lines.",
                          g.lz + g.nwater, need / gb, room / gb);
            Message_Box(window, text, "Program limit message", Box_Ok | Box_Icon_Exclamation);
        }
        return 1;
    }
    Update_Progress("End checking memory", 0);
    return 0;
}

double Data_Set::Buried_Electrode_Node_Count() const
{
    const Model_Grid& g = Model_grid;
    if (g.borehole_levels.empty()) return 0;
    // The rectangular mesh holds the lattice at every level; the adaptive mesh, whatever its
    // type (with buried electrodes it is always built block by block), the divisions of its
    // blocks, fine around the holes, and the blocks far from them one node a run of levels
    // (mesh/borehole_cells.cpp).
    const SemiStructured& ss = Semistructured;
    const int64_t levels = int64_t(g.lz) + g.nwater;
    const int32_t nx = 2 * g.ixfirst + g.ngridx - 3, ny = 2 * g.jyfirst + g.ngridy - 3;
    if (ss.use_dense_rect_mesh == 1) return double(levels) * g.lx * g.ly;
    const Borehole_Cells cells = Make_Borehole_Cells(g, Surface_Block_Marks(g, nx, ny, nullptr), nx, ny,
                                                     ss.nmeshz4 + g.nwater, ss.Fine_Levels() + g.nwater);
    return cells.Node_Count(int32_t(levels), g.borehole_levels);
}

int64_t Data_Set::Buried_Electrode_Solve_Bytes() const
{
    if (Model_grid.borehole_levels.empty()) return 0;
    const double nodes = Buried_Electrode_Node_Count();
    const Model_Grid& g = Model_grid;
    const double lattice = double(g.lx) * g.ly * (int64_t(g.lz) + g.nwater);
    // The factor of a three-dimensional mesh under a nested-dissection order holds about
    // 11 N^(4/3) entries of eight bytes; beside it the node arrays of the whole lattice and
    // the program's and solver's own working space (the whole process's peak, measured on
    // cross-hole surveys of 0.07 to 0.18 million nodes, lies 0.8 to 0.9 times this).
    constexpr double Working_Bytes = 64.0 * 1024 * 1024;
    return int64_t(8.0 * 11.0 * std::pow(nodes, 4.0 / 3.0) + 48.0 * lattice + Working_Bytes);
}

void Data_Set::Limit_Block_Solver_Settings()
{
    Limits_Record& lim = Data_lim_sys;
    if (lim.cpu_type_solver < 1) return;
    const int32_t threads = omp_get_max_threads();
    if (threads > 32) lim.nrhs_blk_type = std::min(lim.nrhs_blk_type, 2);
    else if (threads > 16) lim.nrhs_blk_type = std::min(lim.nrhs_blk_type, 3);
    switch (avx_present) {
    case 0:
        lim.cpu_type_solver = 1;
        lim.nrhs_blk_type = 1;
        break;
    case 1: lim.cpu_type_solver = std::min(lim.cpu_type_solver, 2); break;
    case 3:
        if (lim.cpu_type_solver == 4 && lim.nrhs_blk_type < 2) lim.nrhs_blk_type = 2;
        break;
    default: break;
    }
    // Kernels of a level the processor does not have would stop the program.
    lim.cpu_type_solver = std::min(lim.cpu_type_solver, avx_present + 1);
}

int32_t LS_Method::Compress_Jacobian_Separate_Flag() const
{
    return data_compression != 0 && compress_type == 1 && compress_jacobian_direct == 0 ? 1 : 0;
}
