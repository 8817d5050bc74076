// Tetrahedral transition cells of the adaptive mesh: the exchange area with the mesh
// generator, the generator run, the tetrahedral elements and the check that they fill the
// cell.
//
// A transition cell always holds the eight corners of its block, so the Delaunay
// tetrahedra of its points fill the block: the sum of their volumes must equal the volume
// of the points' bounding box. A cell that fails (the generator refused the points, returned
// no tetrahedra or too many, or they leave a gap) is reported once with its position and
// both volumes, and the caller stops the mesh build. Points beyond the exchange area's room
// are not placed at all, so such a cell fails the same way.
#include "mesh/element_volume_check.h"
#include "mesh/tetgen_exchange.h"
#include "mesh/tetrahedra_pattern_cache.h"

#include "core/semi_structured.h"
#include "core/trace_file.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Tetgen_Exchange tetgen_exchange;

int32_t Generate_Tetrahedra_Points(const char* /*name_1*/, const char* /*name_2*/)
{
    Tetgen_Exchange& ex = tetgen_exchange;
    ex.tetrahedron_count = 0;
    ex.last_result = Tetrahedralize_Cell_Points(ex.point_count, ex.x, ex.y, ex.z, Tetgen_Tetrahedron_Room,
                                                ex.tetrahedra, &ex.tetrahedron_count);
    if (ex.last_result != Tetgen_Ok)
        Trace_Line("Generate_Tetrahedra_Points points %d refused, result %d\n", ex.point_count, ex.last_result);
    return ex.last_result;
}

int32_t SemiStructured::Add_TetGen_Elements(int32_t k, int32_t i, int32_t level, int32_t block,
                                            int32_t& element_count)
{
    const Tetgen_Exchange& ex = tetgen_exchange;
    const int32_t n = ex.tetrahedron_count;
    if (n <= 0) return 0;
    if (n > Tetgen_Tetrahedron_Room) return 0;
    for (int32_t t = 0; t < n; ++t)
        for (int32_t c = 0; c < 4; ++c)
            if (ex.tetrahedra[t][c] < 1 || ex.tetrahedra[t][c] > ex.point_count) {
                Trace_Line("Add_TetGen_Elements tetrahedron %d corner %d point %d outside 1..%d\n", t + 1, c + 1,
                           ex.tetrahedra[t][c], ex.point_count);
                return 0;
            }
    if (!Elements_Fit(k, i, level, element_count, n)) return 0;
    for (int32_t t = 0; t < n; ++t) {
        Mesh_Element& e = elements[element_count];
        e = Mesh_Element{};
        e.tetra = 1;
        e.type = 20;
        e.level = level;
        e.block = block;
        Set_Element_Jacobian_Flag(k, i, level, element_count);
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t p = ex.tetrahedra[t][c] - 1;
            e.x[c] = static_cast<float>(ex.x[p]);
            e.y[c] = static_cast<float>(ex.y[p]);
            e.z[c] = static_cast<float>(ex.z[p]);
        }
        // The generator's corner order has either orientation; the mesh check needs one.
        Orient_Tetrahedron(e);
        ++element_count;
    }
    return n;
}

int32_t SemiStructured::Copy_Nodes_Element3(int32_t k, int32_t i, int32_t level, int32_t block, int32_t count,
                                            const float (*points)[3], int32_t& element_count)
{
    Tetgen_Exchange& ex = tetgen_exchange;

    // The bounding box of every point given, placed or not.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int32_t p = 0; p < count; ++p)
        for (int a = 0; a < 3; ++a) {
            const double v = points[p][a];
            lo[a] = p == 0 ? v : std::min(lo[a], v);
            hi[a] = p == 0 ? v : std::max(hi[a], v);
        }

    const bool fits = count >= 0 && count <= Tetgen_Point_Room;
    ex.point_count = fits ? count : 0;
    ex.dimension = 3;
    for (int32_t p = 0; p < ex.point_count; ++p) {
        ex.x[p] = points[p][0];
        ex.y[p] = points[p][1];
        ex.z[p] = points[p][2];
    }
    ex.tetrahedron_count = 0;
    if (!fits) Trace_Line("Copy_Nodes_Element3 cell %d,%d,%d has %d points, room for %d\n", k, i, level, count,
                          Tetgen_Point_Room);

    const double V = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);

    if (ex.point_count > 0) Generate_Tetrahedra_Points(tetgen_file_1(), tetgen_file_2());

    // No room for the tetrahedra: the room message stands for the cell's failure.
    if (ex.tetrahedron_count > 0 && !Elements_Fit(k, i, level, element_count, ex.tetrahedron_count)) return 1;

    const int32_t r = element_count;
    const int32_t n = Add_TetGen_Elements(k, i, level, block, element_count);
    double S = 0;
    for (int32_t e = r; e < r + n; ++e) S += Element_Volume(e);

    const double diff = std::fabs(S - V);
    if (diff <= 0.001 * V && V >= 0.001) return 0;

    char text[256];
    std::snprintf(text, sizeof text, "Error in cell %d,%d,%d for model block %d\nvol1 %14.6e vol2 %14.6e diff %14.6e",
                  k, i, level, block, V, S, diff);
    Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
    if (trace_file.enabled) {
        Trace_Line("%s", text);
        Trace_Line("Copy_Nodes_Element3 kn %d\n i   x     y    z\n", ex.point_count);
        for (int32_t p = 0; p < ex.point_count; ++p)
            Trace_Line("%2d %6.2f %6.2f %6.2f\n", p + 1, ex.x[p], ex.y[p], ex.z[p]);
    }
    return 1;
}
