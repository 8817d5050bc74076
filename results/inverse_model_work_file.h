// The run's work file beside the chosen inverse-model file.
//
// During a run the writers append to a work file beside the chosen file (inv_work_file_name);
// the chosen file is replaced by a copy of it only once an iteration is written (after every
// iteration and after the summary), so an earlier file of that name survives a run that
// fails, is killed or meets a full disk before it has a model to put in its place, and what
// stands under the chosen name is always complete up to a section's end. Outside a run (no
// work file) the writers append to inv_file_name itself.
//
// A work file is held by its run from the moment its name exists until it is removed, and so
// is the copy that takes the chosen file's place until it has taken it: another run of the
// same name, which removes what killed runs left, never takes either for a leftover.
#pragma once
#include "core/data_set.h"

struct Window;

// Removes what killed runs of the name inv_file_name left beside it, then creates the run's
// empty work file there. 0 created; 1 not (after a box owned by `owner` naming the chosen
// file).
int32_t Begin_Inverse_Model_Output(Data_Set& data_set, Window* owner);

// The file the writers append to: the work file during a run, else inv_file_name.
const char* Inverse_Model_Output_Path(const Data_Set& data_set);

// Puts a copy of the work file in the chosen file's place: 0, or 1 after a box naming the
// chosen file when that cannot be done (the chosen file is then as it was). Nothing to do
// outside a run.
int32_t Publish_Inverse_Model_File(Data_Set& data_set);

// The end of a run's writing: the work file is removed.
void End_Inverse_Model_Output(Data_Set& data_set);

// True for the work file of a run that was killed or crashed: empty, or beginning as the
// header does. The next run of the same name removes such files.
bool Is_Inverse_Model_Leftover(const char* path);
