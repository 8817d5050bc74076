// The volume of investigation of one iteration from the two VOI inversions: where the two
// models (inverted towards a low and a high reference) agree, the data fix the model; where
// each follows its own reference they do not. The index of a cell is the difference of the
// two models divided by the difference of the references.
#pragma once
#include <cstdint>
#include <vector>

class Data_Set;
struct Window;

// What one calculation found (resistivity or IP), for the caller and the tests.
struct Voi_Result {
    std::vector<float> voi, normalised;     // per cell; resistivity values clipped at 1
    float min = 0, max = 0, norm_min = 0, norm_max = 0;
    int32_t largest_block = 1, largest_layer = 1, largest_cell = 1; // from 1
    int32_t above_limit = 0;                // resistivity: cells above 1.05
    std::vector<float> layer_average, layer_min, layer_max;
};

// True when the references of the two VOI inversions (Voi_Files) make an index: resistivity
// references whose logarithms are finite and differ; IP references at least 0.1 apart.
bool Voi_Resistivity_References_Differ(const Data_Set& data_set);
bool Voi_IP_References_Differ(const Data_Set& data_set);

// Resistivity VOI of the models r1 and r2 (nmodel_blocks cells) with the references of
// Voi_Files; writes "_Iter%d_Res_VOI.txt", "_Iter%d_Res_VOI_Voxler.dat" and
// "_Iter%d_Res_VOI.xyz" named from namefile_inv and reports them. 0, or 1 when equal
// references make the index meaningless (after a box; nothing is written), or 2 when a file
// cannot be created or written (after the exports' "Cannot create file" box).
int32_t Calculate_Resistivity_VOI(Data_Set& data_set, const float* r1, const float* r2, Window* window,
                                  Voi_Result& result);
// The IP VOI of the IP models p1 and p2: the same with linear differences and the
// "_Iter%d_IP_VOI..." files. 0, 1 when the reference IP values are too close, or 2 as above.
int32_t Calculate_IP_VOI(Data_Set& data_set, const float* p1, const float* p2, Window* window, Voi_Result& result);
