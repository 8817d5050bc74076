// Allocation and release of the model grid's arrays.
#include "core/model_grid.h"

#include "platform/memory.h"

void Model_Grid::Allocate_Model_Grid_Arrays(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void Model_Grid::Free_Model_Grid_Arrays()
{
    Release_Array(topoelec);
    Release_Array(grid_work_a);
    Release_Array(grid_work_b);
    Release_Array(grid_work_c);
    Release_Array(Topography.x);
    Release_Array(Topography.y);
    Release_Array(Topography.z);
    Release_Array(Topography.topo_fine);
}
