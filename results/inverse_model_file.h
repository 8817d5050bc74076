// The inverse-model file (".inv"): its creation at the start of a run, the header (the survey
// as a data file in the point-electrode layout, then the model grid and the starting misfit)
// and one "MODEL iteration" section per saved iteration.
//
// Every writer opens the file for appending, writes through the data set's output_stream,
// flushes and closes it, and checks that all of it reached the file. The file written is
// Inverse_Model_Output_Path's: during a run the work file, which takes the chosen file's place
// after each iteration (see inverse_model_work_file.h). Positions are written in file units,
// IP values in the data's own quantity.
#pragma once
#include "core/data_set.h"

struct Window;

// The run's own misfit of all series of a time-lapse run (percent), by iteration, in the
// summary: "<caption> <iteration> <misfit>". Files of one earlier layout carry it instead as
// a line "ALL SERIES MISFIT" and the figure after the last series of each section (the
// reader takes both); older files carry none, and their reader pools the series' figures.
inline constexpr const char* All_Series_Misfit_Caption = "Misfit of all time series at iteration";
inline constexpr const char* Inline_All_Series_Misfit_Caption = "ALL SERIES MISFIT";
// Vector data with the direction component, in the summary: "<caption> <iteration>
// <misfit>, direction weight <weight>", iteration 0 the starting model. Files of one earlier
// layout carry a line "Unweighted direction misfit ..." after each misfit line instead.
inline constexpr const char* Unweighted_Direction_Misfit_Caption = "Unweighted direction misfit at iteration";

// Proposes the data file's name with ".inv" (or the VOI pass's suffix), asks for the output
// file and begins the run's output there (Begin_Inverse_Model_Output: an empty work file beside
// it, the chosen file itself left as it is). 0 begun; -1 the person cancelled (nothing
// changed); 1 the work file could not be created (after a box owned by `owner`).
int32_t Set_Output_Inversion_File(Data_Set& data_set, Window* owner);

// The box of a write that did not reach the file (a full disk): names `path`.
void Report_Inverse_Model_Write_Error(const char* path);

// Iteration 0 appends the header, any other value the section of iteration nitcount. `rmslog`
// is the misfit of the model written (a fraction). `ip_misfit` receives the IP misfit found
// while writing. 0 written; 1 when the file could not be opened for appending (nothing is
// written and `ip_misfit` is left as it was) or not written whole (a full disk), after a box
// naming it: the iterations after it would be lost, so the run must end.
int32_t Print_Model(Data_Set& data_set, float* ip_misfit, int32_t iteration, float rmslog);

// After each accepted iteration nitcount: the iteration's misfits into the histories, then
// its section into the file, which is then published. 0, or 1 (Print_Model's or the
// publication's, after its box).
int32_t Save_Model(Data_Set& data_set);

// The block corners of every layer, to output_stream (the header's last model-grid section).
void Print_Blocks_Coordinates(Data_Set& data_set);
