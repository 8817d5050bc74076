// The closing summary of the inverse-model file (Data_Set::Print_Summary, declared with the
// data set) and the iteration time log "time_inv.txt" of the buffer folder.
#pragma once
#include "core/data_set.h"

// Iteration 0 creates the log with the inversion parameters the person chose and the data
// and model counts; iteration n appends the line of iteration n (its time, the running
// total, its misfits and damping factors). A log that cannot be opened is left unwritten.
void Save_Time_Inversion_File(Data_Set& data_set, int32_t iteration);

// The difference of observed value o and calculated value c in the error distribution, by
// the data form (appres_inv): a logarithmic ratio where the logarithm exists, else the
// relative difference 2 (o - c) / (|c| + |o|) (0 when both are 0); data used directly
// (resistances) give (o - c) x `factor`.
float Error_Distribution_Difference(int32_t appres_inv, float observed, float calculated, float factor);
