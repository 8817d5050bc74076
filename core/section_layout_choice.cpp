// How many model sections go on the screen, and in which layout, for a model's aspect ratio.
#include "core/section_layout_choice.h"

int select_layout_by_aspect(float x, int limit, int& count)
{
    int code;
    if (x > 1.2f) {
        count = x > 2.25f ? 12 : 9;
        code = 3;
    } else {
        count = 12;
        code = 4;
        if (x < 0.3f) {
            code = 6;
        } else if (x < 0.65f) {
            count = 8;
        }
    }
    if (limit < count) count = limit;
    return code;
}
