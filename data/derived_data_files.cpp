// The derived data files a read or a forward model offers to write beside the data file:
// the merged repeats ("_unique.dat"), the trimmed sets ("_trim_pos.dat", "_trim.dat"), the
// copy of a read ("_sort.dat", "_new.dat", "_ext.dat"), and the geometric-factor filter
// values the read sets up at its end.
//
// A derived file is only announced as saved when the writer succeeded; the writer itself
// tells the user when it could not create the file, and its code goes back to the caller.
// Names are cut at the last "." of the file name, never inside a folder name. A derived name is
// the program's, not the person's choice: a link standing under it is replaced itself, never
// the file it points to.
#include "data/data_checks.h"

#include "core/file_names.h"
#include "core/progress.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"
#include "results/data_file_writer.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool unusable(float v) { return !(v >= 1e-6f) || v > 10000000.0f; }

// The name of a derived file: the data file's name cut at its last "." and the suffix. Longer
// than the program's paths, or than the file system takes for one name, it is refused with a
// message (and `name` empty) instead of being written somewhere else.
bool derived_name(const Data_Set& ds, char* name, size_t capacity, const char* suffix, Window* owner = nullptr,
                  bool tell = true)
{
    const bool fits = change_extension_copy(name, ds.namefile, suffix, capacity) == 0;
    const char* slash = std::strrchr(name, '/');
    if (fits && std::strlen(slash ? slash + 1 : name) <= NAME_MAX) return true;
    if (tell) {
        char text[Path_Capacity + 300];
        std::snprintf(text, sizeof text,
                      "The data must be saved in a new file ending in %s beside\n%s\nbut the name of that file "
                      "would be too long.\nMove or rename the data file and read it again.",
                      suffix, ds.namefile);
        Message_Box(owner, text, "File Error", Box_Ok | Box_Icon_Exclamation);
    }
    name[0] = '\0';
    return false;
}

const char* derived_copy_suffix(const Data_Set& ds, int32_t grid_extended)
{
    return ds.flag_save_in_new_format == 0 ? "_sort.dat" : grid_extended ? "_ext.dat" : "_new.dat";
}

} // namespace

int32_t Call_Repeated_Data_Check(Data_Set& ds, Window* owner)
{
    if (ds.nbatch != 0) return 0;
    int32_t groups = 0;
    const int32_t repeats = Check_Repeated_Data_Sorted(ds, groups, nullptr);
    if (repeats < 1) return 0;
    char text[600];
    std::snprintf(text, sizeof text,
                  "The data set has %d repeated data points out of total of %d data points!\nNumber of unique data "
                  "points is %d.\nThe repeated data points should be consolidated before running the inversion.",
                  repeats, ds.mdata, groups);
    Message_Box(nullptr, text, "Repeated data info", Box_Ok);
    if (Message_Box(owner, "Do you want to consolidate repeated data points and save data set into a new file?",
                    "Remove repeated data points?", Box_Yes_No | Box_Icon_Question) != Answer_Yes)
        return 0;
    char file[Path_Capacity] = {};
    char title[512] = "Output data file after removing repeated data points";
    derived_name(ds, file, sizeof file, "_unique.dat", owner, false); // only what the chooser proposes
    if (!Choose_Save_File(owner, ds.open_file_name, file, title, ds.file_name_buffer, Filter_Data_Files)) return 0;
    change_extension(file, ".dat", sizeof file);
    Remove_Repeated_Data(ds);
    const int32_t written = ds.File_Save(file, owner);
    ds.mdata = 0;
    if (written != 0) return written;
    char saved[Path_Capacity + 200];
    std::snprintf(saved, sizeof saved,
                  "The new data set was saved in the file\n%s\nThis data set has %d data points.\nTo make use of this "
                  "new data file, you must read this file.",
                  file, groups);
    Message_Box(owner, saved, "Message", Box_Ok | Box_Icon_Exclamation);
    ds.flag_save_in_new_format = 1;
    return Repeats_Saved;
}

int32_t Data_Set::Save_Postive_App_Res(const float* calculated, Window* owner)
{
    const int64_t nt = std::max(ntime, 1);
    const int64_t records = nt * mdata;
    if (nbatch == 1 || records == 0) return 0;
    // A record is unusable when its calculated value is; a data point is dropped as a whole
    // when any of its series is unusable, so the series stay aligned.
    std::vector<uint8_t> keep(static_cast<size_t>(mdata), 1);
    int64_t invalid = 0;
    float low = calculated[0], high = calculated[0];
    for (int64_t r = 0; r < records; ++r) {
        const float v = calculated[r];
        low = std::min(low, v);
        high = std::max(high, v);
        if (!unusable(v)) {
            // A missing value of a time series stays missing.
            if (nt < 2) value_valid_flag[r] = 1;
            continue;
        }
        value_valid_flag[r] = 0;
        keep[static_cast<size_t>(r % mdata)] = 0;
        ++invalid;
        if (invalid == 2 || invalid == 3) {
            char text[120];
            std::snprintf(text, sizeof text, "Dodgy point %lld %12.6f", static_cast<long long>(r + 1), v);
            Message_Box(owner, text, "Invalid Apparent Resistivity", Box_Yes_No | Box_Icon_Question);
        }
    }
    if (invalid == 0) return 0;
    int32_t dropped = 0;
    for (uint8_t k : keep) dropped += k == 0;
    char text[700];
    std::snprintf(text, sizeof text,
                  "Your original resistivity data set with %d data points\nhas %d dodgy array configurations that "
                  "will\ngive negative apparent resistivity values with\nthe present forward modeling "
                  "routine.\nMinimum and maximum values are\n%12.4e and %12.4e.\n\nDo you want to saved a trimmed "
                  "data set\nwithout the dodgy array configurations?",
                  mdata, dropped, low, high);
    if (Message_Box(owner, text, "Negative Apparent Resistivity", Box_Yes_No | Box_Icon_Question) != Answer_Yes)
        return 0;
    Keep_Tagged_Data_Points(*this, keep.data());
    char file[Path_Capacity];
    if (!derived_name(*this, file, sizeof file, "_trim_pos.dat", owner)) return 1;
    const int32_t written = File_Save(file, owner, true);
    if (written == 0) {
        char saved[Path_Capacity + 60];
        std::snprintf(saved, sizeof saved, "Trimmed data set saved in\n%s file.", file);
        Message_Box(owner, saved, "Message", Box_Ok | Box_Icon_Information);
    }
    return written;
}

void Save_Postive_App_Res_IP(Data_Set& ds, const float* calculated, const float* calculated_ip, Window* owner)
{
    if (ds.nbatch == 1 || ds.mdata < 1) return;
    const int64_t nt = std::max(ds.ntime, 1), m = ds.mdata;
    std::vector<uint8_t> keep(static_cast<size_t>(m), 1);
    for (int64_t r = 0; r < nt * m; ++r)
        if (unusable(calculated[r]) || std::fabs(calculated_ip[r]) > 0.9f) keep[static_cast<size_t>(r % m)] = 0;
    int32_t valid = 0;
    for (uint8_t k : keep) valid += k;
    if (valid == 0) return;
    char text[600];
    std::snprintf(text, sizeof text,
                  "Your original IP data set with %d data points\nhas %d dodgy array configurations that "
                  "will\ngive negative apparent resistivity values or\nvery large apparent I.P values.\nDo you want "
                  "to saved a trimmed data set\nwithout the dodgy array configurations?",
                  ds.mdata, ds.mdata - valid);
    if (Message_Box(owner, text, "Negative Apparent Resistivity or high I.P.", Box_Yes_No | Box_Icon_Question) !=
        Answer_Yes)
        return;
    Keep_Tagged_Data_Points(ds, keep.data());
    char file[Path_Capacity];
    if (!derived_name(ds, file, sizeof file, "_trim.dat", owner)) return;
    if (ds.File_Save(file, owner, true) == 0) {
        char saved[Path_Capacity + 60];
        std::snprintf(saved, sizeof saved, "Trimmed data set saved in\n%s file.", file);
        Message_Box(owner, saved, "Message", Box_Ok | Box_Icon_Information);
    }
}

void Set_Geometric_Factor_Filter(Data_Set& ds)
{
    Data_Filter& f = ds.Data_filter;
    bool started = false;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const double g = ds.data_point[i].gfac;
        if (g == 0) continue;
        const double k = 1.0 / g;
        if (!started) {
            f.gf_max = f.gf_min = k;
            started = true;
            continue;
        }
        f.gf_max = std::max(f.gf_max, k);
        f.gf_min = std::min(f.gf_min, k);
    }
    if (started) f.gf_threshold = f.gf_min * f.gfcut_ratio;
}

int32_t Save_Derived_Data_Copy(Data_Set& ds, int32_t grid_extended, Window* owner)
{
    // Unused electrodes are left out by compacting the list; the full list is kept aside in
    // the backup array, or in a work array when the backup has no room for it, and comes back
    // after the write. Without room for a copy every electrode is written.
    const int32_t listed = ds.num_point_elecs;
    const int64_t entries = int64_t(std::max(listed, 0)) + std::max(ds.num_grid_points, 0);
    Point_Electrode* saved_list = nullptr;
    bool own_copy = false;
    if (ds.remove_unused_elecs == 1 && listed > 0) {
        if (entries <= ds.point_elec_backup_capacity) {
            saved_list = ds.point_elec_backup;
        } else {
            saved_list = Allocate_Array<Point_Electrode>(entries);
            own_copy = saved_list != nullptr;
        }
        if (saved_list) {
            std::copy(ds.point_elec, ds.point_elec + entries, saved_list);
            int32_t k = 0;
            for (int32_t i = 0; i < listed; ++i)
                if (saved_list[i].used_flag > 0) ds.point_elec[k++] = saved_list[i];
            ds.num_point_elecs = k;
        }
    }
    char file[Path_Capacity];
    int32_t result = derived_name(ds, file, sizeof file, derived_copy_suffix(ds, grid_extended), owner)
                         ? ds.File_Save(file, owner, true)
                         : 1;
    if (result == 0) {
        char text[Path_Capacity + 600];
        if (ds.missing_elec_count == 0) {
            std::snprintf(text, sizeof text, "Sorted data file saved in\n%s\n", file);
            Message_Box(owner, text, "Data File", Box_Ok);
        } else if (grid_extended) {
            std::snprintf(text, sizeof text,
                          "Model cell with 4 nodes at edge of grid.\nSaving the data into a new file with extended "
                          "model grid\n%s\nIt is recommeded that you read this new file and select the "
                          "semi-structured grid method. The computer might not have sufficient memory for the "
                          "simple rectangular mesh.",
                          file);
            Message_Box(owner, text, "File extended grid modification", Box_Ok);
        } else {
            std::snprintf(text, sizeof text,
                          "Data file in point electrodes format saved in\n%s\nThe original file had %d missing "
                          "point electrodes.\nYou need to read in this new sorted file to carry out the inversion.",
                          file, ds.missing_elec_count);
            Message_Box(owner, text, "Data File", Box_Ok);
            ds.mdata = 0;
            ds.flag_save_in_new_format = 1;
            result = Derived_Copy_To_Read;
        }
    }
    if (saved_list) {
        ds.num_point_elecs = listed;
        std::copy(saved_list, saved_list + entries, ds.point_elec);
        if (own_copy) Release_Array(saved_list);
    }
    return result;
}

bool Derived_Data_Copy_Wanted(const Data_Set& ds)
{
    return ds.save_sorted_copy == 1 || ds.sorted_copy_needed == 1 || ds.flag_save_in_new_format > 0;
}

int32_t Check_Derived_Data_Copy(const Data_Set& ds)
{
    if (!Derived_Data_Copy_Wanted(ds)) return 0;
    // "_sort.dat" for a sorted copy, else "_new.dat"; "_ext.dat", chosen only once the grid is
    // extended, is as long.
    char file[Path_Capacity];
    if (!derived_name(ds, file, sizeof file, derived_copy_suffix(ds, 0))) return 1;

    // The point-electrode section as the writer will put it into the file (the used
    // electrodes only when unused ones are left out), checked as the reader will.
    const Model_Grid& g = ds.Model_grid;
    if (ds.num_point_elecs < 1 || g.ngridx < 2 || g.ngridy < 2) return 0;
    auto written_x = [&ds](double x, int decimals) { return As_Written(Restore_X_Position(ds, x), decimals); };
    auto written_y = [&ds](double y, int decimals) { return As_Written(Restore_Y_Position(ds, y), decimals); };
    const double x0 = written_x(g.xgrid[0], Grid_Line_Decimals), x1 = written_x(g.xgrid[g.ngridx - 1], Grid_Line_Decimals);
    const double y0 = written_y(g.ygrid[0], Grid_Line_Decimals), y1 = written_y(g.ygrid[g.ngridy - 1], Grid_Line_Decimals);
    const bool used_only = ds.remove_unused_elecs == 1;
    int32_t count = 0;
    for (int32_t k = 0; k < ds.num_point_elecs; ++k) count += !used_only || ds.point_elec[k].used_flag > 0;
    if (Check_Point_Electrode_Count(ds, count)) return 1;
    double low = 0, high = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t number = 0;
        for (int32_t k = 0; k < ds.num_point_elecs; ++k) {
            const Point_Electrode& e = ds.point_elec[k];
            if (used_only && e.used_flag <= 0) continue;
            ++number;
            if (pass == 0) {
                const double z = As_Written(Restore_Z_Distance(ds, e.zloc + g.Topography.average), Electrode_Decimals);
                if (Check_Electrode_Elevation(ds, number, z)) return 1;
                low = number == 1 ? z : std::min(low, z);
                high = number == 1 ? z : std::max(high, z);
            } else if (Check_Electrode_In_Grid(ds, number, written_x(e.xloc, Electrode_Decimals),
                                               written_y(e.yloc, Electrode_Decimals), x0, x1, y0, y1)) {
                return 1;
            }
        }
        if (pass == 0 && Check_Elevation_Range(ds, low, high)) return 1;
    }
    return 0;
}
