// The summary sections of an inverse-model file read back; see inverse_model_files.h.
//
// Topography and sensitivities are read at the cursor, where the last iteration section
// left it; every other section is found by its caption anywhere in the text.
#include "results/inverse_model_files.h"

#include "data/strict_list_reader.h"
#include "data/survey_cursor.h"
#include "data/survey_text.h"

#include "core/file_names.h"
#include "core/inversion_parameters.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/file_io.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

void Read_Line_At(const Data_Set& ds, int64_t& cursor, char* line)
{
    read_next_line(ds.file_buffer, line, cursor, ds.maxs, ds.max_line_length);
}

float Number_At(const Data_Set& ds, int64_t& cursor)
{
    return static_cast<float>(read_next_float(ds.file_buffer, cursor, ds.maxs));
}

// A table of the summary is read strictly, one row a number of its own and then its values:
// a table with rows lost, repeated or cut is not read as values shifted to the wrong cells or
// iterations. Such a table is said to be damaged and not used; the model of the file, read
// before it, stays.
void Report_Lost_Table(Data_Set& ds, const char* table)
{
    char text[Path_Capacity + 400];
    std::snprintf(text, sizeof text, "The %s of the file %s\nis damaged at line %lld:\n%s.\nIt is not used.", table,
                  ds.namefile_inv, static_cast<long long>(Survey_Line_Number(ds, ds.text_fault.position)),
                  ds.text_fault.what);
    Message_Box(nullptr, text, "File format error", Box_Ok | Box_Icon_Exclamation);
    Survey_Text_Line(ds, "The %s is damaged and not used.", table);
    Reset_Strict_Fault(ds);
}

// The strict readers work at the shared cursor: a table found by its caption is read from
// there, and the shared cursor is put back afterwards.
struct Cursor_At {
    Data_Set& ds;
    int64_t kept;
    Cursor_At(Data_Set& d, int64_t at) : ds(d), kept(d.cpoint) { ds.cpoint = at; }
    ~Cursor_At() { ds.cpoint = kept; }
    Cursor_At(const Cursor_At&) = delete;
    Cursor_At& operator=(const Cursor_At&) = delete;
};

// The number of row `row` of a table.
bool Row_Number(Data_Set& ds, int32_t row, const char* what)
{
    const int64_t at = Strict_Next_Text(ds, ds.cpoint);
    double n = 0;
    if (!Strict_Number(ds, n, what)) return false;
    return n == row || Strict_Fault(ds, at, "%s %g where %d should be", what, n, row);
}

// A sensitivity of the table: a sum of sizes, so never below zero.
bool Sensitivity_Value(Data_Set& ds, float& value)
{
    const int64_t at = Strict_Next_Text(ds, ds.cpoint);
    if (!Strict_Float(ds, value, "sensitivity values")) return false;
    return value >= 0 || Strict_Fault(ds, at, "a sensitivity of %g", double(value));
}

} // namespace

void Data_Set::Read_Topography_Model_Parameters(Canvas*)
{
    Model_Grid& g = Model_grid;
    Reset_Strict_Fault(*this);
    float removal[5] = {};
    if (Strict_Caption(*this, "Topography removal parameters"))
        for (float& v : removal) Strict_Float(*this, v, "topography removal parameters");
    if (text_fault.found) {
        // The tables after it are found by their captions from the next line on.
        std::fill(g.topo_removal, g.topo_removal + 5, 0.0f);
        Report_Lost_Table(*this, "table of topography removal parameters");
        Skip_Line(*this);
        return;
    }
    for (int k = 1; k <= 4; ++k) g.topo_removal[k] = removal[k - 1];
    g.topo_removal[0] = removal[4];

    char line[1024];
    Peek_Line(*this, line);
    if (starts_near(line, 'D')) {
        Skip_Line(*this);
        Skip_Line(*this);
        g.tcal_damping = static_cast<float>(Next_Float(*this));
        Skip_Line(*this);
        for (int32_t b = 0; b < g.nmodel_blocks; ++b) {
            Model_Block& block = g.blocks_topo[b];
            for (int c = 0; c < 8; ++c) block.x[c] = static_cast<float>(Next_Float(*this));
            for (int c = 0; c < 8; ++c) block.y[c] = static_cast<float>(Next_Float(*this));
            for (int c = 0; c < 8; ++c) block.z[c] = static_cast<float>(Next_Float(*this));
        }
        g.tcal = 2;
        Survey_Text_Line(*this, "Damped distorted grid with damping factor %.2f used.", g.tcal_damping);
    }
    Peek_Line(*this, line);
    if (starts_near(line, 'F')) {
        Skip_Line(*this);
        Skip_Line(*this);
        const int32_t f = Next_Int(*this);
        const int64_t values = (int64_t(f) * (g.ngridx - 1) + 1) * (int64_t(f) * (g.ngridy - 1) + 1);
        // The factor sizes the grid read: one the array cannot hold is refused, not read.
        if (f < 1 || values > g.Topography.topo_fine_capacity) {
            char text[300];
            std::snprintf(text, sizeof text,
                          "Finer topography grid interpolation factor %d gives %lld values.\nMaximum allowed is %lld.",
                          f, static_cast<long long>(values), static_cast<long long>(g.Topography.topo_fine_capacity));
            Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
            g.finer_topo_factor = 0;
            return;
        }
        g.finer_topo_factor = f;
        Survey_Text_Line(*this, "Finer topography grid used with interpolation factor %d.", f);
        for (int64_t k = 0; k < values; ++k) g.Topography.topo_fine[k] = static_cast<float>(Next_Float(*this));
    }
}

void Read_Sensitivity_Values(Data_Set& ds, Canvas*)
{
    Sens_Reso& s = ds.Sens_reso;
    Reset_Strict_Fault(ds);
    char line[1024];
    int64_t start = ds.cpoint;
    Read_Line_At(ds, ds.cpoint, line);
    if (line[0] == '0') {
        start = ds.cpoint;
        Read_Line_At(ds, ds.cpoint, line);
    }
    // Back to the start of that line (past the blank bytes the line reader skips).
    ds.cpoint = start;
    if (!(line[0] == 'B' || (line[0] && line[1] == 'B'))) {
        // The table stands further on: what stood before it is damaged.
        const char* table = std::strstr(ds.file_buffer + ds.cpoint, "Blocks sensitivity values");
        if (table) {
            Strict_Fault(ds, Strict_Next_Text(ds, ds.cpoint), "\"%.30s\" where \"Blocks sensitivity values\" should be",
                         line);
            s.sens_reso_done = 0;
            Report_Lost_Table(ds, "sensitivity table");
        }
        return;
    }
    const int32_t n = ds.Model_grid.nmodel_blocks;
    if (!s.sens_reso() || !s.sens_reso_vol()) return;
    Update_Progress("Reading sensitivity values", 0.0f);
    for (int k = 0; k < 3; ++k) Skip_Line(ds);
    // The column caption is the last line skipped: look at it again.
    int64_t back = start;
    for (int k = 0; k < 3; ++k) Read_Line_At(ds, back, line);
    s.sens_vol_infor = (std::strstr(line, "Vol") || std::strstr(line, "vol")) ? 1 : 0;
    Survey_Text_Line(ds, s.sens_vol_infor ? "Blocks sensitivity per unit volume information present."
                                          : "Blocks sensitivity information present.");
    char text[100];
    for (int32_t j = 0; j < n; ++j) {
        if (j % 2048 == 0) {
            std::snprintf(text, sizeof text, "Reading sensitivity values %d/%d", j + 1, n);
            Update_Progress(text, float(j) / n);
        }
        Row_Number(ds, j + 1, "sensitivity table row");
        Sensitivity_Value(ds, s.sens_reso()[j]);
        if (s.sens_vol_infor) Sensitivity_Value(ds, s.sens_reso_vol()[j]);
    }
    auto lost = [&]() {
        std::fill(s.sens_reso(), s.sens_reso() + n, 0.0f);
        if (s.sens_vol_infor) std::fill(s.sens_reso_vol(), s.sens_reso_vol() + n, 0.0f);
        s.sens_reso_done = 0;
        s.sens_reso_average = 0;
        Report_Lost_Table(ds, "sensitivity table");
    };
    if (!Strict_Caption_Follows(ds, "Average Sensitivity")) return lost();
    if (n < 1 || s.sens_reso()[0] == 0) {
        s.sens_reso_done = 0;
        return;
    }
    s.sens_reso_done = 1;
    Read_Line_At(ds, ds.cpoint, line);
    const char* digits = line;
    while (*digits && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
    const size_t length = std::strlen(digits);
    float average = 0.0f; // the file's decimal point, whatever the locale
    if (length >= 2 && length <= 19) std::from_chars(digits, digits + length, average);
    s.sens_reso_average = average;
    if (s.sens_reso_average != 0) Survey_Text_Line(ds, "Average sensitivity value = %.4f", s.sens_reso_average);
    if (s.sens_vol_infor) {
        Model_Grid& g = ds.Model_grid;
        // Volumes are sizes: a value below zero or not a number is a damaged line.
        auto volume = [&](const char* caption, float& v) {
            if (!Strict_Caption(ds, caption)) return false;
            const int64_t at = Strict_Next_Text(ds, ds.cpoint);
            return Strict_Float(ds, v, "cell volumes") &&
                   (v >= 0 || Strict_Fault(ds, at, "a cell volume of %g", double(v)));
        };
        if (!volume("Minimum cell volume", g.vol_min) || !volume("Maximum cell volume", g.vol_max)) {
            g.vol_min = g.vol_max = 0;
            return lost();
        }
        Survey_Text_Line(ds, "Minimum and maximum cell volumes are %.3f and %.3f", g.vol_min, g.vol_max);
    }
    Read_Line_At(ds, ds.cpoint, line);
    s.sens_normalise = std::strstr(line, "not") ? 0 : 1;
    const char* said = s.sens_normalise ? "Sensitivity values normalised" : "Sensitivity values not normalised";
    Survey_Text_Line(ds, "%s", said);
    Update_Progress(said, 0.0f);
}

void Data_Set::Read_Resolution_Values_Free_Format(Canvas*)
{
    Sens_Reso& s = Sens_reso;
    // The writer heads a table with point-spread columns "Resolution and PSF values".
    const char* found = std::strstr(file_buffer, "Resolution values");
    if (!found) found = std::strstr(file_buffer, "Resolution and PSF values");
    if (!found) {
        s.spread_present = s.psf_present = s.reso_read = 0;
        return;
    }
    int64_t cursor = found - file_buffer;
    char line[1024];
    Read_Line_At(*this, cursor, line);
    Read_Line_At(*this, cursor, line);
    s.reso_vol_present = (std::strstr(line, "vol") || std::strstr(line, "Vol")) ? 1 : 0;
    Survey_Text_Line(*this, s.reso_vol_present ? "Resolution per unit volume values present" : "Resolution values present");
    s.psf_present = std::strstr(line, "PSF") ? 1 : 0;
    if (s.psf_present) Survey_Text_Line(*this, "PSF values present");
    s.reso_ip_read = (Data_ip.typeip > 0 && std::strstr(line, "I.P.")) ? 1 : 0;
    if (s.reso_ip_read) Survey_Text_Line(*this, "I.P. resolution values present");
    const int32_t n = Model_grid.nmodel_blocks;
    // The rows at the table's place, read strictly at the shared cursor.
    Reset_Strict_Fault(*this);
    const Cursor_At table(*this, cursor);
    auto next = [&]() {
        float v = 0;
        Strict_Float(*this, v, "resolution values");
        return v;
    };
    if (s.psf_present) {
        s.spread_present = std::strstr(line, "Spread") ? 1 : 0;
        if (s.spread_present) Survey_Text_Line(*this, "Spread function values present");
        s.model_error_present = std::strstr(line, "Resis. Dev") ? 1 : 0;
        if (s.model_error_present) Survey_Text_Line(*this, "Resistivity model error values present");
        double psf_sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            Row_Number(*this, i + 1, "resolution table row");
            s.reso_values()[i] = next();
            s.reso_vol()[i] = s.reso_vol_present ? next() : s.reso_values()[i];
            s.psf_values()[i] = next();
            psf_sum += s.psf_values()[i];
            s.spread_values()[i] = s.spread_present ? next() : static_cast<float>(s.psf_values()[i] * spxx);
            if (s.reso_ip_read) {
                s.reso_ip_values()[i] = next();
                s.reso_ip_vol()[i] = s.reso_vol_present ? next() : s.reso_ip_values()[i];
                s.psf_ip_values()[i] = next();
                s.spread_ip_values()[i] = s.spread_present ? next() : static_cast<float>(s.psf_ip_values()[i] * spxx);
            }
            if (s.model_error_present) {
                s.model_std_dev()[i] = next();
                next();
                s.model_dev()[i] = next();
            }
        }
        Survey_Text_Line(*this, "Average model psf value is %.1f", n > 0 ? psf_sum / n * spxx : 0.0);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            Row_Number(*this, i + 1, "resolution table row");
            s.reso_values()[i] = next();
            s.reso_vol()[i] = s.reso_vol_present ? next() : s.reso_values()[i];
            if (s.reso_ip_read) {
                s.reso_ip_values()[i] = next();
                s.reso_ip_vol()[i] = s.reso_vol_present ? next() : s.reso_ip_values()[i];
            }
        }
    }
    if (!Strict_Caption_Follows(*this, "Average Resolution")) {
        s.spread_present = s.psf_present = s.reso_read = s.reso_ip_read = s.model_error_present = 0;
        Report_Lost_Table(*this, "resolution table");
        return;
    }
    cursor = cpoint;
    for (int32_t i = 0; i < n; ++i) {
        s.reso_norm()[i] = n * s.reso_values()[i];
        s.reso_vol_norm()[i] = n * s.reso_vol()[i];
        if (s.reso_ip_read) {
            s.reso_ip_norm()[i] = n * s.reso_ip_values()[i];
            s.reso_ip_vol_norm()[i] = n * s.reso_ip_vol()[i];
        }
    }
    s.reso_read = 1;
    const float average = Number_At(*this, cursor);
    Survey_Text_Line(*this, "Average model resolution value is %.4f", average);
    Read_Line_At(*this, cursor, line);
    const float smallest = Number_At(*this, cursor);
    Trace_Line("Average model resolution value is %.4f  Minimum block normalized volume %.4f\n", average, smallest);
}

void Data_Set::Read_Damping_Factors_Inv_File()
{
    if (nitcount > 40) {
        char text[100];
        std::snprintf(text, sizeof text, "Error in number of iterations %d", nitcount);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        nitcount = 40;
    }
    double* read = LCurve.damp_fac_read;
    std::fill(read, read + 40, 0.0);
    const char key[] = ", Damping factor";
    const char* found = std::strstr(file_buffer, key);
    if (!found) {
        Trace_Line("Cannot find Damping factor\n");
        return;
    }
    // The number follows the key; taken from the end of the key, so a wide number keeps
    // its first digit.
    for (int32_t j = 0; j < nitcount && found; ++j) {
        int64_t cursor = (found - file_buffer) + int64_t(sizeof key) - 1;
        read[j] = read_next_float(file_buffer, cursor, maxs);
        Trace_Line("Damping factor found %.5f\n", read[j]);
        found = std::strstr(file_buffer + cursor, key);
    }
}

int32_t Data_Set::Check_Resolution_Matrix_File()
{
    Update_Progress("Check resolution matrix", 0.0f);
    Sens_Reso& s = Sens_reso;
    s.reso_matrix_file_present = 0;
    change_extension_copy(s.reso_matrix_file, namefile_inv, "_reso.bin", sizeof s.reso_matrix_file);
    FILE* file = std::fopen(s.reso_matrix_file, "rb");
    if (!file) return 0;
    int32_t header[4] = {};
    const bool whole = std::fread(header, sizeof header, 1, file) == 1;
    char text[300] = {};
    const int32_t product = Model_grid.nmodel_blocks * ntime;
    if (!whole)
        std::snprintf(text, sizeof text, "Resolution matrix file %s is too short.", s.reso_matrix_file);
    else if (header[0] != Model_grid.nmodel_blocks)
        std::snprintf(text, sizeof text,
                      "Number of model cells in inversion file is %d.\nNumber in resolution matrix file is %d.\nThey "
                      "must both be the same!",
                      Model_grid.nmodel_blocks, header[0]);
    else if (header[2] != ntime)
        std::snprintf(text, sizeof text,
                      "Number of time series in inversion file is %d.\nNumber in resolution matrix file is %d.\nThey "
                      "must both be the same!",
                      ntime, header[2]);
    else if (header[3] != 4)
        std::snprintf(text, sizeof text,
                      "Number of bytes in resolution matrix should be 4.\nNumber saved in resolution matrix file is "
                      "%d.\nThey must both be the same!",
                      header[3]);
    else if (header[1] != product)
        std::snprintf(text, sizeof text,
                      "Total number of model cells is  %d.\nNumber saved in resolution matrix file is %d.\nThey must "
                      "both be the same!",
                      product, header[1]);
    std::fclose(file);
    Model_grid.cells_times_series = product;
    if (text[0]) {
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return 0;
    }
    s.reso_matrix_file_present = 1;
    Message_Box(nullptr, "Resolution matrix file present. 1\n", "Message", Box_Ok | Box_Icon_Exclamation);
    return 1;
}

void Adjust_LCurve_Type(Data_Set& ds)
{
    ds.LCurve.type_curve = (ds.LS_method.sequential_ip == 1 && ds.Data_ip.typeip > 0) ? 1 : 0;
}

void Check_Inversion_Settings_Inv_File(Data_Set& ds, Canvas* canvas)
{
    LS_Method& ls = ds.LS_method;
    const char* text = ds.file_buffer;
    const int64_t n = ds.maxs;
    const int length = ds.max_line_length;
    int y = ds.text_ypos;
    const int h = ds.text_line_height;
    // A value of the block that is not a number would make its key reader take the next
    // number of the file: the block is said to be damaged and the settings stay as they were.
    int64_t at = 0;
    char seen[80];
    if (const char* key = Key_Reader_Value_Not_A_Number(text, n, at, seen, sizeof seen)) {
        Strict_Fault(ds, at, "\"%s\" where the value of \"%s\" should be", seen, key);
        Report_Lost_Table(ds, "block of inversion parameters used");
        Adjust_LCurve_Type(ds);
        return;
    }
    ls.al_inc = 0;
    Check_Damping_Increase_Depth(ls, 0, text, n, length, y, h, canvas);
    if (ls.al_inc == 0) ls.al_inc = 1.05f;
    Check_Use_Reference_Model(ls, 0, text, n, length, y, h, canvas);
    Check_Reference_Model_Damping(ls, 0, text, n, length, y, h, canvas);
    Check_Same_Reference_Damping(ls, 0, text, n, length, y, h, canvas);
    Check_Zero_Reference_IP(ls, 0, text, n, length, y, h, canvas);
    if (ls.set_reference_ip_to_zero == 1) ls.ip_refmodel = 0;
    Check_Robust_Data_Constrain(ls, 0, text, n, length, y, h, canvas);
    Check_Robust_Model_Constrain(ls, 0, text, n, length, y, h, canvas);
    ds.Check_Use_Sequential_IP_Inversion(text, n, length);
    Check_User_Defined_Reference_IP_Value(ds, text, n, length);
    // The settings the user read back from the file are the user's.
    for (const void* field : {static_cast<const void*>(&ls.al_inc), static_cast<const void*>(&ls.use_reference_model),
                              static_cast<const void*>(&ls.wsdamp), static_cast<const void*>(&ds.ip_user_set)})
        ds.User_Set(field);
    Trace_Line("ipaverage %.5f\n", ds.ipaverage);
    Adjust_LCurve_Type(ds);
}

namespace {

const char Lcurve_Caption[] = "Iter  App Res misfit   Model Res rough  Damping factor  Objective func";

// The rows of the L-curve table whose caption line starts at `caption`, read strictly into
// the per-iteration arrays; `row` receives each row's iteration after it was read. A fault
// is left noted.
void Read_Lcurve_Rows(Data_Set& ds, int64_t caption, const std::function<void(int32_t)>& row)
{
    int64_t cursor = caption;
    char line[2048];
    read_next_line(ds.file_buffer, line, cursor, ds.maxs, sizeof line);
    const bool ip = ds.Data_ip.typeip > 0;
    const Cursor_At table(ds, cursor);
    auto next = [&]() {
        float v = 0;
        Strict_Float(ds, v, "L-curve values");
        return v;
    };
    const int32_t last = std::min(ds.nitcount, 50);
    for (int32_t i = 1; i <= last && !ds.text_fault.found; ++i) {
        Row_Number(ds, i, "L-curve table row");
        ds.data_misfit_iter[i] = next();
        ds.model_rough_iter[i] = next();
        ds.damp_fac_iter[i] = next();
        ds.objective_iter[i] = next();
        ds.data_misfit_norm_iter[i] = next();
        ds.model_rough_norm_iter[i] = next();
        if (ip) {
            ds.data_misfit_ip_iter[i] = next();
            ds.model_rough_ip_iter[i] = next();
            ds.damp_fac_ip_iter[i] = next();
            ds.objective_ip_iter[i] = next();
            ds.data_misfit_norm_ip_iter[i] = next();
            ds.model_rough_norm_ip_iter[i] = next();
        }
        if (!ds.text_fault.found) row(i);
    }
}

} // namespace

Closing_Summary Closing_Summary_State(Data_Set& ds)
{
    Reset_Strict_Fault(ds);
    const int64_t next = Strict_Next_Text(ds, ds.cpoint);
    if (next >= ds.maxs) return Closing_Summary::Absent;
    const char* found = std::strstr(ds.file_buffer + next, Lcurve_Caption);
    if (found) Read_Lcurve_Rows(ds, found - ds.file_buffer, [](int32_t) {});
    else Strict_Fault(ds, ds.maxs, "the file ends before the L-curve table of its summary");
    // A table damaged inside the file is the L-curve reader's to report; one the file ends
    // in is a summary cut short.
    if (ds.text_fault.found && Strict_Next_Text(ds, ds.text_fault.position) >= ds.maxs) return Closing_Summary::Cut;
    Reset_Strict_Fault(ds);
    return Closing_Summary::Present;
}

int32_t Read_Lcurve_Values(Data_Set& ds, const char* text, int64_t length, Window*)
{
    LCurve_Settings& lc = ds.LCurve;
    lc.lcurve_table_read = 0;
    // No table, no points: none of an earlier file, nor the count the settings start with.
    lc.npts = 0;
    lc.ip_lcurve = ds.Data_ip.typeip;
    // The rows are read strictly at the table's place, so the text must be the file's.
    if (text != ds.file_buffer || length != ds.maxs) return 0;
    const char* found = std::strstr(text, Lcurve_Caption);
    if (!found) return 0;
    lc.lcurve_table_read = 1;
    const LS_Method& ls = ds.LS_method;
    lc.norm = (ls.dataconstr == 1 || ls.modelconstr == 1) ? 1 : 0;
    const bool ip = ds.Data_ip.typeip > 0;
    Reset_Strict_Fault(ds);
    int32_t points = 0;
    Read_Lcurve_Rows(ds, found - text, [&](int32_t i) {
        // The first iteration of an L1 run uses the L2 norm: it is no point of this curve.
        if ((i == 1 && lc.norm == 1) || points >= 128) return;
        lc.points[0][points] = ds.data_misfit_norm_iter[i];
        lc.points[1][points] = ds.model_rough_norm_iter[i];
        lc.points[2][points] = ds.damp_fac_iter[i];
        if (ip) {
            lc.points[3][points] = ds.data_misfit_norm_ip_iter[i];
            lc.points[4][points] = ds.model_rough_norm_ip_iter[i];
            lc.points[5][points] = ds.damp_fac_ip_iter[i];
        }
        ++points;
    });
    if (ds.text_fault.found) {
        lc.lcurve_table_read = 0;
        Report_Lost_Table(ds, "L-curve table");
        return 0;
    }
    lc.npts = points;
    Trace_Line("Number of Lcurve pts %d norm %d\n", lc.npts, lc.norm);
    return 1;
}
