// The model-resolution section of the inverse-model file summary; see
// model_resolution_section.h.
#include "results/model_resolution_section.h"
#include "results/model_resolution.h"

#include "core/data_set.h"

#include "platform/message_box.h"

#include <cstdio>

namespace {

// Adds the resolution section to the summary file of an inversion. Print_Model_Resolution_Section
// chooses between the exact values, which exact_resolution computes afresh from the Hessian files,
// and approximate ones already held in Sens_reso. The tables are printed only after the preceding
// step has succeeded, so a failure leaves the section out of the file. The caller opens and closes
// the file.
const char* const caption = "Model Resolution Calculation Message";

// Tells only that the file opens; its size is checked later, when the Hessian is read.
bool readable(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The exact resolution of the resistivity model (and of the IP model with IP data); false
// when the section is to be left out.
bool exact_resolution(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    ls.dataconstr_save = ls.dataconstr;
    ls.modelconstr_save = ls.modelconstr;
    if (ls.incomplete_solve != 0 || !readable(ds.hess_file) || !readable(ds.hess_file_damp)) {
        Message_Box(nullptr, "Hessian Files not found\n", caption, Box_Ok | Box_Icon_Exclamation);
        return false;
    }
    // Cleared first and set only after the IP pass has succeeded, so a failure on the way never
    // leaves the flag of an earlier run standing.
    ds.Sens_reso.ip_reso_present = 0;
    if (Calculate_Model_Resolution_Double(ds, 0, ds.mdata, ds.rd_res, ls.dataconstr) != 0) return false;
    if (ds.Data_ip.typeip >= 1) {
        // A failure here drops the whole section, the finished resistivity values included.
        if (Calculate_Model_Resolution_Double(ds, 1, ds.mdata, ds.rdip, ls.dataconstrip) != 0) {
            Message_Box(nullptr, "Error in calculating model resolution for IP\n", caption,
                        Box_Ok | Box_Icon_Exclamation);
            return false;
        }
        ds.Sens_reso.ip_reso_present = 1;
    }
    return true;
}

void print_exact_table(Data_Set& ds, FILE* f, float final_misfit)
{
    Sens_Reso& sr = ds.Sens_reso;
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const bool ip = ds.Data_ip.typeip >= 1;
    const double v = ds.Model_grid.vol_min;
    const float* R = sr.sens_reso();
    const float* Rip = sr.ip_reso();
    const float* dev = sr.model_std_dev();
    const bool psf = sr.psf_output() != 0;
    if (!psf) {
        std::fprintf(f, "Resolution values\nBlock No.  Resolution  Resolution/vol");
        if (ip) std::fprintf(f, "      I.P. Reso.   I.P. Res./vol");
    } else {
        std::fprintf(f, "Resolution and PSF values\nBlock No.  Resolution  Resolution/vol        PSF");
        std::fprintf(f, "      Model %% std dev     Resis.     Resis. Dev.");
        if (ip) std::fprintf(f, "       I.P. Reso.   I.P. Reso./vol    I.P. PSF");
    }
    std::fprintf(f, "\n");
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double Vi = ds.Model_grid.blocks[i].vol;
        // Scales the resolution by vol_min over the cell's own volume, so that large cells do not
        // look better merely for their size: with vol_min 2, a cell of volume 8 keeps a quarter of
        // its value. A volume of 0 gives 0 instead of a division by zero.
        const double per_volume = Vi != 0 ? v / Vi : 0.0;
        sum += R[i];
        if (!psf) {
            std::fprintf(f, "  %4d   %12.4e   %12.4e", i + 1, R[i], R[i] * per_volume);
            if (ip) std::fprintf(f, "     %12.4e   %12.4e", Rip[i], Rip[i] * per_volume);
        } else {
            // The PSF values lie in the second half of the same array, n entries after the
            // resolution of their cell.
            std::fprintf(f, "  %4d   %11.3e   %11.3e    %11.3e", i + 1, R[i], R[i] * per_volume, R[n + i]);
            if (ip) std::fprintf(f, " %11.3e   %11.3e   %11.3e", Rip[i], Rip[i] * per_volume, Rip[n + i]);
            // The deviation scaled by the final misfit is a percentage, hence the 0.01 below: 5
            // percent of a resistivity of 200 gives 10.
            const double rs = double(final_misfit) * dev[i];
            std::fprintf(f, "   %11.3f   %11.3e   %11.3e", rs, ds.rt[i], 0.01 * rs * ds.rt[i]);
        }
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "Average Resolution %12.4e\n", n > 0 ? sum / n : 0.0);
    std::fprintf(f, "Minimum block normalized volume\n %12.4e\n", v);
    std::fflush(f);
}

void print_approximate_table(Data_Set& ds, FILE* f)
{
    // Without a Jacobian file no table is printed; that function has already shown the box.
    if (Print_Sensitivity_Jacobian(ds) != 0) return;
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const double v = ds.Model_grid.vol_min;
    const float* a = ds.Sens_reso.approx_reso();
    std::fprintf(f, "Resolution values approximate\nBlock No.  Resolution  Resolution/vol\n");
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double Vi = ds.Model_grid.blocks[i].vol;
        std::fprintf(f, "  %4d   %12.4e   %12.4e\n", i + 1, a[i], a[i] * (Vi != 0 ? v / Vi : 0.0));
        sum += a[i];
    }
    // The average is over the values as they are, not the volume-scaled ones; a model without
    // cells gives 0.
    std::fprintf(f, "Average Resolution %12.4e\n", n > 0 ? sum / n : 0.0);
    std::fprintf(f, "Minimum block normalized volume\n %12.4e\n", v);
    std::fflush(f);
}

} // namespace

void Print_Model_Resolution_Section(Data_Set& ds, FILE* f, float final_misfit, Window* owner)
{
    Sens_Reso& sr = ds.Sens_reso;
    const bool exact = sr.Cal_Model_Resolution == 1;
    // Data with two or more time sets get no table of either kind.
    if ((exact || sr.approx_reso_output == 1) && ds.ntime < 2) {
        if (exact) {
            if (exact_resolution(ds)) print_exact_table(ds, f, final_misfit);
        } else {
            print_approximate_table(ds, f);
        }
        return;
    }
    // From here on only a message can follow. It is shown when the exact resolution was asked for,
    // and not in batch runs, where a box would wait for an answer.
    if (ds.nbatch >= 1 || !exact) return;
    char text[256];
    // The size is tested first, so a time series that also has too many cells gets the message
    // about the size.
    if (ds.Model_grid.nmodel_blocks > ds.Data_lim_sys.nmodel_max_model_res)
        std::snprintf(text, sizeof text,
                      "Resolution values not calculated.\nNumber of model parameters %d.\nMaximum allowed is %d\n",
                      ds.Model_grid.nmodel_blocks, ds.Data_lim_sys.nmodel_max_model_res);
    else if (ds.ntime > 1)
        std::snprintf(text, sizeof text,
                      "Resolution values not calculated for time series data.\nYou can calculate for an individual "
                      "data set.");
    else
        return;
    Message_Box(owner, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
}
