// The model blocks in map coordinates: Global_coordinates.blocks_global from the local blocks
// and the survey's local-to-global transform.
//
// A corner (x, y, z) in normalised local units goes to file units (x spxx + x_origin, ...),
// through the transform to map coordinates, and is stored relative to the smallest map x and
// y of all corners, divided by spxx; z stays a normalised depth. The four extents keep the
// smallest and largest map x and y in file units.
//
// Map coordinates are often millions of units large, where single precision resolves only
// half a unit; every corner is therefore carried in double precision until it has been made
// relative to the extents, and only the small normalised result is rounded to single
// precision. Nothing is done unless the survey has global coordinates.
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "mesh/model_block_services.h"

#include <cstdio>

namespace {

// A value below the minimum replaces it, else one above the maximum replaces that.
void Widen(double v, double& low, double& high)
{
    if (v < low)
        low = v;
    else if (v > high)
        high = v;
}

} // namespace

void Find_XY_Limits_Block(double& min_x, double& min_y, double& max_x, double& max_y, const Model_Block& block)
{
    for (int c = 0; c < 8; ++c) {
        Widen(block.x[c], min_x, max_x);
        Widen(block.y[c], min_y, max_y);
    }
}

void Global_Coordinates::Normalise_Block_Global(double unit, Model_Block& block) const
{
    for (int c = 0; c < 8; ++c) {
        block.x[c] = static_cast<float>((block.x[c] - extent[0]) / unit);
        block.y[c] = static_cast<float>((block.y[c] - extent[1]) / unit);
        block.z[c] = static_cast<float>(block.z[c] / unit);
    }
}

int32_t Data_Set::Calculate_Blocks_Coordinates()
{
    Update_Progress("Calculate blocks coordinates", 0.0f);
    Global_Coordinates& gc = Global_coordinates;
    if (gc.present != 1) return 0;
    const Model_Grid& g = Model_grid;
    const int32_t n_blocks = g.nmodel_blocks;
    // Check inputs: at least one block, and no more than the global arrays hold.
    if (n_blocks < 1 || !g.blocks || !gc.blocks_global || n_blocks > g.block_capacity ||
        n_blocks > Data_lim_sys.nmodel_max + 1)
        return 1;

    auto map_x = [&](const Model_Block& b, int c) {
        const double x = b.x[c] * spxx + x_origin, y = b.y[c] * spxx + y_origin;
        return gc.coefficients[0] * x + gc.coefficients[1] * y + gc.coefficients[4];
    };
    auto map_y = [&](const Model_Block& b, int c) {
        const double x = b.x[c] * spxx + x_origin, y = b.y[c] * spxx + y_origin;
        return gc.coefficients[2] * x + gc.coefficients[3] * y + gc.coefficients[5];
    };

    double& min_x = gc.min_x();
    double& min_y = gc.min_y();
    double& max_x = gc.max_x();
    double& max_y = gc.max_y();
    min_x = max_x = map_x(g.blocks[0], 0);
    min_y = max_y = map_y(g.blocks[0], 0);
    char text[100];
    for (int32_t n = 0; n < n_blocks; ++n) {
        if (n % 2048 == 0) {
            std::snprintf(text, sizeof text, "Calculate blocks coordinates %d/%d", n + 1, n_blocks);
            Update_Progress(text, static_cast<float>(n) / n_blocks);
        }
        for (int c = 0; c < 8; ++c) {
            Widen(map_x(g.blocks[n], c), min_x, max_x);
            Widen(map_y(g.blocks[n], c), min_y, max_y);
        }
    }

#pragma omp parallel for schedule(static) if (n_blocks > Parallel_Loop_Minimum)
    for (int32_t n = 0; n < n_blocks; ++n) {
        const Model_Block& b = g.blocks[n];
        Model_Block& out = gc.blocks_global[n];
        for (int c = 0; c < 8; ++c) {
            out.x[c] = static_cast<float>((map_x(b, c) - min_x) / spxx);
            out.y[c] = static_cast<float>((map_y(b, c) - min_y) / spxx);
            out.z[c] = b.z[c]; // z spxx in file units, divided by spxx again
        }
    }
    return 0;
}
