// Corner tables and local node positions of the tetrahedral templates (see the header for
// the frame). Each table was checked to fill its block exactly with positively oriented
// tetrahedra whose shared faces match.
#include "mesh/tetrahedral_templates.h"

#include <cstddef>

namespace {

// Template 1: a model block from 3 x 3 nodes on top to its four corners below.
constexpr Template_Node nodes_1[] = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 2, 0}, {0, 2, 0}, {4, 4, 0},
                                     {2, 4, 0}, {0, 4, 0}, {0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}};
constexpr int32_t corners_1[] = {4,  2,  3, 11, 8, 12, 4, 7, 12, 11, 5,  4,  2,  4, 5, 11, 13, 12, 5,
                                 8,  12, 13, 5, 10, 4, 8, 5, 12, 10, 13, 5,  6,  13, 9, 5,  6,  8,  9,
                                 5,  13, 2,  11, 5, 10, 12, 10, 5, 11, 1,  10, 5,  6,  2, 10, 5,  1};
// Template 2: a side block with a half node on its refined face, on both levels.
constexpr Template_Node nodes_2[] = {{4, 4, 0}, {2, 4, 0}, {0, 4, 0}, {0, 0, 0}, {4, 0, 0},
                                     {4, 4, 1}, {2, 4, 1}, {0, 4, 1}, {0, 0, 1}, {4, 0, 1}};
constexpr int32_t corners_2[] = {6, 10, 7, 1,  4, 9, 2, 3,  9,  8, 2, 3, 9, 7, 2, 8, 10, 9,
                                 2, 4,  10, 7, 2, 9, 10, 1, 2, 7, 10, 5, 2, 1, 4, 5, 2,  10};
// Template 4: template 2's upper level over the plain block corners.
constexpr Template_Node nodes_4[] = {{4, 4, 0}, {2, 4, 0}, {0, 4, 0}, {0, 0, 0}, {4, 0, 0},
                                     {4, 4, 1}, {0, 4, 1}, {0, 0, 1}, {4, 0, 1}};
constexpr int32_t corners_4[] = {2, 7, 3, 8, 2, 8, 3, 4, 9, 5, 2, 1, 4, 5, 2, 9,
                                 8, 6, 2, 7, 9, 8, 2, 4, 6, 9, 2, 1, 8, 9, 2, 6};
// Template 5: quarter nodes on the refined face above, half nodes below.
constexpr Template_Node nodes_5[] = {{4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 0, 0}, {2, 0, 0},
                                     {4, 0, 0}, {4, 4, 1}, {2, 4, 1}, {0, 4, 1}, {0, 0, 1}, {4, 0, 1}};
constexpr int32_t corners_5[] = {1,  2,  8, 13, 7,  2,  3, 10, 2,  1,  9, 13, 2,  9, 10, 13, 12, 13, 7, 10,
                                 12, 6,  5, 4,  4,  11, 5, 12, 7,  10, 3, 4,  10, 13, 7, 2,  8,  2,  7, 13,
                                 12, 10, 4, 11, 12, 6,  4, 7,  7,  10, 4, 12};
// Template 6: quarter nodes on the refined face on both levels.
constexpr Template_Node nodes_6[] = {{4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 0, 0},
                                     {2, 0, 0}, {4, 0, 0}, {4, 4, 1}, {3, 4, 1}, {2, 4, 1}, {1, 4, 1},
                                     {0, 4, 1}, {0, 0, 1}, {2, 0, 1}, {4, 0, 1}};
constexpr int32_t corners_6[] = {1,  2,  8,  16, 2,  1,  10, 16, 10, 1,  9,  16, 4,  13, 5,  14, 7,  2,
                                 3,  15, 4,  14, 5,  6,  7,  15, 3,  4,  15, 2,  3,  11, 15, 16, 7,  2,
                                 2,  10, 15, 16, 11, 10, 15, 2,  8,  2,  7,  16, 12, 13, 4,  14, 6,  7,
                                 4,  15, 6,  15, 4,  14, 12, 14, 4,  15, 15, 12, 3,  4,  15, 11, 3,  12};
// Template 7: a model block from 5 x 5 nodes on top to 3 x 3 below.
constexpr Template_Node nodes_7[] = {
    {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0},
    {4, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 2, 0}, {0, 3, 0}, {1, 3, 0}, {2, 3, 0},
    {3, 3, 0}, {4, 3, 0}, {0, 4, 0}, {1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {0, 0, 1}, {2, 0, 1},
    {4, 0, 1}, {0, 2, 1}, {2, 2, 1}, {4, 2, 1}, {0, 4, 1}, {2, 4, 1}, {4, 4, 1}};
constexpr int32_t corners_7[] = {
    17, 32, 33, 22, 33, 17, 23, 18, 17, 29, 33, 32, 16, 32, 17, 22, 29, 7,  26, 6,  30, 31, 19, 34, 7,  2,
    27, 26, 16, 22, 21, 32, 7,  2,  26, 1,  1,  6,  26, 7,  12, 6,  29, 11, 12, 7,  29, 6,  17, 16, 29, 32,
    11, 16, 29, 17, 17, 12, 29, 11, 19, 34, 20, 25, 12, 7,  30, 29, 17, 12, 30, 29, 3,  27, 4,  9,  17, 29,
    30, 33, 18, 19, 24, 33, 30, 17, 18, 12, 9,  27, 4,  28, 30, 33, 18, 17, 27, 26, 30, 7,  29, 7,  30, 26,
    20, 19, 14, 31, 34, 33, 19, 30, 30, 31, 14, 19, 20, 31, 14, 15, 19, 33, 18, 30, 9,  31, 10, 15, 24, 33,
    23, 18, 30, 19, 13, 18, 18, 12, 13, 30, 33, 22, 23, 17, 19, 31, 20, 34, 34, 19, 24, 25, 34, 33, 24, 19,
    13, 7,  8,  30, 30, 12, 13, 7,  14, 19, 13, 30, 30, 14, 8,  13, 14, 31, 9,  15, 3,  27, 9,  8,  30, 7,
    8,  27, 30, 14, 9,  8,  27, 28, 9,  31, 27, 2,  8,  3,  27, 7,  8,  2,  9,  28, 10, 31, 30, 31, 9,  14,
    30, 27, 9,  31, 8,  27, 9,  30, 4,  28, 10, 9,  5,  28, 10, 4};

struct Template_Table {
    const Template_Node* nodes;
    int32_t num_nodes;
    const int32_t* corners;
    int32_t num_tets;
};

template <std::size_t N, std::size_t C>
constexpr Template_Table Table(const Template_Node (&nodes)[N], const int32_t (&corners)[C])
{
    static_assert(C % 4 == 0);
    return {nodes, int32_t(N), corners, int32_t(C / 4)};
}

constexpr Template_Table tables[8] = {{},
                                      Table(nodes_1, corners_1),
                                      Table(nodes_2, corners_2),
                                      {},
                                      Table(nodes_4, corners_4),
                                      Table(nodes_5, corners_5),
                                      Table(nodes_6, corners_6),
                                      Table(nodes_7, corners_7)};

} // namespace

void Fill_Tet_Templates(Tet_Template* templates)
{
    for (int32_t t = 1; t <= 7; ++t) {
        const Template_Table& table = tables[t];
        Tet_Template& record = templates[t];
        if (!table.corners || !record.corners || record.num_tets != table.num_tets) continue;
        for (int32_t c = 0; c < 4 * table.num_tets; ++c) record.corners[c] = table.corners[c];
    }
}

const Template_Node* Template_Nodes(int32_t t)
{
    return (t >= 1 && t <= 7) ? tables[t].nodes : nullptr;
}
