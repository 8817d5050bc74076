// The adaptive mesh under the surface topography. Its lattice is built flat, on the levels of
// one reference node column of the rectangular mesh, so that every transition cell is split
// on the same flat positions whatever the ground (and the two cells of a shared face split it
// alike); the nodes are moved down to the rectangular mesh's columns afterwards. Those columns
// hang from their surface nodes (zmesh - surface_z) over a flat bottom.
//
// Surface_Columns keeps, for every node of the rectangular mesh, how far its column's level
// lies below the reference column's, and moves a point of the flat lattice by that offset:
// bilinear between the node columns in x and y, linear between the levels in z. A point on a
// rectangular-mesh node takes exactly that node's offset, so an adaptive node on a main node
// keeps the main node's position. A survey without topography has no offset at all (Flat) and
// its mesh is left as it was built.
#pragma once
#include "core/model_grid.h"

#include <cstdint>
#include <vector>

// The z of the reference column at every node level (lz + nwater values): the column under the
// deepest water when the survey has water levels, else the first (corner) column.
void Lattice_Reference_Levels(const Model_Grid& g, float* z);

class Surface_Columns {
public:
    // x line i of the lattice frame is shiftx + xmesh[i], y line j shifty + ymesh[j]; zlines
    // are the lattice's z lines (lz + nwater values, from 0 down).
    Surface_Columns(const Model_Grid& g, float shiftx, float shifty, const float* zlines);

    bool Flat() const { return flat_; }
    // Offsets of the main nodes (x fastest, then y, then level), or null when Flat.
    const float* Offsets() const { return flat_ ? nullptr : offsets_.data(); }
    // z of the flat-lattice point (x, y, z) moved to the node columns.
    float Moved_Z(float x, float y, float z) const;

private:
    float Level_Offset(int32_t level, int32_t i, int32_t j, double u, double v) const;

    int32_t lx_ = 0, ly_ = 0, levels_ = 0;
    std::vector<float> x_, y_, z_;   // lattice-frame lines of the rectangular mesh and the z lines
    std::vector<float> offsets_;     // per main node: its level's z minus the reference level's
    bool flat_ = true;
};
