// Legend rows fitted into their window; see legend_box_row.h.
#include "ui/legend_box_row.h"

#include <algorithm>

Box_Row Fit_Box_Row(int32_t count, Box_Row wanted, int32_t after, int32_t width, int32_t margin, int32_t label_width)
{
    Box_Row b = wanted;
    if (count < 1 || b.step < 1) return b;
    margin = std::max(margin, 1);
    b.label_every = std::max(b.label_every, 1);
    const int32_t room = width - 2 * margin - after; // from the first box to the last box's end
    auto row_width = [&]() { return (count - 1) * b.step + b.box; };
    if (row_width() > room) {
        // Step and box shrink by one factor, so that the narrowed row still ends within the
        // room once each is rounded down.
        const int64_t wide = row_width();
        const int32_t step = std::max<int32_t>(2, int32_t(std::max<int64_t>(room, 0) * b.step / wide));
        b.box = std::max(1, int32_t(int64_t(b.box) * step / b.step));
        b.step = step;
    }
    b.first = std::min(b.first, width - margin - after - row_width());
    b.first = std::max(b.first, margin);
    while (b.label_every < count && b.label_every * b.step < label_width + margin) b.label_every *= 2;
    return b;
}
