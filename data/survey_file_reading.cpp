// The "&Read data file" command: the chooser, the whole-file read, the parse, the mesh set-up
// that follows from the data, the derived copies and the summary; see survey_file_reading.h.
//
// The file is read whole into file_buffer (size + 1 zero-filled bytes, so the text always
// ends with a zero byte); a read that brings fewer bytes than the file holds is a failure, not
// a shorter file. The buffer is released on every path.
#include "data/survey_file_reading.h"

#include "data/data_checks.h"
#include "data/survey_text.h"

#include "core/chunked_file_io.h"
#include "core/file_names.h"
#include "core/progress.h"
#include "core/system_config.h"
#include "core/trace_file.h"

#include "platform/canvas.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

int Text_Height(Window* main_window)
{
    Canvas* canvas = main_window ? Get_Window_Canvas(main_window) : nullptr;
    int height = canvas ? canvas->Text_Extent("Text").height : 0;
    if (canvas) Release_Window_Canvas(main_window);
    return height > 0 ? height : 16;
}

void Read_Failed(Data_Set& ds)
{
    char text[Path_Capacity + 200];
    std::snprintf(text, sizeof text, "Error in reading file %s\n", ds.namefile);
    Message_Box(nullptr, text, "File Error", Box_Ok);
    ds.mdata = 0;
    ds.data_file_read = 0;
}

} // namespace

int32_t Read_Whole_Data_File(Data_Set& ds, File_Handle file, int64_t size)
{
    char text[Path_Capacity + 200];
    Release_Array(ds.file_buffer);
    ds.maxs = 0;
    ds.file_buffer = Allocate_Array<char>(static_cast<size_t>(size) + 1);
    if (!ds.file_buffer) {
        std::snprintf(text, sizeof text,
                      "There is not enough memory to read the file\n%s\nof %lld bytes.", ds.namefile,
                      static_cast<long long>(size));
        Message_Box(nullptr, text, "File Error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    const int64_t got = read_bytes_chunked(file, ds.file_buffer, size);
    if (got != size) {
        std::snprintf(text, sizeof text,
                      "Only %lld of the %lld bytes of the file\n%s\ncould be read.", static_cast<long long>(got),
                      static_cast<long long>(size), ds.namefile);
        Message_Box(nullptr, text, "File Error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    ds.maxs = size;
    return 0;
}

namespace {

// narray_same: the electrode count every data point shares, or 0; narray_max: the largest.
void Set_Array_Electrode_Counts(Data_Set& ds)
{
    if (ds.mdata < 1) return;
    ds.narray_same = ds.narray_max = ds.data_point[0].num_elec;
    for (int32_t i = 1; i < ds.mdata; ++i) {
        const int32_t n = ds.data_point[i].num_elec;
        if (n != ds.narray_same) ds.narray_same = 0;
        ds.narray_max = std::max(ds.narray_max, n);
    }
}

// A semi-structured mesh cannot have a dense cell on the border of the grid: first the
// plain density rule is tried, then the grid is extended and saved for reading again.
// Returns 1 when the grid was extended.
int32_t Check_Dense_Cells_At_Edge(Data_Set& ds, Window* main_window)
{
    SemiStructured& ss = ds.Semistructured;
    Update_Progress("Check_Model_Cell_Electrodes 1", 0.0f);
    ds.Check_Model_Cell_Electrodes();
    if (ss.edge_dense <= 0 || ss.use_dense_rect_mesh != 0) return 0;
    Message_Box(nullptr, "Mesh cells with 4 nodes at edge of mesh\nChaning to rectangular mesh", "Message", Box_Ok);
    ss.type_ss_mesh = 3;
    ds.Model_grid.dist_dense1f = 1.0f;
    ds.Model_grid.dist_dense2f = 1.0f;
    ds.Model_grid.dist_dense1i = 1;
    ds.Model_grid.dist_dense2i = 1;
    Update_Progress("Check_Model_Cell_Electrodes 2", 0.0f);
    ds.Check_Model_Cell_Electrodes();
    if (ss.edge_dense <= 0) return 0;
    Message_Box(main_window,
                "Model cell with 4 nodes at edge of grid for semi-structured mesh.\nThe program will save the data "
                "into a new file with an extended model grid\n",
                "File modification", Box_Ok);
    Update_Progress("Call_Increase_Grid", 0.0f);
    Call_Increase_Grid(ds, main_window);
    ds.flag_save_in_new_format = 1;
    return 1;
}

void Trace_Point(const Data_Set& ds, int32_t i)
{
    const Data_Point& p = ds.data_point[i];
    Trace_Line("%7d %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %12.5e %12.5e %10.4f\n", i + 1, p.xc1, p.yc1, p.xc2,
               p.yc2, p.xp1, p.yp1, p.xp2, p.yp2, p.gfac, p.gfac != 0 ? 1.0 / p.gfac : 0.0, p.gfac_rel_err);
}

// The geometric factors of a sample of the data points, for diagnosis.
void Trace_Geometric_Factors(const Data_Set& ds)
{
    if (trace_file.enabled == 0 || ds.mdata < 1) return;
    const int32_t m = ds.mdata;
    Trace_Line("\nData points: electrodes C1 C2 P1 P2, geometric factor, its inverse, relative error\n");
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < std::min(m, 20); ++i) rows.push_back(i);
    for (double f : {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75}) rows.push_back(static_cast<int32_t>(f * m));
    for (int32_t i = std::max(0, m - 20); i < m; ++i) rows.push_back(i);
    int32_t low = 0, high = 0;
    for (int32_t i = 1; i < m; ++i) {
        if (ds.data_point[i].gfac_rel_err < ds.data_point[low].gfac_rel_err) low = i;
        if (ds.data_point[i].gfac_rel_err > ds.data_point[high].gfac_rel_err) high = i;
    }
    rows.push_back(low);
    rows.push_back(high);
    for (int32_t i : rows)
        if (i >= 0 && i < m) Trace_Point(ds, i);
}

} // namespace

int32_t Read_Data_File_Menu(Data_Set& ds, int32_t& command_state, Window* main_window)
{
    command_state = 201;
    const int32_t read = Read_Data_File(ds, 0, main_window);
    if (read == Survey_Read_Cancelled || read == Survey_Read_Elsewhere) return 0;
    if (read != 0) return read;
    // A layout refused after the read (too many model cells) leaves data no inversion can take.
    return ds.Set_Model_Layers_And_Mesh();
}

int32_t Read_Data_File(Data_Set& ds, int32_t nbatch, Window* main_window)
{
    Release_Array(ds.file_buffer);
    ds.flag_save_in_new_format = 0;
    ds.nbatch = nbatch;
    ds.text_line_height = Text_Height(main_window) + 1;
    ds.text_ypos = 2 * ds.text_line_height;

    char text[Path_Capacity + 200];
    char file[Path_Capacity] = "*.dat";
    char title[Path_Capacity] = "Input data File";
    if (!Choose_Open_File(main_window, ds.open_file_name, file, title, ds.file_name_buffer, Filter_Data_Files))
        return Survey_Read_Cancelled;
    const File_Handle handle = Open_File_For_Reading(file);
    if (handle == No_File) {
        std::snprintf(text, sizeof text, "There is a problem in reading the following file\n%s",
                      file);
        Message_Box(nullptr, text, "File Error", Box_Ok);
        return 1;
    }
    Copy_Text(ds.namefile, sizeof ds.namefile, file);
    Copy_Text(ds.temp_data_file, sizeof ds.temp_data_file, file);
    Copy_Text(ds.data_file_name, sizeof ds.data_file_name, file);
    int64_t size = 0;
    File_Size_Of(handle, size);
    const int32_t loaded = Read_Whole_Data_File(ds, handle, size);
    Close_File(handle);
    ds.num_cut_all = 0;

    int32_t result = loaded;
    if (loaded != 0) {
        Read_Failed(ds);
    } else if ((result = Parse_Data_File(ds, main_window)) != 0) {
        // Repeats merged into a new file end the parse without data, but that is no failure.
        if (ds.flag_save_in_new_format == 1) {
            ds.mdata = 0;
            result = Survey_Read_Elsewhere;
        } else {
            Read_Failed(ds);
        }
    } else if ((result = Check_Derived_Data_Copy(ds)) != 0) {
        // A derived copy that could not be written, or not read back, is no use to the user.
        ds.flag_save_in_new_format = 0;
        Read_Failed(ds);
    } else {
        std::snprintf(text, sizeof text, "Reading of file %s completed\n", ds.namefile);
        Message_Box(nullptr, text, "File Read", Box_Ok);
        Set_Array_Electrode_Counts(ds);
        int32_t grid_extended = 0;
        if ((result = Adjust_Inversion_Settings_File(ds, main_window)) != 0) {
            // The box said why; a model that deep could not be read back after a run.
            ds.mdata = 0;
            ds.data_file_read = 0;
        } else if ((result = ds.Set_Model_Mesh_XYZ()) != 0) {
            Message_Box(nullptr, "Error in setting up model mesh\n", "File Error", Box_Ok);
            ds.mdata = 0;
            ds.data_file_read = 0;
        } else {
            const int32_t dense_rect = ds.Semistructured.use_dense_rect_mesh;
            grid_extended = Check_Dense_Cells_At_Edge(ds, main_window);
            ds.Semistructured.use_dense_rect_mesh = dense_rect;
            if (Derived_Data_Copy_Wanted(ds)) result = Save_Derived_Data_Copy(ds, grid_extended, main_window);
            if (ds.mdata > 0 && ds.Model_grid.nmodel_blocks > 0) Show_Data_Summary(ds, main_window);
            if (ds.mdata > 0) {
                // Sets the segment count; with one segment the user's own settings come back.
                ds.Reset_Segment_Parameters();
                if (ds.Model_grid.num_splice > 1) ds.Model_grid.Calculate_Segment_Limits();
            }
            Copy_Text(ds.System_config.input_folder, 501, Current_Folder().c_str());
        }
    }
    // A derived file that must be read instead leaves no data behind.
    if (ds.flag_save_in_new_format > 0) {
        ds.mdata = 0;
        ds.data_file_read = 0;
        if (result == 0 || result == Derived_Copy_To_Read) result = Survey_Read_Elsewhere;
    }
    ds.flag_save_in_new_format = 0;

    Update_Progress("Completed reading file", 1.0f);
    Trace_Geometric_Factors(ds);
    Release_Array(ds.file_buffer);
    ds.maxs = 0;
    ds.cpoint = 0;
    return result;
}

void Call_Increase_Grid(Data_Set& ds, Window* main_window)
{
    char text[Path_Capacity + 200];
    std::snprintf(text, sizeof text, "Increase grid A\nnamefile %sszFileName %s\next %s\n",
                  ds.namefile, "test.dat", "_ext.dat");
    Message_Box(main_window, text, "Files Grid A", Box_Ok);
    Model_Grid& g = ds.Model_grid;
    const int32_t n = std::max(1, static_cast<int32_t>(std::lround(g.dist_dense1f)) + 1);
    const int32_t nx = g.ngridx + 2 * n, ny = g.ngridy + 2 * n;
    // The grid-line arrays and the per-crossing arrays must hold the wider grid.
    if (g.ngridx < 2 || g.ngridy < 2 || nx > ds.Data_lim_sys.ngrid_max || ny > ds.Data_lim_sys.ngrid_max ||
        int64_t(nx) * ny > ds.Data_lim_sys.max_grid_xy) {
        Trace_Line("Call_Increase_Grid: no room for a %d x %d grid\n", nx, ny);
        return;
    }
    float* work_x = Allocate_Array<float>(static_cast<size_t>(nx));
    float* work_y = Allocate_Array<float>(static_cast<size_t>(ny));
    if (!work_x || !work_y) {
        Release_Array(work_x);
        Release_Array(work_y);
        return;
    }
    // In single precision, as the lines of the saved file are written.
    auto extend = [n](double* grid, int32_t lines, float* work) {
        const float first = static_cast<float>(grid[0]), last = static_cast<float>(grid[lines - 1]);
        const float dx = static_cast<float>(grid[1]) - first;
        const float dxl = last - static_cast<float>(grid[lines - 2]);
        int32_t k = 0;
        for (int32_t s = n; s >= 1; --s) work[k++] = first - static_cast<float>(s) * dx;
        for (int32_t i = 0; i < lines; ++i) work[k++] = static_cast<float>(grid[i]);
        for (int32_t s = 1; s <= n; ++s) work[k++] = last + static_cast<float>(s) * dxl;
        for (int32_t i = 0; i < k; ++i) grid[i] = work[i];
    };
    extend(g.xgrid, g.ngridx, work_x);
    extend(g.ygrid, g.ngridy, work_y);
    Release_Array(work_x);
    Release_Array(work_y);
    g.ngridx = nx;
    g.ngridy = ny;
    g.ngrid_nodes = nx * ny;
}
