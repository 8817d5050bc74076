// Hexahedral element builders of the adaptive mesh: a whole block, its two halves in x or
// y, or a regular s x s division, each element carrying the flags of its block.
//
// Block (k, i) of level L is 1-based in the coarse lattice; the side flags mark the outer
// faces of the lattice and the Jacobian flag follows the Jacobian limits. Every record is
// written whole (a fresh record, then its fields), so a reused element array cannot leak
// flags or node numbers of an earlier build. Coordinates are single precision, as the
// node numbering compares them to the thousandth.
#include "core/semi_structured.h"
#include "mesh/coarse_blocks.h"

#include "core/trace_file.h"
#include "platform/message_box.h"

#include <cstdio>

bool SemiStructured::Elements_Fit(int32_t k, int32_t i, int32_t L, int32_t element_count, int64_t n)
{
    // The array holds max_elements + 1 records; the last one stays a spare.
    if (elements && element_count >= 0 && int64_t(element_count) + n <= int64_t(max_elements)) return true;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Too many elements at cell %d,%d,%d: %d elements built, %lld more needed.\n"
                  "Maximum number of elements allocated is %d\n",
                  k, i, L, element_count, static_cast<long long>(n), elements ? max_elements : 0);
    Trace_Line("%s", text);
    Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
    return false;
}

void SemiStructured::Set_Element_Jacobian_Flag(int32_t k, int32_t i, int32_t L, int64_t n)
{
    if (L < 1) return;
    elements[n].jacobian = In_Jacobian_Limits(k, i, L);
}

void SemiStructured::Write_Hexahedron(int32_t k, int32_t i, int32_t L, int32_t block, int32_t element_count,
                                      float x1, float x2, float y1, float y2, float zu, float zl)
{
    Mesh_Element& e = elements[element_count];
    e = Mesh_Element{};
    e.tetra = 0;
    e.type = 0;
    e.level = L;
    e.block = block;
    e.side_flags = Coarse_Side_Flags(k, i, L, nblk_x, nblk_y, nblk_z);
    Set_Element_Jacobian_Flag(k, i, L, element_count);
    // Corner order: the x1 edge of the y1 face top then bottom, its x2 edge bottom then top,
    // then the same four on the y2 face.
    const float cx[8] = {x1, x1, x2, x2, x1, x1, x2, x2};
    const float cy[8] = {y1, y1, y1, y1, y2, y2, y2, y2};
    const float cz[8] = {zu, zl, zl, zu, zu, zl, zl, zu};
    for (int c = 0; c < 8; ++c) {
        e.x[c] = cx[c];
        e.y[c] = cy[c];
        e.z[c] = cz[c];
    }
}

int32_t SemiStructured::Add_Hexahedron(int32_t k, int32_t i, int32_t L, int32_t block, int32_t& element_count,
                                       float x1, float x2, float y1, float y2, float zu, float zl)
{
    if (!Elements_Fit(k, i, L, element_count, 1)) return 1;
    Write_Hexahedron(k, i, L, block, element_count++, x1, x2, y1, y2, zu, zl);
    return 0;
}

int32_t SemiStructured::Add_Hexahedron_Halves_X(int32_t k, int32_t i, int32_t L, int32_t block,
                                                int32_t& element_count, float x1, float x2, float y1, float y2,
                                                float zu, float zl)
{
    if (!Elements_Fit(k, i, L, element_count, 2)) return 1;
    const float xm = (x1 + x2) / 2;
    Write_Hexahedron(k, i, L, block, element_count++, x1, xm, y1, y2, zu, zl);
    Write_Hexahedron(k, i, L, block, element_count++, xm, x2, y1, y2, zu, zl);
    return 0;
}

int32_t SemiStructured::Add_Hexahedron_Halves_Y(int32_t k, int32_t i, int32_t L, int32_t block,
                                                int32_t& element_count, float x1, float x2, float y1, float y2,
                                                float zu, float zl)
{
    if (!Elements_Fit(k, i, L, element_count, 2)) return 1;
    const float ym = (y1 + y2) / 2;
    Write_Hexahedron(k, i, L, block, element_count++, x1, x2, y1, ym, zu, zl);
    Write_Hexahedron(k, i, L, block, element_count++, x1, x2, ym, y2, zu, zl);
    return 0;
}

int32_t SemiStructured::Add_Hexahedra_Division(int32_t k, int32_t i, int32_t L, int32_t block,
                                               int32_t& element_count, int32_t s, float x1, float x2, float y1,
                                               float y2, float zu, float zl)
{
    if (s < 1) {
        char text[128];
        std::snprintf(text, sizeof text, "Division %d of cell %d,%d,%d: at least 1 expected\n", s, k, i, L);
        Trace_Line("%s", text);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    if (!Elements_Fit(k, i, L, element_count, int64_t(s) * s)) return 1;
    const float dx = (x2 - x1) / s;
    const float dy = (y2 - y1) / s;
    for (int32_t q = 0; q < s; ++q) {
        const float ya = y1 + q * dy;
        for (int32_t p = 0; p < s; ++p) {
            const float xa = x1 + p * dx;
            Write_Hexahedron(k, i, L, block, element_count++, xa, xa + dx, ya, ya + dy, zu, zl);
        }
    }
    return 0;
}
