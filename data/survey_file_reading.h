// Reading a survey data file end to end: the "&Read data file" command, the whole-file read,
// the parse through every section reader and check in order, the inversion settings adapted
// to the data, the rectangular mesh and the electrodes' mesh nodes, the derived copies and the
// data summary in the main window.
//
// A failure at any step has been told to the user by the step itself (or by a "Data error"
// box naming it), then "Error in reading file %s\n" is shown and no data are left loaded
// (mdata 0). A cancelled chooser or a file that cannot be opened leaves the data set as it
// was.
#pragma once
#include "core/data_set.h"

#include "platform/file_io.h"

#include <cstdint>

struct Window;

// Reads `size` bytes of an open data file into a fresh file_buffer (size + 1 zero-filled
// bytes) and sets maxs. 0 on success; 1 when no buffer could be had or fewer bytes came than
// asked (told to the user; file_buffer may then hold a buffer the caller releases).
int32_t Read_Whole_Data_File(Data_Set& ds, File_Handle file, int64_t size);

// The menu command: stores 201 in `command_state`, reads with boxes shown (nbatch 0) and,
// when the read succeeded, lays out the model layers and mesh counts. 0 when the data were
// read and laid out, or the chooser was cancelled, or the data were saved into a new file to
// be read instead; otherwise the failing step's code (the read's, or the layout's refusal).
[[nodiscard]] int32_t Read_Data_File_Menu(Data_Set& ds, int32_t& command_state, Window* main_window);

// Results of Read_Data_File that are no failure.
enum : int32_t {
    Survey_Read_Cancelled = -1, // the chooser was cancelled: nothing changed
    Survey_Read_Elsewhere = -2, // saved into a new file that must be read instead (it said so)
};

// Asks for a data file and reads it. 0 = loaded and the mesh set up; Survey_Read_Cancelled or
// Survey_Read_Elsewhere; 1 = not opened; otherwise the code of the failing step (parse, mesh
// set-up or derived copy). A failure has been told in a box.
[[nodiscard]] int32_t Read_Data_File(Data_Set& ds, int32_t nbatch, Window* main_window);

// Reads the file already in memory: file_buffer holds maxs bytes followed by a zero byte.
// The data set's nbatch decides whether the steps show boxes. Reads the path of the data file
// for the derived copies from namefile. 0 = every section read and checked; otherwise the
// code of the first step that failed.
int32_t Parse_Data_File(Data_Set& ds, Window* main_window);

// The settings that follow from the data: buried electrodes, mesh lines through the
// electrodes, layers, water levels and the solver for a large Jacobian. 0, or 1 when buried
// electrodes need more layers than an inverse-model file can hold (after its box).
int32_t Adjust_Inversion_Settings_File(Data_Set& ds, Window* main_window);

// Adds grid lines around the model grid (two on each side with the read's settings) so that
// no dense cell lies on its border. Nothing changes when the grid arrays have no room.
void Call_Increase_Grid(Data_Set& ds, Window* main_window);

// The "Inversion Parameters" summary written straight onto the main window: layers, blocks,
// data, mesh nodes, electrodes and the disk space of the temporary files. Shows nothing
// without data or model blocks.
void Show_Data_Summary(Data_Set& ds, Window* main_window);

// The disk space of the temporary files of an inversion in GB (2^30 bytes), as the summary
// shows it; stores num_splice_xy and lz_total on the way.
double Calculate_Disk_Space_Temp_Files(Data_Set& ds);
