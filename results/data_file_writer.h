// The survey data-file writer: the data set in memory as a ".dat" file that the survey-data
// reader accepts again (Data_Set::File_Save, declared with the data set).
//
// The section writers write to the data set's output_stream in this order: the header (grid,
// array, tank, point electrodes, user depths, data count, IP, time-lapse and error headers),
// the data lines, then the trailing sections (topography list, fixed regions, water layer,
// sharp boundaries, global coordinates). Positions go back to file units; IP values to the
// file's quantity; a missing value of a time series is written as 0 and a missing IP value as
// "*", the marks the reader takes for missing.
#pragma once
#include "core/data_set.h"

#include <cstdio>

void Print_Grid_Header(Data_Set& ds);
void Print_User_Depths(Data_Set& ds);
void Print_Data(Data_Set& ds);
void Print_Topography_Sections(Data_Set& ds);
// The water-layer section of an underwater or floating-electrode survey (nothing without
// water), numbers of positions `width` wide with `decimals` decimals: the floating form keeps
// its damping weight and water-bottom list, so that the survey reads back as it was.
void Print_Water_Layer_Section(const Data_Set& ds, FILE* f, int width, int decimals);
// 1 when the sharp boundary is the one a floating-electrode survey makes of its water bottom
// (no sharp-boundary section replaced it): written as a boundary too, it would come back as
// one with its group weight limited.
bool Is_Water_Bottom_Boundary(const Data_Set& ds);

// Decimals of the grid lines and of the point-electrode coordinates in a written file, and a
// value as a reader takes it back from that text (to check a file before it is written).
constexpr int Grid_Line_Decimals = 3;
constexpr int Electrode_Decimals = 4;
double As_Written(double value, int decimals);

// True for a file that begins as a grid header does, the header of a data file and of an
// inverse-model file: a title line, the grid size "%d,%d" and `grid_line` ("Nonuniform
// Grid\n" in a data file, "Nonuniform grid\n" in an inverse-model file), or holds a part of
// that beginning, however short it was cut (an empty file too). Such a file under a work-file
// name is what a killed save of that kind left.
bool Begins_As_Grid_Header(const char* path, const char* grid_line);
