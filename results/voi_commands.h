// The volume-of-investigation commands: the two resistivity or IP inversions towards a low
// and a high reference model, and the calculation from their two inverse-model files.
#pragma once
#include <cstdint>

class Data_Set;
struct Window;

// "&Resistivity VOI inversion" and "&IP VOI inversion": the settings dialog, then two runs of
// the inversion with the low and the high reference. Cancel leaves every setting as it was;
// the runs' own changes are put back after them (the resistivity runs keep the widened
// resistivity range). Both return 0 when the runs completed (or the dialog was cancelled), 1
// without data or when the dialog was left on a value it refused, else the result of a failed
// run (negative: its output chooser was cancelled).
int32_t Inversion_VOI_Resistivity(Data_Set& data_set, Window* window);
int32_t Inversion_VOI_IP(Data_Set& data_set, Window* window);

// "&Calculate VOI from inv files", first step: reads the two inverse-model files the user
// chooses and keeps their caches under the "_voi1"/"_voi2" names. 0 when both were read and
// copied and agree in data, cells and layers; negative when a chooser was cancelled;
// otherwise positive after its box.
int32_t Read_VOI_Inv_Files(Data_Set& data_set, Window* window);
// The k-th (0 or 1) file's counts and references into Voi_Files and its caches copied over
// the VOI caches (the ordinary caches deleted): the number of copies that failed.
int32_t Copy_Inv_File(Data_Set& data_set, int32_t k, Window* window);
// Second step: the iteration chosen, the two models read from the VOI caches, the index and
// its files. 0 when the index was calculated and saved; 1 (after its box) when it could not
// be, or the iteration was left on a refused value.
int32_t Calculate_Iteration_VOI(Data_Set& data_set, Window* window);
