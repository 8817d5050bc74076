// The model part of an inverse-model file (layers, block corners, starting misfit, every
// iteration section) and the two model caches; see inverse_model_files.h.
//
// The models and calculated data of all iterations are gathered in four arrays sized once
// from the header's counts, then written to the caches in one go. A layer that does not fit,
// a model larger than the program holds or a cache written short fails the whole model:
// reading on would take the next numbers for the wrong cells.
//
// The model part is read strictly (data/strict_list_reader.h): a file cut short, with a line
// lost or repeated, or with sections out of order is refused at the line where it meets a
// caption where a number belongs (or the reverse).
#include "results/inverse_model_files.h"
#include "results/inverse_model_file.h"

#include "data/strict_list_reader.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "core/file_names.h"
#include "core/progress.h"
#include "core/text_scanners.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float Smallest_Cached = 1e-7f;

void Box(const char* caption, unsigned icon, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Box(const char* caption, unsigned icon, const char* format, ...)
{
    char text[Path_Capacity + 300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Message_Box(nullptr, text, caption, Box_Ok | icon);
}

void Progress(const char* format, int a, int b = 0, int c = 0, float fraction = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    Update_Progress(text, fraction);
}

// "Iteration ..." report line, written into the window and shown as progress.
void Report_Iteration(Data_Set& ds, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report_Iteration(Data_Set& ds, const char* format, ...)
{
    char text[300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Survey_Text_Line(ds, "%s", text);
    Update_Progress(text, 0.0f);
}

// The line of the unweighted direction misfit that follows the direction figures (files
// written before it was added have none): consumed when it is there.
bool Read_Unweighted_Direction_Line(Data_Set& ds)
{
    const char* caption = "Unweighted direction misfit";
    return !Strict_Line_Is(ds, caption) || Strict_Caption(ds, caption);
}

// The misfit line of a section; `kept` is the value kept (the second of three with the
// direction component, which is a fraction). False when the line is not there.
bool Read_Misfit_Line(Data_Set& ds, float& kept)
{
    if (ds.LS_method.vector_use_direction_component == 1) {
        float total = 0, amplitude = 0, direction = 0;
        if (!Strict_Float(ds, total, "misfit line") || !Strict_Float(ds, amplitude, "misfit line") ||
            !Strict_Float(ds, direction, "misfit line"))
            return false;
        kept = amplitude * 100;
        return Read_Unweighted_Direction_Line(ds);
    }
    return Strict_Float(ds, kept, "misfit line");
}

// A misfit of a time series' block or of all series (percent): a run writes none below zero,
// and none beyond the largest value a survey holds (its residuals are bounded by the data's
// own range). Such a number is refused at its line.
bool Read_Series_Misfit(Data_Set& ds, float& kept, const char* what)
{
    const int64_t at = Strict_Next_Text(ds, ds.cpoint);
    if (!Strict_Float(ds, kept, what)) return false;
    if (kept < 0 || kept > Largest_Resistivity_Value)
        return Strict_Fault(ds, at, "a %s of %g, where a run writes one from 0 to %g", what, double(kept),
                            Largest_Resistivity_Value);
    return true;
}

// Passes over a caption and `count` numbers (the vector ratios of a section).
bool Skip_Values(Data_Set& ds, const char* caption, int64_t count)
{
    if (!Strict_Caption(ds, caption)) return false;
    double v = 0;
    for (int64_t j = 0; j < count; ++j)
        if (!Strict_Number(ds, v, caption)) return false;
    return true;
}

// Misfit of a datum: ln(observed / calculated) when both are positive, else half the
// difference over the sum (0 when the sum is 0, which would be no number).
float Data_Misfit(float observed, float calculated)
{
    if (observed > 0 && calculated > 0) return std::log(observed / calculated);
    const float sum = calculated + observed;
    return sum != 0 ? (observed - calculated) * 0.5f / sum : 0.0f;
}

// A block is a cell of the model grid, or cells of it merged, between two layer depths: a
// corner beyond the grid lines (where the survey reader takes no electrode) or the layers
// (read before, going down) belongs to no model an inversion made. The margin covers the
// decimals the writer keeps.
bool Corner_In_Model(const Data_Set& ds, const Model_Block& block, int c)
{
    const Model_Grid& g = ds.Model_grid;
    const double margin = 1e-3 + 0.01 / ds.spxx;
    auto within = [margin](double v, double low, double high) {
        return std::isfinite(v) && v >= low - margin && v <= high + margin;
    };
    return within(block.x[c], g.xgrid[0], g.xgrid[g.ngridx - 1]) && within(block.y[c], g.ygrid[0], g.ygrid[g.ngridy - 1]) &&
           within(block.z[c], g.zdepth[0], g.zdepth[g.nlayers]);
}

// The blocks a run writes are boxes in the writer's corner order: the west corners (0, 1, 4,
// 5) on one x grid line and the east ones (2, 3, 6, 7) on a later one, the south corners (0,
// 3, 4, 7) and the north ones (1, 2, 5, 6) on two y grid lines, the top corners (0 to 3) at
// the layer's top and the bottom ones at its bottom. Each face stands where at least three
// of its corners agree, so that a corner changed alone is the one named. The first corner off
// its block's box, or -1.
int Corner_Off_Block_Box(const Data_Set& ds, const Model_Block& block, int32_t layer)
{
    const Model_Grid& g = ds.Model_grid;
    const double margin = 1e-3 + 0.01 / ds.spxx;
    auto same = [margin](double a, double b) { return std::fabs(a - b) <= margin; };
    auto on_line = [&](double v, const double* lines, int32_t n) {
        const double* at = std::lower_bound(lines, lines + n, v - margin);
        return at != lines + n && same(*at, v);
    };
    static constexpr int Faces[6][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {0, 3, 4, 7}, {1, 2, 5, 6}, {0, 1, 2, 3}, {4, 5, 6, 7}};
    const float* axis[3] = {block.x, block.y, block.z};
    double face[6];
    for (int f = 0; f < 6; ++f) {
        const float* v = axis[f / 2];
        face[f] = v[Faces[f][0]];
        for (int k : Faces[f]) {
            int agreeing = 0;
            for (int m : Faces[f]) agreeing += same(v[k], v[m]);
            if (agreeing >= 3) face[f] = v[k];
        }
    }
    const bool placed[6] = {on_line(face[0], g.xgrid, g.ngridx),
                            on_line(face[1], g.xgrid, g.ngridx) && face[1] > face[0],
                            on_line(face[2], g.ygrid, g.ngridy),
                            on_line(face[3], g.ygrid, g.ngridy) && face[3] > face[2],
                            same(face[4], g.zdepth[layer - 1]),
                            same(face[5], g.zdepth[layer])};
    for (int f = 0; f < 6; ++f) {
        if (!placed[f]) return Faces[f][0];
        for (int k : Faces[f])
            if (!same(axis[f / 2][k], face[f])) return k;
    }
    return -1;
}

// Layers and block corners; 0, or 1 after a box when the model cannot be held or a fault
// was noted.
int32_t Read_Layers_And_Blocks(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    const int32_t layer_limit = std::min(ds.Data_lim_sys.max_layers > 0 ? ds.Data_lim_sys.max_layers : g.layer_capacity,
                                         g.layer_capacity - 1);
    double layers = 0;
    if (!Strict_Number(ds, layers, "number of layers")) return 1;
    if (layers != std::floor(layers) || layers < 1 || layers > layer_limit) {
        Box("Message", Box_Icon_Information, "Model has %.0f layers.\nMaximum allowed is %d.", layers, layer_limit);
        return 1;
    }
    g.nlayers = static_cast<int32_t>(layers);
    for (int32_t k = 0; k <= g.nlayers; ++k) {
        double depth = 0;
        const int64_t at = Strict_Next_Text(ds, ds.cpoint);
        if (!Strict_Number(ds, depth, "layer depths")) return 1;
        g.zdepth[k] = static_cast<float>(depth / ds.spxx);
        // The layers start at the surface and go down, as the survey reader takes layer depths.
        if (k == 0 ? !(g.zdepth[0] >= 0) : !(g.zdepth[k] > g.zdepth[k - 1])) {
            Strict_Fault(ds, at, "a layer depth of %g where the layers go down from the surface", depth);
            return 1;
        }
    }
    if (!Strict_Caption(ds, "Coordinates of blocks")) return 1;

    g.nmodel_blocks = 0;
    const int32_t cells_x = g.ngridx - 1, cells_y = g.ngridy - 1;
    const int32_t block_limit = std::min<int64_t>(ds.Data_lim_sys.nmodel_max, g.block_capacity - 1);
    int64_t b = 0;
    for (int32_t layer = 1; layer <= g.nlayers; ++layer) {
        Progress("Reading model layer %d blocks coordinates", layer, 0, 0, float(layer - 1) / g.nlayers);
        if (!Strict_Caption(ds, "Layer", layer)) return 1;
        double x_count = 0, y_count = 0;
        if (!Strict_Number(ds, x_count, "block counts") || !Strict_Number(ds, y_count, "block counts")) return 1;
        // A layer's blocks are cells of the grid or merge them: more cannot be right.
        if (x_count != std::floor(x_count) || y_count != std::floor(y_count) || x_count < 1 || y_count < 1 ||
            x_count > cells_x || y_count > cells_y) {
            Box("Message", Box_Icon_Information, "Layer %d has %.0f x %.0f model blocks.\nMaximum allowed is %d x %d.",
                layer, x_count, y_count, cells_x, cells_y);
            return 1;
        }
        const int32_t nx = static_cast<int32_t>(x_count), ny = static_cast<int32_t>(y_count);
        g.nblockx_layer[layer - 1] = nx;
        g.nblocky_layer[layer - 1] = ny;
        g.nmodel_blocks += nx * ny;
        if (g.nmodel_blocks > block_limit) {
            Box("Message", Box_Icon_Information, "Model has at least %d model blocks.\nMaximum allowed is %d.",
                g.nmodel_blocks, block_limit);
            return 1;
        }
        for (int32_t k = 0; k < nx * ny; ++k, ++b) {
            if (k % 512 == 0) Progress("Reading model layer %d blocks coordinates %d/%d", layer, k + 1, nx * ny);
            if (!Strict_Caption(ds, "Block")) return 1;
            Model_Block& block = g.blocks[b];
            double as_read[8][3];
            int64_t corner_at[8];
            for (int c = 0; c < 8; ++c) {
                double& x = as_read[c][0];
                double& y = as_read[c][1];
                double& z = as_read[c][2];
                const int64_t corner = corner_at[c] = Strict_Next_Text(ds, ds.cpoint);
                if (!Strict_Number(ds, x, "block corners") || !Strict_Number(ds, y, "block corners") ||
                    !Strict_Number(ds, z, "block corners"))
                    return 1;
                block.x[c] = static_cast<float>(Normalise_X_Position(ds, x));
                block.y[c] = static_cast<float>(Normalise_Y_Position(ds, y));
                block.z[c] = static_cast<float>(Normalise_Z_Distance(ds, z));
                if (!Corner_In_Model(ds, block, c)) {
                    Strict_Fault(ds, corner, "a block corner (%g, %g, %g) outside the model grid and its layers", x, y,
                                 z);
                    return 1;
                }
            }
            if (const int c = Corner_Off_Block_Box(ds, block, layer); c >= 0) {
                Strict_Fault(ds, corner_at[c],
                             "a block corner (%g, %g, %g) off its block, whose corners stand on two x and two y "
                             "grid lines at the top and the bottom of layer %d",
                             as_read[c][0], as_read[c][1], as_read[c][2], layer);
                return 1;
            }
        }
        g.nblockx = g.nblockx_layer[0];
        g.nblocky = g.nblocky_layer[0];
        g.nblockz = g.nlayers;
    }
    return 0;
}

// The four work arrays of the iteration sections.
// The run's own misfits of all series that a time-lapse file's summary lists by iteration,
// index the iteration (-1 where none is listed). Files of earlier layouts list none there, and
// a file published while its run went on has no summary yet. A line naming no iteration the
// file can hold, or a figure no run writes, is passed over.
std::vector<float> Listed_All_Series_Misfits(const Data_Set& ds)
{
    std::vector<float> listed(size_t(std::max(ds.maxiter, 0)) + 1, -1.0f);
    const size_t length = std::strlen(All_Series_Misfit_Caption);
    for (const char* found = std::strstr(ds.file_buffer, All_Series_Misfit_Caption); found;
         found = std::strstr(found + length, All_Series_Misfit_Caption)) {
        int64_t cursor = (found - ds.file_buffer) + int64_t(length);
        const int n = read_next_int(ds.file_buffer, cursor, ds.maxs);
        const double misfit = read_next_float(ds.file_buffer, cursor, ds.maxs);
        if (n >= 1 && size_t(n) < listed.size() && misfit >= 0 && misfit <= Largest_Resistivity_Value)
            listed[size_t(n)] = float(misfit);
    }
    return listed;
}

struct Section_Arrays {
    float* models = nullptr;
    float* ip_models = nullptr;
    float* calculated = nullptr;
    float* calculated_ip = nullptr;
    int64_t model_capacity = 0, data_capacity = 0;
    int64_t model_index = 0, ip_model_index = 0, data_index = 0, ip_data_index = 0;
    // A time-lapse run's own misfit of all series by iteration as the file's summary lists it
    // (below zero: not listed).
    std::vector<float> listed_all_series;
    ~Section_Arrays()
    {
        Release_Array(models);
        Release_Array(ip_models);
        Release_Array(calculated);
        Release_Array(calculated_ip);
    }
};

// The caption of the calculated values: resistances or apparent resistivities, as the run
// that wrote the file held its data.
const char* Calculated_Caption(const Data_Set& ds)
{
    return Strict_Line_Is(ds, "CALCULATED RESISTANCE") ? "CALCULATED RESISTANCE" : "CALCULATED APPARENT RESISTIVITY";
}

// The setting of the file's own parameter block that keeps calculated apparent resistivities
// of zero or below: "Automatically remove negative calculated apparent resistivity ..." at 0.
// Absent, the run had the default (remove them).
bool Keeps_Negative_Calculated(const Data_Set& ds)
{
    const char* key = std::strstr(ds.file_buffer, "Automatically remove negative calculated apparent resistivity");
    if (!key) return false;
    const char* value = std::strchr(key, '\n');
    if (!value) return false;
    while (*value == '\n' || *value == '\r' || *value == ' ' || *value == '\t') ++value;
    return *value == '0';
}

// Whether a run could have written calculated values of zero or below for these data: for
// resistances, for apparent resistivities of which some are zero or below (the run then
// inverts them directly), or when the run kept such values.
bool Calculated_May_Be_Negative(const Data_Set& ds)
{
    if (Strict_Line_Is(ds, "CALCULATED RESISTANCE") || Keeps_Negative_Calculated(ds)) return true;
    for (int64_t j = 0; j < int64_t(ds.mdata) * std::max(ds.ntime, 1); ++j)
        if (!(ds.data_point[j].value > 0)) return true;
    return false;
}

// The calculated values of data points [first, first + count): into the cache array and the
// points, with each point's misfit. A value beyond the largest resistivity a survey holds, or
// of zero or below where no run writes one, is refused at its line.
bool Read_Calculated_Values(Data_Set& ds, Section_Arrays& a, int64_t first, int32_t count, bool negative_allowed)
{
    for (int32_t j = 0; j < count; ++j) {
        float v = 0;
        const int64_t at = Strict_Next_Text(ds, ds.cpoint);
        if (!Strict_Float(ds, v, "calculated values")) return false;
        if (std::fabs(v) > Largest_Resistivity_Value || (!negative_allowed && v <= 0))
            return Strict_Fault(ds, at, "a calculated value of %g for data point %lld", v,
                                static_cast<long long>(first + j + 1));
        a.calculated[a.data_index++] = v;
        Data_Point& d = ds.data_point[first + j];
        d.calc_value = v;
        d.misfit = Data_Misfit(d.value, v);
    }
    return true;
}

// One iteration section of a single survey: 0, or 1 when a layer did not fit or a fault
// was noted.
int32_t Read_Single_Section(Data_Set& ds, Section_Arrays& a)
{
    const bool ip = ds.Data_ip.typeip > 0;
    if (ds.Read_Model_Blocks_Values(0, a.model_index, a.models, a.model_capacity)) return 1;
    if (ip) {
        if (!Strict_Caption(ds, "IP MODEL")) return 1;
        if (ds.Read_Model_Blocks_Values(1, a.ip_model_index, a.ip_models, a.model_capacity)) return 1;
    }
    const bool negative_allowed = Calculated_May_Be_Negative(ds);
    if (!Strict_Caption(ds, Calculated_Caption(ds))) return 1;
    Progress("Iteration %d read resistivity data points", ds.nitcount);
    if (!Read_Calculated_Values(ds, a, 0, ds.mdata, negative_allowed)) return 1;
    if (ds.array2 == 16 && !Skip_Values(ds, "CALCULATED APPARENT RESISTIVITY RATIO", ds.mdata)) return 1;
    if (!Read_Misfit_Line(ds, ds.rmsl[ds.nitcount])) return 1;
    ds.rmslog_res = ds.rmsl[ds.nitcount];
    const bool abs_error = ds.data_error_type != 0;
    if (ip) {
        if (!Strict_Caption(ds, "CALCULATED APPARENT IP")) return 1;
        Read_Calculated_IP_Values(ds, a.ip_data_index, a.calculated_ip);
        if (ds.text_fault.found) return 1;
        if (ds.array2 == 16 &&
            !Skip_Values(ds, "CALCULATED APPARENT IP RATIO", std::clamp(ds.num_valid_ip, 0, ds.mdata)))
            return 1;
        if (!Read_Misfit_Line(ds, ds.rmsip[ds.nitcount])) return 1;
        ds.rmslogip = ds.rmsip[ds.nitcount];
        Report_Iteration(ds,
                         abs_error ? "Iteration %d - Resistivity Abs. error %.2f, IP Abs. error %.2f    "
                                   : "Iteration %d- Resistivity RMS error %.2f, IP RMS error %.2f    ",
                         ds.nitcount, ds.rmsl[ds.nitcount], ds.rmsip[ds.nitcount]);
    } else {
        Report_Iteration(ds, abs_error ? "Iteration %d-Abs. error %.2f    " : "Iteration %d-RMS error %.2f    ",
                         ds.nitcount, ds.rmsl[ds.nitcount]);
    }
    return 0;
}

// One iteration section of a time series: 0, or 1 when a layer did not fit or a fault was
// noted.
int32_t Read_Time_Section(Data_Set& ds, Section_Arrays& a)
{
    const bool ip = ds.Data_ip.typeip > 0;
    const bool abs_error = ds.data_error_type != 0;
    Progress("Iteration %d read time model", ds.nitcount);
    for (int32_t t = 0; t < ds.ntime; ++t) {
        if (!Strict_Caption(ds, "MODEL TIME", t + 1)) return 1;
        if (ds.Read_Model_Blocks_Values(0, a.model_index, a.models, a.model_capacity)) return 1;
        if (ip) {
            if (!Strict_Caption(ds, "IP MODEL")) return 1;
            if (ds.Read_Model_Blocks_Values(1, a.ip_model_index, a.ip_models, a.model_capacity)) return 1;
        }
    }
    double squares = 0;
    for (int32_t t = 0; t < ds.ntime; ++t) {
        Progress("Iteration %d read time series data %d", ds.nitcount, t + 1);
        const bool negative_allowed = Calculated_May_Be_Negative(ds);
        if (!Strict_Caption(ds, Calculated_Caption(ds)) || !Strict_Caption(ds, "TIME DATA SERIES", t + 1)) return 1;
        // Every series lists all the data points once the header was read.
        if (!Read_Calculated_Values(ds, a, int64_t(t) * ds.mdata, ds.mdata, negative_allowed)) return 1;
        const int32_t slot = ds.nitcount + t * ds.maxiter;
        if (!Read_Series_Misfit(ds, ds.rmsl[slot], "misfit line")) return 1;
        ds.rms_series_iter[slot] = ds.rmsl[slot];
        squares += double(ds.rmsl[slot]) * ds.rmsl[slot];
        Report_Iteration(ds, abs_error ? "Iteration %d Series %d-Abs. error %.2f    " : "Iteration %d Series %d-RMS error %.2f    ",
                         ds.nitcount, t + 1, ds.rmsl[slot]);
        if (t == ds.ntime - 1) {
            // The run's own figure of all series where the file carries it. Older files do
            // not: their series' figures are pooled, each series counting its mdata data,
            // which is the run's figure under the L2 data norm with no value missing.
            float all = float(std::sqrt(squares / ds.ntime));
            if (Strict_Line_Is(ds, Inline_All_Series_Misfit_Caption) &&
                (!Strict_Caption(ds, Inline_All_Series_Misfit_Caption) ||
                 !Read_Series_Misfit(ds, all, "misfit of all series")))
                return 1;
            if (size_t(ds.nitcount) < a.listed_all_series.size() && a.listed_all_series[size_t(ds.nitcount)] >= 0)
                all = a.listed_all_series[size_t(ds.nitcount)];
            if (ds.nitcount < Data_Set::Iteration_History_Size) ds.rms_all_series_iter[ds.nitcount] = all;
            Report_Iteration(ds,
                             abs_error ? "Iteration %d all series-Abs. error %.2f    "
                                       : "Iteration %d all series-RMS error %.2f    ",
                             ds.nitcount, all);
        }
        if (ip) {
            if (!Strict_Caption(ds, "CALCULATED APPARENT IP")) return 1;
            Read_Calculated_IP_Values(ds, a.ip_data_index, a.calculated_ip);
            if (!Strict_Float(ds, ds.rmsip[slot], "IP misfit line")) return 1;
            char text[200];
            std::snprintf(text, sizeof text, abs_error ? "Iteration %d-IP Abs. error %.2f    " : "Iteration %d-IP RMS error %.2f    ",
                          ds.nitcount, ds.rmsip[slot]);
            if (ds.ntime < 5 || t == ds.ntime - 1) Survey_Text_Line(ds, "%s", text);
            Update_Progress(text, 0.0f);
        }
    }
    return 0;
}

int32_t Refuse_Damaged(Data_Set& ds)
{
    Refuse_Cut_Inverse_Model_File(ds);
    return 0;
}

// Reads `count` floats of a cache into `destination`; false when fewer came.
bool Read_Block(FILE* file, float* destination, int64_t count)
{
    return static_cast<int64_t>(std::fread(destination, sizeof(float), static_cast<size_t>(count), file)) == count;
}

} // namespace

void Refuse_Cut_Inverse_Model_File(const Data_Set& ds)
{
    Box("File format error", Box_Icon_Exclamation, "The file %s\nis cut short or damaged at line %lld:\n%s.",
        ds.namefile_inv, static_cast<long long>(Survey_Line_Number(ds, ds.text_fault.position)), ds.text_fault.what);
}

int32_t Data_Set::Read_Model_Blocks_Values(int32_t ip_flag, int64_t& index, float* destination, int64_t capacity)
{
    Model_Grid& g = Model_grid;
    Trace_Line("Data_Set::Read_Model_Blocks_Values layers %d nrt2 %lld grid %d x %d y  %d ipflag %d cpoint %lld maxs %lld\n",
               g.nlayers, static_cast<long long>(index), g.ngridx, g.ngridy, g.nblockx_layer[0], ip_flag,
               static_cast<long long>(cpoint), static_cast<long long>(maxs));
    float* cells = ip_flag == 1 ? ip_model : rt;
    int64_t i = 0;
    for (int32_t layer = 1; layer <= g.nlayers; ++layer) {
        Progress("Read model blocks values for layer %d", layer, 0, 0, float(layer) / g.nlayers);
        if (!Strict_Caption(*this, "LAYER", layer)) return 1;
        const int64_t n = int64_t(g.nblockx_layer[layer - 1]) * g.nblocky_layer[layer - 1];
        if (index + n > capacity) {
            Box("Error Message", Box_Icon_Information,
                "Insufficient array size to store model values.\nSize allocated %lld. Size needed %lld.",
                static_cast<long long>(capacity), static_cast<long long>(index + n));
            return 1;
        }
        for (int64_t k = 0; k < n; ++k, ++i) {
            float v = 0;
            const int64_t at = Strict_Next_Text(*this, cpoint);
            if (!Strict_Float(*this, v, ip_flag == 1 ? "IP model values" : "model values")) return 1;
            // Values no inversion writes: a resistivity of zero or below or beyond any a survey
            // holds (every update moves it by a bounded factor from the data's own), an IP value
            // below zero or beyond the range every IP update keeps (its cell's resistivity, read just before, sets
            // it for a metal factor). The rounding of the written value is allowed for.
            if (ip_flag != 1 && (v <= 0 || v > Largest_Resistivity_Value)) {
                Strict_Fault(*this, at, "a resistivity of %g in the model values", v);
                return 1;
            }
            // Every IP update keeps the model at or above zero, and each IP unit keeps its sign.
            if (ip_flag == 1 && (v < 0 || (rt && IP_Beyond_Written_Range(Data_ip, v, rt[i])))) {
                Strict_Fault(*this, at, "an IP value of %g in the IP model values", v);
                return 1;
            }
            if (!(v >= Smallest_Cached)) v = Smallest_Cached;
            destination[index++] = v;
            if (cells) cells[i] = v;
        }
    }
    Trace_Line("Data_Set::Read_Model_Blocks_Values end nrt2 %lld cpoint %lld ierr %d\n", static_cast<long long>(index),
               static_cast<long long>(cpoint), 0);
    return 0;
}

float Read_Calculated_IP_Values(Data_Set& ds, int64_t& index, float* destination)
{
    const int32_t n = ds.num_valid_ip;
    const bool valid_only = n == ds.num_ip_valid_flags && n < ds.mdata;
    const int32_t count = valid_only ? ds.mdata : std::min(n, ds.mdata);
    for (int32_t i = 0; i < count; ++i) {
        float v = ds.ipmf ? ds.ipmf[i] : 0.0f;
        if ((!valid_only || ds.ip_valid_flag[i] == 1) && !Strict_Float(ds, v, "calculated IP values")) v = 0.0f;
        destination[index++] = v;
        ds.data_point[i].calc_ip = v;
    }
    // A section of fewer values than data still fills the whole block, so that the blocks
    // keep their size in the cache.
    for (int32_t i = count; i < ds.mdata; ++i) destination[index++] = 0;
    return 0.0f;
}

int32_t Get_Model_Inversion(Data_Set& ds, Window*)
{
    Update_Progress("Reading inverse model", 0.0f);
    Reset_Strict_Fault(ds);
    Model_Grid& g = ds.Model_grid;
    ds.maxiter = std::clamp(ds.Data_lim_sys.nitlimit, 1, Data_Set::Max_Iteration_Sections);
    const int32_t ntime = std::max(ds.ntime, 1);
    const bool ip = ds.Data_ip.typeip > 0;
    Section_Arrays a;
    const int64_t cells = int64_t(g.ngridx - 1) * (g.ngridy - 1) * std::max(g.nlayers, 1);
    a.model_capacity = 4 * int64_t(ds.maxiter) * ntime * cells + 1;
    a.data_capacity = 4 * int64_t(ds.maxiter) * ds.mdata * ntime + 1;
    Trace_Line("Get_Model_Inversion nummodel %lld maxiter %d i64 ntime %d model %lld\n", static_cast<long long>(cells),
               ds.maxiter, ntime, static_cast<long long>(a.model_capacity));
    a.models = Allocate_Array<float>(static_cast<size_t>(a.model_capacity));
    a.ip_models = Allocate_Array<float>(static_cast<size_t>(a.model_capacity));
    if (!a.models || !a.ip_models) {
        Box("Message", Box_Icon_Information,
            "Error in allocating arrays for inverse model values.\nnummodel %lld ntime %d maxiter %d",
            static_cast<long long>(cells), ntime, ds.maxiter);
        return 0;
    }
    a.calculated = Allocate_Array<float>(static_cast<size_t>(a.data_capacity));
    a.calculated_ip = Allocate_Array<float>(static_cast<size_t>(a.data_capacity));
    if (!a.calculated || !a.calculated_ip) {
        Box("Message", Box_Icon_Information,
            "Error in allocating arrays for calculated apparent values.\nnummodel %lld ntime %d maxiter %d",
            static_cast<long long>(cells), ntime, ds.maxiter);
        return 0;
    }

    int32_t result = 1;
    if (ds.grid_format == 2) {
        Update_Progress("Non-uniform model grid", 0.0f);
        if (Read_Layers_And_Blocks(ds)) {
            if (ds.text_fault.found) return Refuse_Damaged(ds);
            ds.mdata = 0;
            g.nmodel_blocks = 0;
            return 0;
        }
        // Every cell of every series must fit the display and IP arrays.
        if (int64_t(g.nmodel_blocks) * ntime > 6000000) {
            Box("Message", Box_Icon_Information, "Model has %lld model values.\nMaximum allowed is %d.",
                static_cast<long long>(g.nmodel_blocks) * ntime, 6000000);
            return 0;
        }
        ds.LS_method.vector_use_direction_component = Strict_Line_Is(ds, "D") ? 1 : 0;
        if (ds.LS_method.vector_use_direction_component == 1 &&
            !Strict_Caption(ds, "Direction component used in vector array inversion"))
            return Refuse_Damaged(ds);
        const int start_values = (ds.LS_method.vector_use_direction_component == 1 ? 3 : 1) * (ip ? 2 : 1);
        double value = 0;
        for (int k = 0; k < start_values; ++k)
            if (!Strict_Number(ds, value, "starting misfit")) return Refuse_Damaged(ds);
        if (!Read_Unweighted_Direction_Line(ds)) return Refuse_Damaged(ds);
        if (Strict_Line_Is(ds, "I")) {
            if (!Strict_Caption(ds, "Invalid IP data points present") || !Strict_Caption(ds, "Number of valid IP data points") ||
                !Strict_Count(ds, ds.num_valid_ip, 0, ds.mdata, "number of valid IP data points"))
                return Refuse_Damaged(ds);
        }

        if (ntime > 1) a.listed_all_series = Listed_All_Series_Misfits(ds);
        ds.nitcount = 0;
        const int64_t model_block = int64_t(g.nmodel_blocks) * ntime;
        const int64_t data_block = int64_t(ds.mdata) * ntime;
        bool all_read = true;
        for (;;) {
            if (!Strict_Line_Is(ds, "MOD")) break;
            if (ds.nitcount >= ds.maxiter || a.model_index + model_block > a.model_capacity ||
                a.data_index + data_block > a.data_capacity) {
                all_read = false;
                break;
            }
            Trace_Line("reading model parameters iter %d size %lld %lld\n", ds.nitcount + 1,
                       static_cast<long long>(a.model_index), static_cast<long long>(a.data_index));
            if (!Strict_Caption(ds, "MODEL iteration", ds.nitcount + 1)) return Refuse_Damaged(ds);
            ++ds.nitcount;
            const int32_t failed = ntime < 2 ? Read_Single_Section(ds, a) : Read_Time_Section(ds, a);
            if (failed) return ds.text_fault.found ? Refuse_Damaged(ds) : 0;
        }
        if (all_read) {
            // What follows the last iteration is a summary caption or nothing: numbers there
            // are values no section holds, and a caption of an iteration section is part of
            // an iteration whose first line was lost.
            const int64_t next = Strict_Next_Text(ds, ds.cpoint);
            const char c = next < ds.maxs ? ds.file_buffer[next] : 'A';
            bool stray = !std::isalpha(static_cast<unsigned char>(c));
            for (const char* caption : {"LAYER", "IP MODEL", "CALCULATED", "MODEL", "TIME DATA SERIES"})
                stray = stray || Strict_Line_Is(ds, caption);
            if (stray) {
                Strict_Fault(ds, next, "a section after iteration %d that belongs to no iteration", ds.nitcount);
                return Refuse_Damaged(ds);
            }
        } else {
            // Sections beyond those kept are passed over, so that the summary is read where it is.
            const char* summary = std::strstr(ds.file_buffer + ds.cpoint, "Topography removal parameters");
            if (summary) ds.cpoint = summary - ds.file_buffer;
        }
        if (ds.nitcount == 0) {
            Box("Message", Box_Icon_Exclamation, "The file %s\nholds no iteration of an inverse model.",
                ds.namefile_inv);
            return 0;
        }
        for (int32_t k = 0; k < g.nmodel_blocks; ++k) ds.rt_disp[k] = a.models[k];
        ds.LS_method.nit = ds.nitcount_inv = ds.nitcount;
        Survey_Text_Line(ds, "Number of iterations is %d.", ds.nitcount);
        result = ds.Save_Model_Binary_File(a.models, a.ip_models, a.calculated, a.calculated_ip);
    }
    g.cells_times_series = ntime < 2 ? g.nmodel_blocks : g.nmodel_blocks * ntime;
    Survey_Text_Line(ds, "Inversion model has %d layers and %d cells", g.nlayers, g.nmodel_blocks);
    return result;
}

int32_t Data_Set::Save_Model_Binary_File(const float* models, const float* ip_models, const float* calculated,
                                         const float* calculated_ip)
{
    Update_Progress("Save model values", 0.0f);
    Set_Temporary_File_Names(System_config.buffer_folder);
    const char* folder = System_config.buffer_folder;
    join_path(folder, "res_ip_model_inv_file_voi1.bin", model_cache_file_voi1, sizeof model_cache_file_voi1);
    join_path(folder, "res_ip_data_inv_file_voi1.bin", data_cache_file_voi1, sizeof data_cache_file_voi1);
    join_path(folder, "res_ip_model_inv_file_voi2.bin", model_cache_file_voi2, sizeof model_cache_file_voi2);
    join_path(folder, "res_ip_data_inv_file_voi2.bin", data_cache_file_voi2, sizeof data_cache_file_voi2);
    const int64_t series = std::max(ntime, 1);
    const int64_t v = int64_t(Model_grid.nmodel_blocks) * nitcount * series;
    const int64_t w = int64_t(nitcount) * mdata * series;
    Trace_Line("\nData_Set::Save_Model_Binary_File nmodel %d mdata %d nitcount %d ntime %d\nModel file %s\nData file %s\n",
               Model_grid.nmodel_blocks, mdata, nitcount, ntime, model_cache_file, data_cache_file);
    const bool ip = Data_ip.typeip > 0;
    int32_t result = 1;
    auto write = [&](const char* path, const float* first, const float* second, int64_t count, const char* empty,
                     const char* short_text, const char* create_text) {
        if (count < 1) {
            Box("Message", Box_Icon_Exclamation, "%s", empty);
            return;
        }
        FILE* file = std::fopen(path, "wb");
        if (!file) {
            Box("Message", Box_Icon_Exclamation, create_text, path);
            result = 0;
            return;
        }
        int64_t written = static_cast<int64_t>(std::fwrite(first, sizeof(float), static_cast<size_t>(count), file));
        if (ip && written == count)
            written = static_cast<int64_t>(std::fwrite(second, sizeof(float), static_cast<size_t>(count), file));
        if (std::fclose(file) != 0) written = -1;
        if (written != count) {
            Box("Message", Box_Icon_Exclamation, "%s", short_text);
            result = 0;
        }
    };
    write(model_cache_file, models, ip_models, v, "No model information in inv file",
          "Error in saving inversion model values to binary file.", "Error in creating inversion model file\n%s.");
    write(data_cache_file, calculated, calculated_ip, w, "No data information in inv file",
          "Error in saving inversion data values to binary file.", "Error in creating inversion data file\n%s.");
    return result;
}

namespace {

// Iteration k of a pair that holds `stored` iterations: block k of every kind into its
// destination (the IP blocks follow all resistivity blocks, so the walk needs the pair's own
// count). 1 read; 0 when a cache cannot be opened, the iteration is not stored or a cache is
// shorter than its blocks.
int32_t Read_Cache_Pair(Data_Set& ds, const char* model_path, const char* data_path, int32_t stored, int32_t k,
                        float* resistivity, float* ip_destination)
{
    Update_Progress("Read model values", 0.0f);
    if (k < 1 || k > stored) return 0;
    const int64_t series = std::max(ds.ntime, 1);
    const int64_t model_block = int64_t(ds.Model_grid.nmodel_blocks) * series;
    const int64_t data_block = int64_t(ds.mdata) * series;
    const bool ip = ds.Data_ip.typeip > 0;
    float* scratch = Allocate_Array<float>(static_cast<size_t>(std::max(model_block, data_block)) + 1);
    if (!scratch) return 0;
    auto read_pair = [&](FILE* file, int64_t block, float* first, float* second) {
        bool whole = true;
        for (int pass = 0; pass < (ip ? 2 : 1) && whole; ++pass)
            for (int32_t j = 1; j <= stored && whole; ++j) {
                float* target = j == k ? (pass == 0 ? first : second) : nullptr;
                whole = Read_Block(file, target ? target : scratch, block);
            }
        return whole;
    };
    int32_t result = 0;
    FILE* model = std::fopen(model_path, "rb");
    if (!model) {
        Box("Message", Box_Icon_Exclamation, "Error in opening inversion model file\n%s.", model_path);
    } else {
        const bool whole = read_pair(model, model_block, resistivity, ip_destination);
        std::fclose(model);
        FILE* data = whole ? std::fopen(data_path, "rb") : nullptr;
        if (whole && !data) {
            Box("Message", Box_Icon_Exclamation, "Error in opening inversion data file\n%s.", data_path);
        } else if (data) {
            if (read_pair(data, data_block, ds.rmf, ds.ipmf)) result = 1;
            std::fclose(data);
        }
    }
    Release_Array(scratch);
    return result;
}

} // namespace

int32_t Data_Set::Read_Model_Binary_File(int32_t iteration, float* resistivity, float* ip)
{
    Trace_Line("Data_Set::Read_Model_Binary_File nmodel %d mdata %d iteration %d nitcount_inv %d ntime %d\n",
               Model_grid.nmodel_blocks, mdata, iteration, nitcount_inv, ntime);
    return Read_Cache_Pair(*this, model_cache_file, data_cache_file, nitcount_inv, iteration, resistivity, ip);
}

int32_t Data_Set::Read_Model_Binary_File_Voi(int32_t voi, int32_t iteration, float* resistivity, float* ip)
{
    const char* model = voi == 1 ? model_cache_file_voi1 : voi == 2 ? model_cache_file_voi2 : model_cache_file;
    const char* data = voi == 1 ? data_cache_file_voi1 : voi == 2 ? data_cache_file_voi2 : data_cache_file;
    Trace_Line("\nData_Set::Read_Model_Binary_File_Voi\nFiles model %s  data %s\nvoi_n %d nmodel %d mdata %d iteration %d "
               "nitcount_inv %d ntime %d\n",
               model, data, voi, Model_grid.nmodel_blocks, mdata, iteration, nitcount_inv, ntime);
    // Each pair holds the iterations of its own file; the two runs often stop at different ones.
    const int32_t stored = voi == 1 || voi == 2 ? Voi_Files.iterations[voi - 1] : nitcount_inv;
    return Read_Cache_Pair(*this, model, data, stored, iteration, resistivity, ip);
}
