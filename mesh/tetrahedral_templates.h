// The tetrahedral templates of the template mesh: for each template, where its local nodes
// sit in a coarse block and which four local nodes make each tetrahedron.
//
// Positions are in the block's own frame: u from its west side (0) to its east side (4) and
// v from south (0) to north (4), in quarters of the side, w 0 on the block's upper node level
// and 1 on the lower one. Side-block templates are given for a block south of the model
// area (refined face north); the caller turns them for the other sides. In this frame every
// tetrahedron has positive volume and the tetrahedra of a template fill the block.
#pragma once
#include "core/semi_structured.h"

#include <cstdint>

struct Template_Node {
    int8_t u, v, w;
};

// Copies the corner tables into slots 1, 2 and 4 to 7 of `templates` (eight records), where
// the record's corner array of num_tets x 4 ints exists. Slot 3 has no table and stays empty.
void Fill_Tet_Templates(Tet_Template* templates);
// The num_nodes local node positions of template t, or null for a slot without a table.
const Template_Node* Template_Nodes(int32_t t);
