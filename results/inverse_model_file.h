// The inverse-model file (".inv"): its creation at the start of a run, the header (the survey
// as a data file in the point-electrode layout, then the model grid and the starting misfit)
// and one "MODEL iteration" section per saved iteration.
//
// Every writer opens the file for appending, writes through the data set's output_stream,
// flushes and closes it again, and checks that all of it reached the file. During a run the
// writers append to a work file beside the chosen one (inv_work_file_name); the chosen file is
// replaced by a copy of it only once an iteration is written (after every iteration and after
// the summary), so an earlier file of that name survives a run that fails, is killed or
// meets a full disk before it has a model to put in its place, and what stands under the
// chosen name is always complete up to a section's end. Outside a run (no work file) the
// writers append to inv_file_name itself. Positions are written in file units, IP values in
// the data's own quantity.
#pragma once
#include "core/data_set.h"

struct Window;

// Proposes the data file's name with ".inv" (or the VOI pass's suffix), asks for the output
// file and creates the run's empty work file beside it (the chosen file itself is left as it
// is). 0 created; -1 the person cancelled (nothing changed); 1 the work file could not be
// created (after a box owned by `owner`).
int32_t Set_Output_Inversion_File(Data_Set& data_set, Window* owner);

// Puts a copy of the work file in the chosen file's place: 0, or 1 after a box naming the
// chosen file when that cannot be done (the chosen file is then as it was). Nothing to do
// outside a run.
int32_t Publish_Inverse_Model_File(Data_Set& data_set);

// The end of a run's writing: the work file is removed.
void End_Inverse_Model_Output(Data_Set& data_set);

// True for the work file of a run that was killed or crashed: empty, or beginning as the
// header does. The next run of the same name removes such files.
bool Is_Inverse_Model_Leftover(const char* path);

// The file the writers append to: the work file during a run, else inv_file_name.
const char* Inverse_Model_Output_Path(const Data_Set& data_set);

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
