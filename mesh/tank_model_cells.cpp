// The part of the model grid that lies in a tank: the layers above its bottom. The layers
// below it hold only mesh cells fixed at the tank's outside value; the inversion carries them
// (their values follow the roughness filter alone), but they are no part of the model that
// the exports and the drawn page show.
#include "core/model_grid.h"

#include <algorithm>

int32_t Model_Grid::Layers_In_Tank() const
{
    if (tank.model != 1 || !zdepth || nlayers < 1) return nlayers;
    // A layer is in the tank when its middle is: the mesh moves its nearest level onto the
    // bottom, so a layer that reaches only a little way above the bottom has no mesh cell in
    // the water, and its blocks' centres (where the exports place them) lie below the bottom.
    const double bottom = tank.z_bottom;
    int32_t layers = 0;
    while (layers < nlayers && 0.5 * (double(zdepth[layers]) + double(zdepth[layers + 1])) < bottom) ++layers;
    return std::max(layers, 1);
}

int32_t Model_Grid::Blocks_In_Tank() const
{
    const int32_t layers = Layers_In_Tank();
    if (layers >= nlayers) return nmodel_blocks;
    return std::min(nmodel_blocks, int32_t(int64_t(nblockx) * nblocky * layers));
}
