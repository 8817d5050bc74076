// A legend row of class boxes fitted into the window that shows it: the model pages' colour
// legend, the misfit and the topography legends of the model-grid picture.
#pragma once
#include <cstdint>

// A legend row of boxes: the first box's left edge, the step from box to box, a box's width,
// and which boxes carry their value (box k when k is a multiple of label_every).
struct Box_Row {
    int32_t first = 0, step = 0, box = 0, label_every = 1;
};

// The row `wanted` of `count` boxes, with `after` pixels it needs right of its last box (a
// title, a value wider than the box), fitted into a window `width` wide with `margin` pixels
// free at each side: moved left when it would run past the right edge, and where the window
// is too narrow for it, its steps and boxes narrowed in proportion. Values `label_width`
// wide stand under every label_every-th box, every 2nd, 4th ... where they would touch
// (closer than `margin`). A row that fits keeps its sizes.
Box_Row Fit_Box_Row(int32_t count, Box_Row wanted, int32_t after, int32_t width, int32_t margin, int32_t label_width);
