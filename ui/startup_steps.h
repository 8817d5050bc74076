// The start-up and exit steps the main window runs on the data set: at its creation, at its
// first paint, and at its destruction.
#pragma once

class Data_Set;

// Window creation: stores the thread count, copies the limits into Data_lim_sys, allocates
// the data arrays, builds the trace-file names, probes the processor and gives the mesh
// object the memory budget. Returns the result of the array allocation (0 success).
int Main_Window_Created(Data_Set& data_set);

// First paint: the settings folder, the default inversion-parameter file and the
// temporary-file names.
void Main_Window_First_Paint(Data_Set& data_set);

// Destruction: writes the settings file and deletes the kept Jacobian and the model caches.
void Main_Window_Destroyed(Data_Set& data_set);
