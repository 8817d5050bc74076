// The model-resolution section of the inverse-model file summary: the exact resolution
// table from the Hessian files (with spread values and standard deviations when the full
// output is chosen), or the approximate table from the sensitivities, with their messages.
#pragma once
#include <cstdio>

class Data_Set;
struct Window;

// Writes the section into `file` when it is asked for and can be had; `final_misfit` is the
// last iteration's misfit in percent (it scales the standard deviations). `owner` owns the
// box of a model too large or of time-series data.
void Print_Model_Resolution_Section(Data_Set& data_set, FILE* file, float final_misfit, Window* owner);
