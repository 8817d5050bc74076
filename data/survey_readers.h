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
#include <string>

// The values a survey holds: electrode elevations from -1000 to 10000 (file units) spanning
// at most 9000, and resistivities (apparent, or resistances) of at most this size. Beyond
// them a value is a slip of the pen, not a measurement.
constexpr double Lowest_Elevation = -1000, Highest_Elevation = 10000, Widest_Elevation_Range = 9000;
constexpr double Largest_Resistivity_Value = 1e10;

// Header sections
void Get_Main_Title(Data_Set& ds);
int32_t Get_Grid_Lines(Data_Set& ds);
int32_t Get_Array_Type(Data_Set& ds);
int32_t Check_Vector_Array_Format(Data_Set& ds);
int32_t Check_Remote_Electrodes(Data_Set& ds);
// 1 after its message when a boundary is not a usable number.
int32_t Read_Tank_Model(Data_Set& ds);
// Shows a refused tank block or tank survey (caption "File format error"; into the main window
// when nbatch is 1); returns 1.
int32_t Refuse_Tank(Data_Set& ds, const char* text);
int32_t Read_User_Depths(Data_Set& ds);
int32_t Get_Number_Data(Data_Set& ds);
int32_t Get_IP_Parameters(Data_Set& ds);
int32_t Get_Time_Lapse_Data(Data_Set& ds);
void Check_Data_Error_Estimate(Data_Set& ds);
int32_t Check_Data_Size_Limit(Data_Set& ds);

// Point-electrode section, sorting and repeats
int32_t Read_Point_Electrodes_List(Data_Set& ds);
// The section's refusals, each 1 after its message (else 0), also asked of a list before it
// is written into a derived file: a count of 2 to elec_max, an elevation within -1000..10000
// (electrode `number` is 1-based), an elevation range of at most 9000, and a position within
// the grid lines x0..x1, y0..y1 (file units).
int32_t Check_Point_Electrode_Count(const Data_Set& ds, int32_t n);
int32_t Check_Electrode_Elevation(const Data_Set& ds, int32_t number, double z);
int32_t Check_Elevation_Range(const Data_Set& ds, double low, double high);
int32_t Check_Electrode_In_Grid(const Data_Set& ds, int32_t number, double x, double y, double x0, double x1,
                                double y0, double y1);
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
// Farthest distance in x and y (normalised units) at which a data point's electrode still
// takes the nearest listed electrode; further from every listed one it is missing.
constexpr double Nearest_Electrode_Reach = 0.1;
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

// Data lines. Each line reader reads from the cursor into data point `index` and collects
// what it read in the echo, which also records a file that ends before the line does. The
// echo keeps the numbers as read; its text is made only when asked for, since formatting
// every number of every line would cost more than reading it.
enum Echo_Form : uint8_t {
    Echo_Fixed,    // " %.3f": the electrode count, positions, values, errors, factors
    Echo_Shortest, // " %g": IP values
    Echo_Missing,  // " *": an IP value marked missing
};
struct Data_Line_Echo {
    // The text holds at most 1,000 characters and each number takes at least 2.
    static constexpr int32_t Room = 500;
    double number[Room];              // the first `count` entries are set
    Echo_Form form[Room];
    int32_t count = 0;
    int32_t cut = 0;                  // 1 = a number was wanted after the end of the file
    int64_t too_large_at = 0;         // end of the first number too large to take (0: none)
    int64_t damaged_at = 0;           // end of the first damaged number (0: none)
    int64_t caption_at = -1;          // start of a text line crossed between numbers (-1: none)
    int32_t follows_data = 0;         // 1: a data line stands before this one
    int64_t previous_end = -1;        // end of the number read last (-1: none yet)
    int32_t ip_outside = 0;           // IP values outside what the program holds, taken as missing
    int32_t negative_later = 0;       // negative values of later series, taken as their magnitudes
    double ip_outside_value = 0;      // the first of them, as written
    // A time-lapse line: where its data line starts, whether the file's data lines are one a
    // line, and the first value (or error) of a series that is missing from it or is no
    // number (-1: none), with its 1-based series.
    int64_t line = -1;
    bool one_a_line = false;
    int64_t series_fault_at = -1;
    int32_t series_fault = 0;
    bool series_fault_error = false;
    bool Damaged() const { return damaged_at != 0 || caption_at >= 0 || series_fault_at >= 0; }
};
// Watches the number that ends at `end` (read from the cursor position `from`) for damage:
// a token that is not a whole number, or a caption line crossed since the last number of
// the data point (or of the data line before it).
void Watch_Data_Number(const Data_Set& ds, Data_Line_Echo& echo, int64_t from, int64_t end, bool missing = false);
// Refuses data point `index` for the first damage Watch_Data_Number saw. Returns 1.
int32_t Refuse_Damaged_Data_Line(const Data_Set& ds, const Data_Line_Echo& echo, int32_t index);
// Refuses data point `index` for the first of its numbers that is too large to take. Returns 1.
int32_t Refuse_Too_Large_Data_Line(const Data_Set& ds, const Data_Line_Echo& echo, int32_t index);
void Echo_Number(Data_Line_Echo& echo, double value, Echo_Form form);
// The echo as text: the numbers in the order read, each in its form, the text closed once it
// reaches 1,000 characters (the number that passes it is kept, cut at 1,023).
std::string Data_Line_Echo_Text(const Data_Line_Echo& echo);
// Next number of a data line (0 when the file has ended, which sets echo.cut).
double Read_Data_Field(Data_Set& ds, Data_Line_Echo& echo);
// Next IP number: a "*" in the token marks it missing (result 0.901, `missing` 1).
float Read_IP_Field(Data_Set& ds, Data_Line_Echo& echo, int& missing);

int32_t Read_Data_Points(Data_Set& ds);
// After Read_Data_Points: data inverted as logarithms (appres_inv 0) cannot take a negative
// apparent resistivity, which the sign rules leave in the first series when they swapped a
// point's potential electrodes back (the swap is what reverses the sign of the potential).
// Such values are taken as their magnitudes, as the later series' values are, and a warning
// line says how many and where the first is. Returns the number taken.
int32_t Take_Negative_First_Series_Magnitudes(Data_Set& ds);
int32_t Get_Number_Electrodes_Data_Point(Data_Set& ds, int32_t index);
int32_t Get_Electrodes_Positions_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index);
float Get_Resistivity_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index);
void Read_Geometric_Factor_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index);
void Estimate_Data_Errors(Data_Set& ds);
float Get_Array_Component_Value(const Data_Set& ds, int32_t index, float& second);

// Data lines of an inverse-model file's header: the values as the file stores them (no sign
// rules, no resistance conversion), the geometric factor k computed from the positions, and
// the valid flags of every record set. Positions stay in file units.
void Initialise_Read_Buffer(Data_Set& ds);
// Next number at the cursor; 1 when its token holds a "*" (`out` is then `default_value`),
// else 0. Nothing is read at the end of the text: `out` 0, result 0, cursor unmoved.
int get_next_number(const char* text, int64_t& cursor, int64_t length, float& out, float default_value);
float Get_Resistivity_Data_Array(Data_Set& ds, Data_Line_Echo& echo, int32_t index);
void Get_Resistivity_Time_Data(Data_Set& ds, Data_Line_Echo& echo, int32_t index);
float Get_IP_Data_Array(Data_Set& ds, Data_Line_Echo& echo, int32_t index);
// Stores k in gfac (with image terms when electrodes are buried or `buried` is set; a vector
// array gets 1 / its geometric amplitude). Returns 0, or 1 when the positions give no finite
// factor (gfac is then 0).
int32_t Calculate_Geometric_Factor_Image(Data_Set& ds, int32_t index, int32_t buried);
// One data point of the header in the file's order: electrode count, positions, values, IP,
// then the user-given or the computed factor. Returns 0, or 1 for a refused or cut-off line
// (shown as the data-line readers show it), a point outside the data records, or an observed
// value no run writes: an apparent resistivity or resistance beyond Largest_Resistivity_Value,
// an IP value beyond IP_Beyond_Written_Range (noted as the text fault, not shown).
int32_t Read_Data_Point_Inverse_File(Data_Set& ds, int32_t index, int32_t buried);

// IP quantities: file units to internal units and back, by Data_IP.typeip.
float convert_ip_from_data(const Data_IP& ip, float value, float resistivity);
float convert_ip_to_data(const Data_IP& ip, float value, float resistivity);
// True when an IP value as a file gives it (data unit) lies beyond the largest IP value a
// run writes for a cell or a datum of resistivity `rho`, the rounding of the written value
// allowed for: no run wrote it.
bool IP_Beyond_Written_Range(const Data_IP& ip, float value, float rho);
void Get_IP_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index);
void Get_Time_Series_IP_Data(Data_Set& ds, Data_Line_Echo& echo, int32_t index);

// Geometric factors
// k of data point `index` from its electrode positions; 0 when it has no finite factor (its
// geometric term vanishes, or two of its electrodes share a place).
double geofac_surface_point(const Data_Set& ds, int32_t index);
double Cal_Geofac_Sens_3D_Surface(const Data_Set& ds, int32_t index, int32_t scale);
double Cal_Geofac_Sens_3D_Surface_Scaled(const Data_Set& ds, int32_t index, int32_t scale, double& k);
void Calculate_Geometric_Factor_Relative_Error_Arrays(Data_Set& ds, float unit);
void Calculate_Geometric_Factors(Data_Set& ds);

// Vector-array data
void Vector_Array_Ratio(Data_Set& ds, int32_t index, int32_t ip, double unit);
double Vector_Array_Ratio_Inv(Data_Set& ds, int32_t index);
void Range_Vector_Array_Data(Data_Set& ds);
// Returns the number of components whose sign was flipped (0, 1 or 2).
int32_t Check_Vector_Array_Components(Data_Set& ds, double unit);
void Check_Vector_Array_Triplets(Data_Set& ds);

// Trailing sections: fixed regions, underwater settings, sharp boundaries, global coordinates
int32_t Check_Fixed_Regions(Data_Set& ds);
int32_t Check_Underwater_Settings(Data_Set& ds);
void Read_Sharp_Boundary(Data_Set& ds);
int32_t Read_Global_Coordinates(Data_Set& ds);
int32_t Read_Global_Coordinates_Inv(Data_Set& ds);
void Transform_Global_Coordinates(Data_Set& ds);
// After the trailing sections of a survey file: the lines left unread from the cursor on, when
// any is more than blanks and zeros, said with their numbers in warning lines, and each
// section among them also in a "Data Error?" box (unless nbatch is 1). Nothing is read.
void Report_Lines_After_Sections(Data_Set& ds);
