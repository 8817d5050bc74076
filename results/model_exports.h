// Exports of one iteration of the inverse model read back: the blocks as an XYZ list, the
// comma-captioned XYZC files (model, electrodes and, with resolution values, resolution),
// the listing of observed and calculated data, and a legacy VTK unstructured grid of
// hexahedra with a second VTK file of the electrodes.
//
// The writers work on the iteration loaded from the model cache (rt, ip_model, rmf, ipmf;
// the menu commands in ui/ choose and load it). Each proposes a name made from namefile_inv,
// asks where to save and names what it wrote in a box. Every file is written whole beside
// its name and then put in its place, so an earlier file of that name stays as it was until
// then, and stays when the new one cannot be written: that is reported as "Cannot create
// file\n%s\n" with why and whether an earlier file is kept; nothing more is written and no
// success is reported.
#pragma once
#include "platform/file_replacement.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class Data_Set;

// The writers of the loaded iteration (rt, ip_model, rmf, ipmf), each after its save
// chooser; Cancel writes nothing. 0 when written, -1 when cancelled, 1 when not created.
int32_t Save_Model_XYZ(Data_Set& data_set);
int32_t Save_Model_Voxler_XYZC(Data_Set& data_set, int32_t iteration);
int32_t Save_Data_Misfits(Data_Set& data_set, int32_t iteration);
int32_t Save_Inverse_Model_VTK(Data_Set& data_set, int32_t iteration);

// The smallest and largest corner coordinate on each axis and the ranges (xminv ... rangezv
// of the data set) over `count` points stored as x, y, z.
void Range_Point3_VTK(Data_Set& data_set, const double* points, int64_t count);

// Integer position of a corner on the 0.001 grid above the key frame's minima: the ordered
// triple (z, y, x) that identifies a VTK point. Two corners are one point exactly when their
// triples are equal; ordering the triples orders points by z, then y, then x.
struct Corner_Key {
    int64_t iz = 0, iy = 0, ix = 0;
    friend bool operator<(const Corner_Key& a, const Corner_Key& b)
    {
        if (a.iz != b.iz) return a.iz < b.iz;
        if (a.iy != b.iy) return a.iy < b.iy;
        return a.ix < b.ix;
    }
    friend bool operator==(const Corner_Key& a, const Corner_Key& b)
    {
        return a.iz == b.iz && a.iy == b.iy && a.ix == b.ix;
    }
};
Corner_Key Corner_Key_Of(const Data_Set& data_set, double x, double y, double z);
// The distinct keys in ascending order (n log n in the number of keys).
std::vector<Corner_Key> Distinct_Corners(const std::vector<Corner_Key>& keys);

// Shared by the export writers: asks for the output file with `suffix` appended to the
// inverse-model name as the proposal (path receives the choice); false on Cancel.
bool Choose_Export_File(Data_Set& data_set, const char* suffix, const char* title, int filter_entry, char* path);
// Writes the export file `path` whole through `write` (Replace_File), `leftover` telling what
// a killed export of its kind left beside it. True when written; false after a box "Cannot
// create file\n%s\n" with the reason (Not_Saved_Reason), or after `write` returned false,
// which is a refusal the writer has reported itself.
bool Write_Export_File(const char* path, const Leftover_Test& leftover, const std::function<bool(FILE*)>& write);
// What a killed export of an XYZ file (the model's, the VOI's) left: its first line's start.
bool Is_Xyz_Export_Leftover(const char* path);
// The lines that tell why the file `path` could not be saved, from the errno that
// Replace_File left ("The disk is full.\n", ...), and "The earlier file of that name is
// kept.\n" when one stands there.
std::string Not_Saved_Reason(const char* path, int error);
// A "Message" box with the exclamation icon and no owner, from a format and up to two paths.
void Export_Box(const char* format, const char* first, const char* second = "");
