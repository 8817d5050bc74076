// The checks and statistics that run over the whole data set after its data lines are read,
// the canonical order of the data points, and the routines that drop or merge data points
// and write the result as a derived data file.
//
// Time series j of data point i is record i + j x mdata. A data point is one unit across its
// series: every routine that reorders, drops or merges data points moves all records of a
// point together, with their per-record flags (value_valid_flag, ip_valid_flag).
//
// Checks that refuse the data return 1 after telling the user (a box unless nbatch is 1, or
// a report line in batch mode where noted); the others return nothing or a statistic.
#pragma once
#include "core/data_set.h"

#include <cstdint>

// 1 when two electrodes of data point `index` share x, y and z (a "Data Error" box unless
// nbatch is 1), 0 otherwise. Pairs in the order C1-P1, C1-P2, P1-P2, C2-P1, C2-P2.
int32_t Check_Array_Coincident_Electrodes(Data_Set& ds, int32_t index);

// Pseudodepth of every data point and their extremes (Model_grid.psdepthmin/psdepthmax);
// returns Calculate_Mean_Pseudodepth.
float Calculate_Pseudodepths(Data_Set& ds);
// Smallest electrode spacing x the array factor; sets spacing_depth_min/max.
float Calculate_Mean_Pseudodepth(Data_Set& ds);
void Check_Pseudodepths(Data_Set& ds);
// Unless the nudge is on, warning lines saying how many electrodes in use stand off the grid
// lines and how far (data/electrodes_off_grid_lines.cpp).
void Report_Electrodes_Off_Grid_Lines(Data_Set& ds);
// Warning lines saying how many holes have electrodes closer together than the grid lines
// beside them (data/buried_electrode_spacing.cpp).
void Report_Buried_Electrodes_Closer_Than_Grid(Data_Set& ds);
// Warning lines when the y grid lines lie much closer together, or much farther apart, than
// the x lines (data/grid_spacing_ratio.cpp).
void Report_Y_Line_Spacing_Against_X(Data_Set& ds);

// IP records valid when |ip| < ip_valid_limit; 1 when a time-lapse set misses too many.
int32_t Check_Invalid_IP(Data_Set& ds);
// A value of exactly 0 is missing in a time-lapse set; 1 when too many are missing or a data
// point has no value at all.
int32_t Check_Invalid_Res_Time_Data(Data_Set& ds);
void Check_Apparent_Resistivity_Median(Data_Set& ds);
void Calculate_Array_Mid_Positions(Data_Set& ds);
// Mid positions; with time series, copies the geometry of the first series into the others,
// fills the series tables and fills missing values (Compute_Missing_Data_Values).
void Compute_Missing_Data_Points(Data_Set& ds);
void Compute_Missing_Data_Values(Data_Set& ds, int32_t number_missing);
double Calculate_XY_Range_Ratio(Data_Set& ds);
void Calculate_Average_IP(Data_Set& ds);

// Repeated data points of a sorted data set: the number of repeats; `groups` receives the
// number of groups and `group_start` (room for mdata + 1 entries, may be null) the 1-based
// first data point of each group followed by mdata + 1.
int32_t Check_Repeated_Data_Sorted(Data_Set& ds, int32_t& groups, int32_t* group_start);
// Tells the user about repeats and offers to merge them into a "_unique.dat" file.
// Returns 0 when the read goes on (no repeats, batch mode, answer No, chooser cancelled),
// Repeats_Saved when the merged set was written: mdata is then 0 and
// flag_save_in_new_format 1, so the read ends without data and without a failure report;
// or the writer's code when the file could not be written (mdata 0, the read fails).
enum : int32_t { Repeats_Saved = 1 };
int32_t Call_Repeated_Data_Check(Data_Set& ds, Window* owner = nullptr);
// Merges every group of repeated data points (all series) into its first record with the
// group's averages; mdata becomes the number of groups.
void Remove_Repeated_Data(Data_Set& ds);

// Keeps the data points tagged 1 (all series) when `on` is 1.
void Trim_Data_Tag(Data_Set& ds, const uint8_t* tag, int32_t on);
// Offers to drop the data points whose calculated value or IP is unusable and to write the
// rest as "_trim.dat". `calculated` and `calculated_ip` hold ntime x mdata values.
void Save_Postive_App_Res_IP(Data_Set& ds, const float* calculated, const float* calculated_ip,
                             Window* owner = nullptr);

// Geometric-factor filter values of Data_filter from k = 1 / gfac of the data points with a
// factor (gfac not 0); nothing changes when no data point has one.
void Set_Geometric_Factor_Filter(Data_Set& ds);

// The derived copy a read saves when asked (save_sorted_copy) or when the data must be read
// again in a new form (flag_save_in_new_format; `grid_extended` 1 when the grid was
// extended): "_sort.dat", "_new.dat" or "_ext.dat" beside the data file. With
// remove_unused_elecs 1 only used electrodes are written; the list is restored afterwards.
// Returns 0 when saved, Derived_Copy_To_Read when saved and the user must read the new file
// (mdata is then 0), 1 when it could not be saved (said in a box).
constexpr int32_t Derived_Copy_To_Read = -1;
[[nodiscard]] int32_t Save_Derived_Data_Copy(Data_Set& ds, int32_t grid_extended, Window* owner = nullptr);
// True when the read saves that copy: the user asks for sorted copies, the data set read must
// be saved as one (sorted_copy_needed), or it must be read again in a new form.
bool Derived_Data_Copy_Wanted(const Data_Set& ds);
// Before a read says that its derived copy must (or may) be read: 1 after the message when
// the copy could not be written or read back, because its name would be too long for a
// file or for the file chooser, or because the survey reader would refuse its list of point
// electrodes as written (count, elevations, positions outside the grid lines). 0 when no
// copy will be written or it will read.
int32_t Check_Derived_Data_Copy(const Data_Set& ds);

// Keeps the data points whose tag is 1, in order, with all their series and record flags;
// mdata becomes their number, which is returned. Nothing else changes.
int32_t Keep_Tagged_Data_Points(Data_Set& ds, const uint8_t* tag);
