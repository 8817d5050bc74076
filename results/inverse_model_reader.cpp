// The "&Read file with inverse model" command and the parse of an inverse-model file; see
// inverse_model_files.h.
//
// The header is parsed with the survey readers, in the order the inversion wrote it. Any
// step that cannot complete (a refused section, a model that cannot be held or read whole)
// ends the read as failed: the misfits at the electrodes and the page layout are then not
// computed from half-read data, and nothing of the file stays loaded.
#include "results/inverse_model_files.h"

#include "data/data_checks.h"
#include "data/strict_list_reader.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"
#include "ui/colour_classes.h"
#include "ui/electrode_misfits.h"

#include "core/chunked_file_io.h"
#include "core/display_window.h"
#include "core/file_names.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The refusal of a gridded topography at the fault noted: 1.
int32_t Refuse_Damaged_Topography(Data_Set& ds)
{
    Refuse_Cut_Inverse_Model_File(ds);
    return 1;
}

void Release_File_Text(Data_Set& ds)
{
    Release_Array(ds.file_buffer);
    ds.file_buffer = nullptr;
    ds.maxs = 0;
    ds.cpoint = 0;
}

// The text of the whole file into file_buffer (size + 1 zero-filled bytes). 0, or 1 when
// the file cannot be opened, held or read whole.
int32_t Load_File_Text(Data_Set& ds, const char* path)
{
    const File_Handle file = Open_File_For_Reading(path);
    if (file == No_File) return 1;
    int64_t size = 0;
    File_Size_Of(file, size);
    Release_File_Text(ds);
    ds.file_buffer = Allocate_Array<char>(static_cast<size_t>(size) + 1);
    int32_t result = 1;
    if (ds.file_buffer && read_bytes_chunked(file, ds.file_buffer, size) == size) {
        ds.maxs = size;
        result = 0;
    }
    Close_File(file);
    Trace_Line("after Read_Inverse_Model_File jread %lld\n", static_cast<long long>(size));
    return result;
}

void Refuse_Other_Format(const char* reason)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "This program will not read in inv files produced by other programs or old versions of the "
                  "program.\n%s",
                  reason);
    Message_Box(nullptr, text, "Inv file message", Box_Ok | Box_Icon_Information);
}

void Trace_First_Points(const Data_Set& ds, const char* format, int32_t code)
{
    const int32_t a = ds.mdata > 0 ? ds.data_point[0].nc1 : 0;
    const int32_t b = ds.mdata > 1 ? ds.data_point[1].nc1 : 0;
    Trace_Line(format, code, a, b);
}

// The members that keep their own copies of the data counts get those just read.
void Hand_Over_Counts(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    g.typeip = ds.Data_ip.typeip;
    ds.LS_method.typeip = ds.Data_ip.typeip;
    g.ntime = ds.ntime;
    ds.LS_method.ntime = ds.ntime;
    g.mdata = ds.mdata;
    g.num_point_elecs = ds.num_point_elecs;
    g.Potential_pairs.num_point_elecs = ds.num_point_elecs;
    g.nelec_use = ds.nelec_use;
    g.Potential_pairs.nelecs = ds.nelec_use;
    g.num_subsurface_elecs = ds.num_subsurface_elecs;
}

// "REFERENCE MODEL USED": the reference resistivity as written (not its logarithm) and,
// with IP, the reference IP.
void Read_Reference_Model(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    const char* found = std::strstr(ds.file_buffer, "REFERENCE MODEL USED");
    if (!found) {
        ls.use_reference_model = 0;
        Trace_Line("No reference model\n");
        return;
    }
    ls.use_reference_model = 1;
    int64_t cursor = found - ds.file_buffer;
    char line[1024];
    for (int i = 0; i < 3; ++i) read_next_line(ds.file_buffer, line, cursor, ds.maxs, ds.max_line_length);
    ls.refmodel = static_cast<float>(read_next_float(ds.file_buffer, cursor, ds.maxs));
    Survey_Text_Line(ds, "Reference model resistivity %.3f\n", ls.refmodel);
    if (ds.Data_ip.typeip > 0) {
        read_next_line(ds.file_buffer, line, cursor, ds.maxs, ds.max_line_length);
        ls.ip_refmodel = static_cast<float>(read_next_float(ds.file_buffer, cursor, ds.maxs));
    }
    Trace_Line("Reference model used with resistivity %.3f\n", ls.refmodel);
}

// Valid IP values: an |IP| (internal units) above 0.8 or above the validity limit is not.
void Set_IP_Valid_Flags(Data_Set& ds)
{
    ds.num_ip_valid_flags = 0;
    const float limit = ds.Data_ip.ip_valid_limit;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const float a = std::fabs(ds.data_point[i].ip);
        if (static_cast<double>(a) > 0.8 || a > limit) {
            ds.ip_valid_flag[i] = 0;
        } else {
            ds.ip_valid_flag[i] = 1;
            ++ds.num_ip_valid_flags;
        }
    }
}

} // namespace

void Clear_Inverse_Model(Data_Set& ds)
{
    ds.inv_file_read = 0;
    ds.inv_read_result = 0;
    ds.nitcount = 0;
    ds.nitcount_inv = 0;
    ds.LS_method.nit = 0;
    ds.Model_grid.nmodel_blocks = 0;
    ds.Model_grid.cells_times_series = 0;
    ds.Sens_reso.reso_read = 0;
    ds.Sens_reso.sens_reso_done = 0;
    // No L-curve of an earlier file may be taken for this one's: neither its points nor its
    // analytic curve.
    ds.LCurve.lcurve_table_read = 0;
    ds.LCurve.npts = 0;
    ds.LCurve.analytic_done = 0;
    // Caches of an earlier file would otherwise be taken for this one's.
    if (ds.model_cache_file[0]) std::remove(ds.model_cache_file);
    if (ds.data_cache_file[0]) std::remove(ds.data_cache_file);
}

int32_t Read_Data_Points_Inverse_File(Data_Set& ds, Window*)
{
    Trace_Line("Get_Data_Points_Inverse_File mdata %d IP %d array2 %d ntime %d\n", ds.mdata, ds.Data_ip.typeip,
               ds.array2, ds.ntime);
    const int32_t buried = Set_Has_Subsurface_Electrodes(ds);
    Survey_Text_Line(ds, "Reading data points %d", ds.mdata);
    Reset_Strict_Fault(ds);
    char text[100];
    for (int32_t i = 0; i < ds.mdata; ++i) {
        if (i == 0 || i % 512 == 0 || i == ds.mdata - 1) {
            std::snprintf(text, sizeof text, "Data point number %d/%d", i + 1, ds.mdata);
            Update_Progress(text, 0.0f);
        }
        if (int32_t r = Read_Data_Point_Inverse_File(ds, i, buried)) {
            // A value no run writes is damage of the file, named with its line.
            if (ds.text_fault.found) Refuse_Cut_Inverse_Model_File(ds);
            Trace_Line("Read_Data_Points_Inverse_File exit ierr %d\n", r);
            return r;
        }
    }
    Survey_Text_Line(ds, "Reading data points completed");
    // Every series of a point shares the geometry of the first.
    for (int32_t t = 1; t < ds.ntime; ++t)
        for (int32_t j = 0; j < ds.mdata; ++j)
            ds.data_point[j + int64_t(t) * ds.mdata].gfac = ds.data_point[j].gfac;
    // The measured IP as the file gives it, until an iteration's calculated IP replaces it.
    if (ds.ipmf && ds.ip_read_store)
        for (int64_t j = 0; j < int64_t(ds.mdata) * ds.ntime; ++j) ds.ipmf[j] = ds.ip_read_store[j];
    Trace_Line("Read_Data_Points_Inverse_File exit ierr %d\n", 0);
    return 0;
}

int32_t Check_Grid_Format_Inv_File(Data_Set& ds, Canvas*, Window*)
{
    Model_Grid& g = ds.Model_grid;
    g.topo_grid_present = 0;
    if (ds.grid_format != 2) {
        Message_Box(nullptr,
                    "Trapezoidal grid or uniform grid format is no longer supported.\nThe nonunifrom rectnagular grid "
                    "format must be used!",
                    "Message", Box_Ok | Box_Icon_Exclamation);
        return 0;
    }
    char line[1024];
    Peek_Line(ds, line);
    if (!starts_near(line, 'T')) {
        g.Topography.type = 0;
        return 0;
    }
    Skip_Line(ds);
    // The grid is the surface the run meshed: every electrode stands on it within the
    // elevations a survey holds, so no crossing of it lies farther off than their widest range.
    Reset_Strict_Fault(ds);
    double type = 0;
    if (!Strict_Number(ds, type, "topography type")) return Refuse_Damaged_Topography(ds);
    g.Topography.type = static_cast<int32_t>(type);
    const int64_t n = int64_t(g.ngridx) * g.ngridy;
    constexpr double low = Lowest_Elevation - Widest_Elevation_Range, high = Highest_Elevation + Widest_Elevation_Range;
    double sum = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t at = Strict_Next_Text(ds, ds.cpoint);
        double z = 0;
        if (!Strict_Number(ds, z, "topography elevations")) return Refuse_Damaged_Topography(ds);
        if (z < low || z > high) {
            Strict_Fault(ds, at, "a topography elevation of %g, beyond %g to %g", z, low, high);
            return Refuse_Damaged_Topography(ds);
        }
        g.Topography.topoelec[k] = static_cast<float>(z);
        sum += g.Topography.topoelec[k];
    }
    g.Topography.average = static_cast<float>(sum / (g.ngridx * ds.spxx * g.ngridy));
    g.Topography.topoelec[n] = static_cast<float>(g.Topography.average * ds.spxx);
    // The elevations stay in file units, as the file gave them; the mesh of a later data read
    // gets normalised heights from the survey reader again.
    g.Topography.topoelec_file_units = 1;
    Survey_Text_Line(ds, "Topography present with average height %.2f.", g.Topography.average * ds.spxx);
    g.tcal = 1;
    g.topo_grid_present = 1;
    return 0;
}

int32_t Data_Set::Read_Inverse_Model_File(int32_t quiet, Display_Window& display, Window* window)
{
    Trace_Line("Data_Set::Read_Inverse_Model_File start\n");
    data_error_type = 0;
    Sens_reso.sens_reso_done = 0;
    Sens_reso.reso_read = 0;
    Model_grid.tcal = 0;
    Model_grid.tcal_damping = 0;
    Model_grid.nenodes = 4;
    inv_read_result = 0;
    data_file_read = 0;
    inv_file_read = 0;
    ntime = 1;
    Clear_Inverse_Model(*this);
    Initialise_Read_Buffer(*this);
    Initialise_Point_Electrodes(*this);
    text_ypos = 10;
    text_line_height = 18;
    Survey_Text_Line(*this, "Read start");

    // Each step that refuses has told the user why; the read then ends as failed.
    auto parse = [&]() -> int32_t {
        Get_Main_Title(*this);
        if (Get_Grid_Lines(*this) > 0 || Get_Array_Type(*this) > 0 || Check_Remote_Electrodes(*this) > 0) return 1;
        Read_Tank_Model(*this);
        if (Read_Point_Electrodes_List(*this) > 0) return 1;
        if (num_point_elecs == 0) {
            Refuse_Other_Format("It only supports data in the arbitrary point electrodes format.\n");
            return 1;
        }
        if (Get_Number_Data(*this) > 0 || Get_IP_Parameters(*this) > 0) return 1;
        num_valid_ip = mdata;
        if (Get_Time_Lapse_Data(*this) > 0) return 1;
        Check_Data_Error_Estimate(*this);
        if (Check_Data_Size_Limit(*this) > 0) return 1;

        Trace_First_Points(*this, "call Read_Data_Points_Inverse_File ierr %d nc1[] %d %d\n", mdata);
        const int32_t r = Read_Data_Points_Inverse_File(*this, window);
        Trace_First_Points(*this, "after Read_Data_Points_Inverse_File ierr %d nc1[] %d %d\n", r);
        if (r != 0) return 1;
        Set_IP_Valid_Flags(*this);

        if (Scale_Positions() > 0) return 1;
        if (Check_Grid_Format_Inv_File(*this, nullptr, window) > 0) return 1;
        Check_Fixed_Regions(*this);
        if (Check_Underwater_Settings(*this) > 0) return 1;
        Read_Sharp_Boundary(*this);
        Trace_First_Points(*this, "after Read_Local_Global_Coordinates ierr %d nc1[] %d %d\n",
                           Read_Global_Coordinates_Inv(*this));
        Trace_First_Points(*this, "after Calculate_Location_Electrodes_Model_Grid_Topography ierr %d nc1[] %d %d\n",
                           Calculate_Location_Electrodes_Model_Grid_Topography());
        // A data line whose electrode the list lacks could not be tied to an electrode.
        const int32_t missing = Find_Electrode_Numbers_Points_Only(*this);
        Trace_First_Points(*this, "after Find_Electrode_Numbers_Points_Only() ierr %d nc1[] %d %d\n", missing);
        if (missing != 0) elecs_in_list = 0;
        if (elecs_in_list == 0) {
            Refuse_Other_Format("All the electrodes used must be included in the list with the point electrodes\n");
            return 1;
        }
        Check_Electrodes_Usage();
        Trace_First_Points(*this, "after Check_Electrodes_Usage() ierr %d nc1[] %d %d\n", 0);
        Check_Pseudodepths(*this);
        Hand_Over_Counts(*this);
        Compute_Missing_Data_Points(*this);

        // A model that cannot be held or read whole is no model: nothing may be shown as it.
        inv_read_result = Get_Model_Inversion(*this, window);
        Trace_Line("after Get_Model_Inversion nitcount %d\n", nitcount);
        if (inv_read_result != 1) return 1;

        // A file that ends after a whole iteration is read as it stands: its summary tables are
        // absent, not damaged. One whose summary stops short is refused as cut.
        switch (Closing_Summary_State(*this)) {
        case Closing_Summary::Cut:
            Refuse_Cut_Inverse_Model_File(*this);
            return 1;
        case Closing_Summary::Absent:
            std::fill(Model_grid.topo_removal, Model_grid.topo_removal + 5, 0.0f);
            Survey_Text_Line(*this, "The file ends after iteration %d: it holds no summary sections.", nitcount);
            break;
        case Closing_Summary::Present:
            Read_Topography_Model_Parameters(nullptr);
            Read_Sensitivity_Values(*this, nullptr);
            break;
        }
        Read_Reference_Model(*this);
        Read_Resolution_Values_Free_Format(nullptr);
        Calculate_Blocks_Coordinates();
        Calculate_Topo_Model_Blocks_Dbl();
        return 0;
    };

    if (parse() == 0) {
        inv_file_read = 1;
        Model_Grid& g = Model_grid;
        model_extent_x = static_cast<float>(g.xgrid[g.ngridx - 1] - g.xgrid[0]);
        model_extent_y = static_cast<float>(g.ygrid[g.ngridy - 1] - g.ygrid[0]);
        display.Calculate_Section_Layout(model_extent_x, model_extent_y);
        display.fixed_npixel = 0;
        Set_Intervals_Contours(*this, display);
        Model_grid.nenodes = 4;
        Read_Damping_Factors_Inv_File();
        Check_Resolution_Matrix_File();
        if (Sens_reso.reso_matrix_file_present == 1)
            Survey_Text_Line(*this, "Full resolution matrix file %s present", Sens_reso.reso_matrix_file);
        Model_grid.Calculate_Blocks_Centers();
        Check_Inversion_Settings_Inv_File(*this, nullptr);
        Read_Lcurve_Values(*this, file_buffer, maxs, window);
    }

    Update_Progress("Reading of inverse model file completed", 0.0f);
    if (quiet == 0) {
        char text[Path_Capacity + 200];
        std::snprintf(text, sizeof text,
                      inv_file_read == 1 ? "Reading of file %s completed.\nClick OK to continue."
                                         : "Error in reading of file %s with inversion results. Click OK to continue.",
                      namefile_inv);
        Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Information);
    }
    Trace_Line("\n\nData_Set::Read_Inverse_Model_File end\n");
    return inv_file_read;
}

int32_t Data_Set::Call_Read_Inversion_File(int32_t& current_option, Display_Window& display, Window* window)
{
    Release_File_Text(*this);
    Trace_Line("\nData_Set::Call_Read_Inversion_File\n");
    current_option = 7000;
    const bool names_fit = Set_Temporary_File_Names(System_config.buffer_folder);
    nbatch = 0;
    inv_read_active = 1;

    int32_t result = -1; // a cancelled chooser
    char file[Path_Capacity] = "*.inv";
    char title[Path_Capacity] = "3-D Inversion File";
    if (Choose_Open_File(window, open_file_name, file, title, file_name_buffer, Filter_Inversion_Files)) {
        Copy_Text(namefile_inv, sizeof namefile_inv, file);
        Copy_Text(temp_data_file, sizeof temp_data_file, file);
        result = 1;
        if (Load_File_Text(*this, file) != 0) {
            // A folder, a FIFO, a missing file or a dangling link: refused as the survey reader does.
            char text[Path_Capacity + 80];
            std::snprintf(text, sizeof text, "There is a problem in reading the following file\n%s", file);
            Message_Box(nullptr, text, "File Error", Box_Ok);
        } else {
            // The parse ends with 1 only when every step completed.
            inv_read_result = Read_Inverse_Model_File(0, display, window);
            if (inv_read_result == 1) {
                Calculate_Inverse_Model_Misfits(*this);
                display.Set_Plot_Sections(Model_grid.ngridx, Model_grid.ngridy, Model_grid.nlayers);
                char text[Path_Capacity + 40];
                std::snprintf(text, sizeof text, "Data file %s read", data_file_name);
                Update_Progress(text, 0.0f);
                result = 0;
            } else {
                Clear_Inverse_Model(*this);
                mdata = 0;
            }
        }
    }
    Release_File_Text(*this);
    inv_read_active = 0;
    Trace_Line("Data_Set::Call_Read_Inversion_File end\n\n");
    return names_fit ? result : 1;
}
