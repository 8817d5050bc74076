// Buried electrodes against the model's layers: the deepest electrode by its number and line,
// and the electrodes that lie below the last layer (the last layer's blocks reach down to the
// bottom of the mesh, so such electrodes are modelled, but in no layer of their own).
#pragma once
#include "core/data_set.h"

#include <cstdint>
#include <string>

struct Electrodes_Below_Layers {
    int32_t count = 0;    // buried electrodes deeper than the last layer's bottom
    int32_t buried = 0;   // buried electrodes in all
    int32_t deepest = -1; // index of the deepest of them in point_elec, -1 without any
};

// "It is point electrode N, on line L of the file read.\n", or "" when no line gave it.
std::string Deepest_Electrode_Name(const Data_Set& ds);

Electrodes_Below_Layers Find_Electrodes_Below_Layers(const Data_Set& ds);

// The text that says them (empty without any): `box` the full text with what to change,
// else one line for the data summary.
std::string Electrodes_Below_Layers_Text(const Data_Set& ds, bool box);
