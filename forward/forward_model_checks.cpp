// Checks made before a forward model: the mesh size against the mesh arrays, the block
// solver's settings against the processor, and when the Jacobian is compressed.
#include "core/data_set.h"
#include "core/progress.h"

#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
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
    Update_Progress("End checking memory", 0);
    return 0;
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
