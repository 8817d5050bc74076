// The inverse-model file (".inv"): its creation at the start of a run, the header (the survey
// as a data file in the point-electrode layout, then the model grid and the starting misfit)
// and one "MODEL iteration" section per saved iteration.
//
// Every writer opens the file for appending, writes through the data set's output_stream,
// flushes and closes it again, so the file on disk is complete up to its last section
// whatever becomes of the run. Positions are written in file units, IP values in the data's
// own quantity.
#pragma once
#include "core/data_set.h"

struct Window;

// Proposes the data file's name with ".inv" (or the VOI pass's suffix), asks for the output
// file and creates it empty. 0 created; -1 the person cancelled (nothing changed); 1 the file
// could not be created (after a box owned by `owner`).
int32_t Set_Output_Inversion_File(Data_Set& data_set, Window* owner);

// Iteration 0 appends the header, any other value the section of iteration nitcount. `rmslog`
// is the misfit of the model written (a fraction). `ip_misfit` receives the IP misfit found
// while writing. 0 written; 1 when the file could not be opened for appending (after a box
// naming it; nothing is written and `ip_misfit` is left as it was): the iterations after it
// would be lost, so the run must end.
int32_t Print_Model(Data_Set& data_set, float* ip_misfit, int32_t iteration, float rmslog);

// After each accepted iteration nitcount: the iteration's misfits into the histories, then
// its section into the file. 0, or Print_Model's 1.
int32_t Save_Model(Data_Set& data_set);

// The block corners of every layer, to output_stream (the header's last model-grid section).
void Print_Blocks_Coordinates(Data_Set& data_set);
