// How many model sections go on the screen, and in which layout, for a model's aspect ratio.
#pragma once

// Layout code for the aspect ratio x (width over length) and the section count in `count`:
// x > 1.2 gives code 3 with 12 sections when x > 2.25, else 9; otherwise code 4 with 12
// sections, except code 6 when x < 0.3 and 8 sections when 0.3 <= x < 0.65. The count is
// lowered to `limit` when that is smaller.
int select_layout_by_aspect(float x, int limit, int& count);
