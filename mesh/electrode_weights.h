// Interpolation weights of an electrode over the corners of the box of mesh lines around it.
//
// The same rules tie an electrode to the rectangular mesh and, where a finite-element mesh
// keeps only part of the rectangular nodes, to the nodes it kept. Corner c of the box is the
// electrode's nearest node, moved to the neighbour x line when bit 1 of c is set, to the
// neighbour y line for bit 2 and to the neighbour level for bit 4. The weights sum to 1 and
// reproduce the electrode's position, except that an electrode within sqrt(0.001) of its
// nearest node sits on that node alone, and a surface electrode within 0.001 of a line
// through it is tied along that line.
#pragma once
#include <cstdint>

struct Corner_Weights {
    int32_t count = 0;      // corners tied, in tie order (1, 2, 4 or up to 8)
    int32_t corner[8] = {}; // the box corner of each tied node
    float weight[8] = {};
};

// A surface electrode at offset (u, v) from its nearest node. span_x and span_y run from that
// node to the diagonal corner of the box; to_x_corner and to_y_corner are the electrode's
// distances to corners 1 and 2 (used when it lies along a line).
Corner_Weights Surface_Corner_Weights(double u, double v, double span_x, double span_y, double to_x_corner,
                                      double to_y_corner);

// A buried electrode at offset (u, v, w) from its nearest node, w along the depth; to_level is
// its distance in depth from the neighbour level. Corners whose weight is 0.0001 or less are
// dropped and the rest scaled to sum to 1.
Corner_Weights Buried_Corner_Weights(double u, double v, double w, double span_x, double span_y, double to_level);
