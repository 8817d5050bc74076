// Block counts, mesh-node numbers and the volume formulas of the model grid.
//
// A hexahedron's volume is the sum of five tetrahedra (four corner tetrahedra and the central
// one on alternate corners), each computed in double precision. The sum is exact for any
// hexahedron with planar faces, whichever way its corners wind.
#include "core/model_grid.h"
#include "mesh/element_volume_check.h"

#include <cmath>

void Model_Grid::Set_Number_Blocks_XYZ(int32_t& nby, int32_t& nbz)
{
    nblockx = ngridx - 1;
    nblocky = ngridy - 1;
    nblockz = nlayers;
    nby = nblocky;
    nbz = nblockz;
}

int32_t Model_Grid::Set_Number_Surface_Blocks()
{
    blocks_per_layer = (ngridx - 1) * (ngridy - 1);
    return blocks_per_layer;
}

int64_t Model_Grid::Calculate_Node_Number(int32_t i, int32_t j, int32_t k) const
{
    return node_index_ijk(i, j, k, lx, ly) + 1;
}

double tetrahedron_volume(const double a[3], const double b[3], const double c[3], const double d[3])
{
    return std::fabs(Signed_Tetrahedron_Volume(a, b, c, d));
}

double hexahedron_volume_5tet(const float p1[3], const float p2[3], const float p3[3], const float p4[3],
                              const float p5[3], const float p6[3], const float p7[3], const float p8[3])
{
    double q[8][3];
    const float* p[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
    for (int n = 0; n < 8; ++n)
        for (int c = 0; c < 3; ++c) q[n][c] = p[n][c];
    return tetrahedron_volume(q[0], q[2], q[5], q[1]) + tetrahedron_volume(q[2], q[0], q[7], q[3]) +
           tetrahedron_volume(q[5], q[7], q[0], q[4]) + tetrahedron_volume(q[7], q[5], q[2], q[6]) +
           tetrahedron_volume(q[0], q[2], q[5], q[7]);
}

double Block_Volume_5tet(const Model_Block& block)
{
    float p[8][3];
    for (int n = 0; n < 8; ++n) {
        p[n][0] = block.x[n];
        p[n][1] = block.y[n];
        p[n][2] = block.z[n];
    }
    return hexahedron_volume_5tet(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}
