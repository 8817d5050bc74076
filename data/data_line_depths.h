// The depths a data line gives its electrodes, against the point-electrode list: a depth
// above the ground, or one at which no electrode of that place is listed, is refused with the
// data line, never tied to another electrode of the hole.
#pragma once
#include "core/data_set.h"

#include <cstdint>
#include <utility>
#include <vector>

class Listed_Electrode_Places {
public:
    // The list as read (file units). Empty, and every check passes, unless the data lines
    // carry depths and the file has a point-electrode list.
    explicit Listed_Electrode_Places(const Data_Set& ds);

    // 0, or 1 after the refusal box (caption "Error in electrode depth"), for data point
    // `index` whose data line starts at byte `line`.
    int32_t Check_Data_Point(const Data_Set& ds, int32_t index, int64_t line) const;

private:
    double reach = 0;  // Nearest_Electrode_Reach in file units: the size of a search cell
    double unit = 1;   // spxx: depths are matched on the numbering's grid of normalised units
    // (cell x, cell y) of every listed electrode with its index, in order.
    std::vector<std::pair<std::pair<int64_t, int64_t>, int32_t>> cells;

    int32_t Check_Electrode(const Data_Set& ds, int32_t index, int64_t line, const char* role, double x, double y,
                            double depth) const;
};
