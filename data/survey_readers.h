// The readers of the first half of a survey data file and the point-electrode list they
// fill, in the order the parse calls them: header sections, point electrodes, data count,
// IP, time-lapse and error headers; then, after the data lines, normalisation of every
// position, numbering of the data points' electrodes and the topography section.
//
// Every reader starts at the data set's cursor (cpoint over file_buffer of maxs bytes) and
// leaves it behind what it consumed. Readers that can refuse return 1 after telling the user
// (a box unless nbatch is 1, or always where noted) and 0 otherwise.
#pragma once
#include "core/data_set.h"

#include <cstdint>

// Header sections
void Get_Main_Title(Data_Set& ds);
int32_t Get_Grid_Lines(Data_Set& ds);
int32_t Get_Array_Type(Data_Set& ds);
int32_t Check_Vector_Array_Format(Data_Set& ds);
int32_t Check_Remote_Electrodes(Data_Set& ds);
void Read_Tank_Model(Data_Set& ds);
int32_t Read_User_Depths(Data_Set& ds);
int32_t Get_Number_Data(Data_Set& ds);
int32_t Get_IP_Parameters(Data_Set& ds);
int32_t Get_Time_Lapse_Data(Data_Set& ds);
void Check_Data_Error_Estimate(Data_Set& ds);
int32_t Check_Data_Size_Limit(Data_Set& ds);

// Point-electrode section, sorting and repeats
int32_t Read_Point_Electrodes_List(Data_Set& ds);
int32_t Remove_Repeated_Point_Electrodes(Data_Set& ds);
int32_t Sort_Point_Electrodes(Data_Set& ds);
int32_t Check_Repeated_Point_Electrodes(Data_Set& ds);

// Electrode keys: cells of 1/1000 of a unit, 64-bit keys growing with x, then y, then depth.
// Returns 0, or 1 when the key range of the electrodes does not fit 64 bits (nothing set).
int32_t Calculate_Electrode_Keys(Data_Set& ds, int32_t count);
int64_t Find_Grid_Index(const Data_Set& ds, int64_t ix, int64_t iy, int64_t iz);
// The cell index of a position: 1000 x value rounded to the nearest integer, halves away
// from zero, in 64 bits.
int64_t Electrode_Cell(double value);

// Point-electrode list, numbering and use
int32_t Find_Electrode_Numbers_Points(Data_Set& ds);
int32_t Find_Electrode_Numbers_Points_Only(Data_Set& ds);
int32_t Find_Electrode_Number_Key(const Data_Set& ds, double x, double y, double z, const int32_t* index);
int32_t Find_Electrode_Number_Nearest(const Data_Set& ds, double x, double y);
void Find_Minimum_Electrode_Distance(Data_Set& ds, float length);
void Calculate_Min_Max_Electrode_Coordinates(const Data_Set& ds, double& xmin, double& xmax, double& ymin,
                                             double& ymax, double& zmin, double& zmax);
void Copy_Point_Electrodes(Data_Set& ds);
int32_t Set_Has_Subsurface_Electrodes(const Data_Set& ds);

// Coordinate conversions between file units and normalised units.
double Normalise_X_Position(const Data_Set& ds, double x);
double Normalise_Y_Position(const Data_Set& ds, double y);
double Normalise_Z_Distance(const Data_Set& ds, double d);
double Restore_X_Position(const Data_Set& ds, double x);
double Restore_Y_Position(const Data_Set& ds, double y);
double Restore_Z_Distance(const Data_Set& ds, double d);

// Topography section and electrode elevations
int32_t Check_Topography_Data(Data_Set& ds);
float Estimate_Elevation_From_Topography(const Data_Set& ds, float x, float y);
float Estimate_Elevation_Point_Electrodes(const Data_Set& ds, float x, float y);
double Estimate_Elevation_Point_Electrodes_Dbl(const Data_Set& ds, double x, double y);
void Estimate_Topography_Point_Electrodes(Data_Set& ds);
