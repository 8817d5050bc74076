// Buried electrodes against the model's layers.
//
// The layers reach the data's largest pseudodepth, for buried electrodes the mean depth of a
// datum's electrodes, so the deepest electrodes of a hole can lie below the last layer. They
// stay in the mesh (the last layer's blocks take the bottom buffer), but the model has no
// layer of its own around them: the user is told, with what to change.
#include "mesh/electrodes_below_layers.h"

#include <algorithm>
#include <cstdio>

namespace {

int32_t deepest_buried(const Data_Set& ds)
{
    int32_t deepest = -1;
    if (ds.num_subsurface_elecs <= 0 || !ds.point_elec) return deepest;
    for (int32_t e = 0; e < ds.num_point_elecs && e < ds.Data_lim_sys.elec_max; ++e)
        if (ds.point_elec[e].dloc > 0 && (deepest < 0 || ds.point_elec[e].dloc > ds.point_elec[deepest].dloc))
            deepest = e;
    return deepest;
}

} // namespace

std::string Deepest_Electrode_Name(const Data_Set& ds)
{
    const int32_t k = deepest_buried(ds);
    if (k < 0 || ds.point_elec[k].file_line < 1) return "";
    char text[160];
    std::snprintf(text, sizeof text, "It is point electrode %d, on line %lld of the file read.\n",
                  ds.point_elec[k].file_number, static_cast<long long>(ds.point_elec[k].file_line));
    return text;
}

Electrodes_Below_Layers Find_Electrodes_Below_Layers(const Data_Set& ds)
{
    Electrodes_Below_Layers below;
    const Model_Grid& g = ds.Model_grid;
    below.deepest = deepest_buried(ds);
    if (below.deepest < 0 || g.nlayers < 1 || !g.zdepth) return below;
    const double bottom = g.zdepth[g.nlayers];
    for (int32_t e = 0; e < ds.num_point_elecs && e < ds.Data_lim_sys.elec_max; ++e) {
        const double d = ds.point_elec[e].dloc;
        if (!(d > 0)) continue;
        ++below.buried;
        below.count += d > bottom * (1 + 1e-6) + 1e-9;
    }
    return below;
}

std::string Electrodes_Below_Layers_Text(const Data_Set& ds, bool box)
{
    const Electrodes_Below_Layers below = Find_Electrodes_Below_Layers(ds);
    if (below.count < 1) return "";
    const Model_Grid& g = ds.Model_grid;
    const Point_Electrode& e = ds.point_elec[below.deepest];
    const double bottom = g.zdepth[g.nlayers] * ds.spxx, deepest = e.dloc * ds.spxx;
    char where[96] = "";
    if (e.file_line > 0)
        std::snprintf(where, sizeof where, " (point electrode %d, line %lld)", e.file_number,
                      static_cast<long long>(e.file_line));
    char text[900];
    if (!box) {
        std::snprintf(text, sizeof text, "%d buried electrodes lie below the last layer, the deepest at %.2f%s.",
                      below.count, deepest, where);
        return text;
    }
    std::snprintf(text, sizeof text,
                  "%d of the %d buried electrodes lie below the model's last layer, which ends at a depth of %.2f.\n"
                  "The deepest%s is at a depth of %.2f.\nThe model has no layer of its own there: the last layer "
                  "reaches down to the bottom of the mesh.\nTo model the ground around them, raise \"Factor to "
                  "increase model depth range\" in an inversion-parameter file, or set the depths of the layers "
                  "(\"&Set depths of layers\") to reach below them.",
                  below.count, below.buried, bottom, where, deepest);
    return text;
}
