// The flat adaptive lattice moved onto the node columns of the rectangular mesh
// (mesh/surface_columns.h).
#include "mesh/surface_columns.h"

#include <algorithm>
#include <cmath>

// Measures how far each mesh node's level departs from a reference column, then shifts lattice
// points by those departures. The constructor takes the reference from Lattice_Reference_Levels
// and stores one signed offset per node. Moved_Z finds the cell and level interval around a point
// and blends two Level_Offset results. Nothing changes after construction.
void Lattice_Reference_Levels(const Model_Grid& g, float* z)
{
    if (g.Deepest_Water_Column(z)) return;
    const int32_t layers = g.lz + g.nwater;
    const int64_t layer = int64_t(g.lx) * g.ly;
    for (int32_t L = 0; L < layers; ++L) z[L] = g.znodet[L * layer];
}

Surface_Columns::Surface_Columns(const Model_Grid& g, float shiftx, float shifty, const float* zlines)
    : lx_(g.lx), ly_(g.ly), levels_(g.lz + g.nwater)
{
    // Missing input leaves flat_ true and the vectors empty, so Moved_Z returns z unchanged and
    // never indexes them.
    if (lx_ < 1 || ly_ < 1 || levels_ < 1 || !g.znodet || !g.xmesh || !g.ymesh || !zlines) return;
    x_.resize(size_t(lx_));
    y_.resize(size_t(ly_));
    for (int32_t i = 0; i < lx_; ++i) x_[size_t(i)] = shiftx + g.xmesh[i];
    for (int32_t j = 0; j < ly_; ++j) y_[size_t(j)] = shifty + g.ymesh[j];
    z_.assign(zlines, zlines + levels_);
    std::vector<float> reference(size_t(levels_) + 1);
    Lattice_Reference_Levels(g, reference.data());
    const int64_t layer = int64_t(lx_) * ly_;
    offsets_.resize(size_t(layer * levels_));
    for (int32_t L = 0; L < levels_; ++L)
        for (int64_t n = 0; n < layer; ++n) {
            const float d = g.znodet[L * layer + n] - reference[size_t(L)];
            offsets_[size_t(L * layer + n)] = d;
            // The test is exact: a single non-zero offset turns interpolation on for the whole
            // mesh.
            if (d != 0) flat_ = false;
        }
}

// The four weights sum to 1. With u = 0.25, v = 0.5 and offsets 0 at i and -4 at i + 1, the result
// is -1.
float Surface_Columns::Level_Offset(int32_t level, int32_t i, int32_t j, double u, double v) const
{
    const int64_t layer = int64_t(lx_) * ly_;
    const float* o = offsets_.data() + level * layer;
    // Stops a direction with a single line from reading past its end.
    const int32_t i1 = std::min(i + 1, lx_ - 1), j1 = std::min(j + 1, ly_ - 1);
    auto at = [&](int32_t a, int32_t b) { return double(o[int64_t(b) * lx_ + a]); };
    return static_cast<float>((1 - u) * (1 - v) * at(i, j) + u * (1 - v) * at(i1, j) + (1 - u) * v * at(i, j1) +
                              u * v * at(i1, j1));
}

float Surface_Columns::Moved_Z(float x, float y, float z) const
{
    if (flat_) return z;
    // The cell of the rectangular mesh that holds (x, y) (clamped to the mesh) and the
    // fractions across it; a point on a line has the fraction 0 from that line exactly.
    auto locate = [](const std::vector<float>& lines, float value, int32_t& index, double& fraction) {
        const int32_t n = int32_t(lines.size());
        index = std::clamp(int32_t(std::upper_bound(lines.begin(), lines.end(), value) - lines.begin()) - 1, 0,
                           std::max(n - 2, 0));
        fraction = 0;
        if (n < 2) return;
        const double a = lines[size_t(index)], b = lines[size_t(index) + 1];
        // Coincident lines give 0 instead of dividing by zero.
        fraction = b > a ? std::clamp((double(value) - a) / (b - a), 0.0, 1.0) : 0.0;
    };
    int32_t i = 0, j = 0, L = 0;
    double u = 0, v = 0, t = 0;
    locate(x_, x, i, u);
    locate(y_, y, j, v);
    locate(z_, z, L, t);
    const float upper = Level_Offset(L, i, j, u, v);
    // Returns before level L + 1 is read, which a single level lacks.
    if (t == 0 || levels_ < 2) return z + upper;
    const float lower = Level_Offset(L + 1, i, j, u, v);
    if (t == 1) return z + lower;
    return static_cast<float>(double(z) + (1 - t) * upper + t * lower);
}
