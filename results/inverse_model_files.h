// Inverse-model files read back: the "&Read file with inverse model" command, the parse of
// the header (a survey data file in the point-electrode layout), the iteration sections and
// the model caches, and the summary sections.
//
// The file is held whole in file_buffer and read at the shared cursor cpoint; the summary
// readers other than topography and sensitivity search the whole text for their captions.
// A read that does not complete leaves no inverse model: inv_file_read 0, mdata,
// nmodel_blocks, nitcount and nitcount_inv 0 and no caches, so the result commands refuse.
//
// Model caches (buffer folder, headerless little-endian float32, one block per iteration):
// model_cache_file holds for iterations 1..N the ntime models of nmodel_blocks values (cell
// order x fastest, then y, then layer; values below 1e-7 as 1e-7), then with IP the N IP
// blocks; data_cache_file holds N blocks of mdata x ntime calculated values, then with IP
// the N blocks of calculated IP.
#pragma once
#include "core/data_set.h"

#include <cstdint>

struct Canvas;

// The data lines of the header: 0, or the code of the first line that failed.
int32_t Read_Data_Points_Inverse_File(Data_Set& ds, Window* window);
// Grid format and the gridded topography after the data lines: 0, or 1 after the refusal
// box when an elevation is missing, not a number or beyond any surface a survey holds.
int32_t Check_Grid_Format_Inv_File(Data_Set& ds, Canvas* canvas, Window* window);

// Layer depths, block corners, starting misfit and every iteration section, then the caches.
// 1 when read (also a grid of the old formats, which has no model to read); 0 when the
// model could not be held or read whole, when the file holds no iteration, or when its model
// part is cut short or damaged (a caption missing or out of place, a value missing or not
// finite, values where none belong) or holds values no run writes (layer depths that do not
// go down, a block corner beyond the grid or the layers or off its block's box of grid lines
// and layer depths, a resistivity of zero or below or beyond the largest a survey holds, an IP
// value below zero or beyond the IP range, a calculated value beyond that largest resistivity
// or, where the run could not write one, of zero or below): the reason told in a box that
// names the file and, for damage, the line.
int32_t Get_Model_Inversion(Data_Set& ds, Window* window);
// The refusal of a file cut short or damaged at the fault noted (text_fault): a box naming
// the file, the line and what stood there.
void Refuse_Cut_Inverse_Model_File(const Data_Set& ds);
// The calculated IP of one iteration section (only valid points when the section lists
// only those); the other points take their measured IP. A value that is missing or not
// finite is noted as damage for Get_Model_Inversion.
float Read_Calculated_IP_Values(Data_Set& ds, int64_t& index, float* destination);

// Summary sections.
//
// The closing summary follows the last iteration section at the cursor. It is absent from
// a file that ends right after a whole iteration (what a run publishes while it goes on, or
// leaves when killed): the file is read as one of that many iterations. It is cut short when
// it begins but the file ends before the summary's table of iterations (the L-curve table)
// does: such a file is refused. The cursor is left where it was; a cut notes its fault.
enum class Closing_Summary { Absent, Present, Cut };
Closing_Summary Closing_Summary_State(Data_Set& ds);
void Read_Sensitivity_Values(Data_Set& ds, Canvas* canvas);
void Check_Inversion_Settings_Inv_File(Data_Set& ds, Canvas* canvas);
// `text` and `length` are the file's buffer (file_buffer, maxs): the table is read strictly at
// the shared cursor; any other text reads nothing. A file without the table (or with it
// damaged) holds no L-curve points: npts 0.
int32_t Read_Lcurve_Values(Data_Set& ds, const char* text, int64_t length, Window* window);
// The L-curve choice from the settings restored: IP only for a sequential IP run of IP data.
void Adjust_LCurve_Type(Data_Set& ds);

// Clears what an earlier inverse-model file left: iteration counts, model size and caches.
void Clear_Inverse_Model(Data_Set& ds);
