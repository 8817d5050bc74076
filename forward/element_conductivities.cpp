// Conductivities of the finite elements: the mesh's copy of the cell conductivities, and for
// every element the conductivity of the mesh cell that holds its centroid.
//
// The cell of a centroid at x is the first cell whose far line lies strictly beyond x, so a
// centroid on a mesh line belongs to the cell on its far side. A centroid at or beyond the
// last line belongs to the last cell (and one before the first line to the first).
#include "core/progress.h"
#include "core/semi_structured.h"

#include <algorithm>

namespace {

// 1-based cell f in 1 ... lines - 1 with line[f] > v (line 0-based), the last cell when no
// line lies beyond v.
int32_t Cell_Of(const float* line, int32_t lines, float v)
{
    const int32_t cells = lines - 1;
    if (cells < 1) return 1;
    const float* beyond = std::upper_bound(line + 1, line + lines, v);
    return std::min(static_cast<int32_t>(beyond - line), cells);
}

} // namespace

void SemiStructured::Copy_Conductivity(const float* real, const float* imag)
{
    Update_Progress("Copying mesh cells conductivity", 0.0f);
    for (int64_t c = 0; c < num_cxyz; ++c) cxyzr[c] = real[c];
    if (ipcmplx > 0 && cxyzi && imag)
        for (int64_t c = 0; c < num_cxyz; ++c) cxyzi[c] = imag[c];
    Update_Progress("Mesh cell conductivity set", 0.0f);
}

int64_t SemiStructured::Element_Cell(const Mesh_Element& el) const
{
    const int32_t corners = el.tetra ? 4 : 8;
    float xs = 0, ys = 0;
    for (int32_t q = 0; q < corners; ++q) {
        xs += el.x[q];
        ys += el.y[q];
    }
    const float xc = xs / float(corners), yc = ys / float(corners);
    const int32_t fx = Cell_Of(xgrid_line, lx, xc), fy = Cell_Of(ygrid_line, ly, yc);
    return node_index_ijk(fx, fy, el.level, std::max(lx - 1, 1), std::max(ly - 1, 1));
}

void SemiStructured::Set_Mesh_Cell_Cond_ss()
{
    Update_Progress("Setting mesh elements conductivity", 0.0f);
    const bool complex_model = ipcmplx != 0 && cxyzi;
    // Each element writes only its own record.
#pragma omp parallel for schedule(static)
    for (int32_t e = 0; e < number_elements; ++e) {
        Mesh_Element& el = elements[e];
        const int64_t cell = Element_Cell(el);
        el.cond = cxyzr[cell];
        if (complex_model) el.cond_i = cxyzi[cell];
    }
}
