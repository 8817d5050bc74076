// IP by linear perturbation (see linear_perturbation_ip.h).
//
// The perturbed forward model runs with the Jacobian off and "grrowt" moved aside, so the
// resistivity Jacobian of the present model survives it whatever happens; its residuals and
// misfit go to work arrays of this call, not to the data set's. A failed perturbed model ends
// the call with its code: the apparent IP, the IP misfit and the IP Jacobian are not formed
// from values that were never calculated.
#include "jacobian/linear_perturbation_ip.h"

#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "forward/forward_model.h"
#include "inversion/ip_misfit.h"
#include "jacobian/jacobian_files.h"

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

void Box(const char* caption, unsigned style, const char* text)
{
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, style);
}

// Room for the perturbed model and its calculated values.
bool Ensure_Perturbation_Arrays(Data_Set& ds)
{
    const int64_t rows = int64_t(ds.mdata) * std::max(ds.LS_method.vector_data_fac, 1);
    const int64_t n = std::max<int64_t>(ds.Model_grid.nmodel_blocks, 2 * rows) + 1;
    if (ds.rt_lp && ds.rm_lp && ds.lp_capacity >= n) return true;
    Release_Array(ds.rt_lp);
    Release_Array(ds.rm_lp);
    ds.rt_lp = Allocate_Array<float>(size_t(n));
    ds.rm_lp = Allocate_Array<float>(size_t(n));
    ds.lp_capacity = ds.rt_lp && ds.rm_lp ? n : 0;
    return ds.lp_capacity > 0;
}

bool Rename(const char* from, const char* to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

} // namespace

void Calculate_Linear_Perturbation_Model_Resistivity(const Data_Set& ds, float* rt_lp)
{
    const int32_t n = ds.Model_grid.nmodel_blocks;
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < n; ++j) {
        const float inverse = 1.0f / ds.rt[j];
        rt_lp[j] = 1.0f / ((1.0f - ds.ipt[j]) * inverse);
    }
    Trace_Line("Calculate_Linear_Perturbation_Model_Resistivity\n    i       rt[]      ipt[]   rt_lp[]\n");
    for (int32_t j = 0; j < std::min(n, 5); ++j)
        Trace_Line("%5d %10.6f %10.6f %10.6f\n", j, double(ds.rt[j]), double(ds.ipt[j]), double(rt_lp[j]));
}

void Data_Set::Calculate_Linear_Perturbation_Apparent_IP(const float* perturbed)
{
    // rm and the perturbed values are the same quantity for every data form, so the apparent
    // IP of a model without IP is 0 for every form.
    for (int32_t i = 0; i < mdata; ++i)
        ipm[i] = ip_valid_flag[i] == 1 ? 1.0f - rm[i] / perturbed[i] : data_point[i].ip;
    Trace_Line("start Data_Set::Calculate_Linear_Perturbation_Apparent_IP start\n    i      rm[]    rm_lp[]   gfac   "
               "ipm[]    rm_volt_res  rm_volt  ip_volt\n");
    for (int32_t i = 0; i < mdata; ++i)
        if (i < 5 || i >= mdata - 5)
            Trace_Line("%5d %10.4f %10.4f %10.4e %10.6f\n", i, double(rm[i]), double(perturbed[i]),
                       data_point[i].gfac, double(ipm[i]));
}

void Calculate_Jacobian_IP_Init_Model(const Data_Set& ds, float* lp_cell_factor)
{
    const LS_Method& ls = ds.LS_method;
    const int32_t n = ds.Model_grid.nmodel_blocks;
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < n; ++j) {
        const float t = ds.iptz ? ds.iptz[j] : ls.Transform_IP_Model(0, ds.ipt[j]);
        lp_cell_factor[j] = ls.IP_Derivative_From_Parameter(t);
    }
}

void Calculate_IP_Weights(const Data_Set& ds, const float* perturbed, float* lp_datum_factor)
{
    const int32_t m = ds.mdata;
#pragma omp parallel for schedule(static)
    for (int32_t i = 0; i < m; ++i) {
        const float a = ds.rm[i], b = perturbed[i];
        float d;
        if (ds.appres_inv == 0) d = (a * a) / (b * b);
        else if (ds.appres_inv == 3) d = float((double(a) * a) / (2.0 * double(b) * b));
        else d = a / (b * ds.ydiff_factor[i] * b);
        lp_datum_factor[i] = d;
    }
}

void Calculate_IP_Jacobian_Block(const Data_Set& ds, int32_t rows, int32_t first, float* block,
                                 const float* lp_cell_factor, const float* lp_datum_factor)
{
    const int64_t nmodel = ds.Model_grid.nmodel_blocks;
#pragma omp parallel for schedule(static)
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t i = first + r;
        float* row = block + r * nmodel;
        if (ds.ip_valid_flag[i] == 1)
            for (int64_t j = 0; j < nmodel; ++j) row[j] = lp_cell_factor[j] * lp_datum_factor[i] * row[j];
        else
            for (int64_t j = 0; j < nmodel; ++j) row[j] = 1e-10f;
    }
}

int32_t Data_Set::Calculate_Jacobian_IP_Linear_perturbation(const float* rd_temp, const float* perturbed)
{
    (void)rd_temp; // the IP data weights reach only the column sums of a compressed IP Jacobian
    Trace_Line("start Data_Set::Calculate_Jacobian_IP_Linear_perturbation  use_subdivide_comp_file %d\n",
               LS_method.use_subdivide_comp_file);
    Update_Progress("Calculation IP Jacobian using linear perturbation", 0);
    const int32_t nmodel = Model_grid.nmodel_blocks;
    float* cell = Allocate_Array<float>(size_t(nmodel) + 1);
    float* datum = Allocate_Array<float>(size_t(mdata) + 1);

    // Rows per block: a multiple of four times the thread count within the memory budget.
    int64_t values = 0;
    const int32_t u = Jacobian_Buffer_Rows(0, std::max(LS_method.n2, nmodel), mdata, values,
                                           float(Data_lim_sys.ssd_cache));
    const int32_t w = mdata < u ? (mdata + 1) / 2 : u;
    const int32_t T4 = 4 * omp_get_max_threads();
    int32_t E = T4;
    while (2 * E < w) E *= 2;
    float* block = Allocate_Array<float>(size_t(E) * nmodel);
    for (int attempt = 0; attempt < 2 && !block; ++attempt) {
        E = std::max(E / 4, 1);
        block = Allocate_Array<float>(size_t(E) * nmodel);
    }
    int32_t result = 0;
    char text[1200];
    if (!cell || !datum || !block) {
        std::snprintf(text, sizeof text,
                      "Insufficient memory for Resistivity Jacobian for full Jacobian option k1 %lld\n",
                      static_cast<long long>(int64_t(E) * nmodel));
        Box("Message", Box_Ok | Box_Icon_Information, text);
        result = 1;
    }
    File_Handle in = No_File, out = No_File;
    if (result == 0) {
        Trace_Line("Use full Jacobian file\n");
        Calculate_Jacobian_IP_Init_Model(*this, cell);
        Calculate_IP_Weights(*this, perturbed, datum);
        in = Open_File_For_Reading(grrowt);
        if (in == No_File) {
            std::snprintf(text, sizeof text, "Resistivity Jacobian file not found\n%s\n", grrowt);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
        }
    }
    if (result == 0) {
        out = Create_File_For_Writing(grrowtip);
        if (out == No_File) {
            std::snprintf(text, sizeof text, "Cannot create the IP Jacobian file\n%s\n", grrowtip);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
        }
    }
    const int32_t nblocks = (mdata + E - 1) / E;
    for (int32_t b = 0; result == 0 && b < nblocks; ++b) {
        const int32_t first = b * E, rows = std::min(E, mdata - first);
        const float percent = 100.0f * float(b) / float(nblocks);
        std::snprintf(text, sizeof text, "Calculating linear perturbation IP Jacobian (%5.2f) Read", percent);
        Update_Progress(text, float(b) / float(nblocks));
        const int64_t bytes = 4 * int64_t(rows) * nmodel;
        if (Read_File_Bytes(in, block, bytes) != bytes) {
            std::snprintf(text, sizeof text,
                          "The resistivity Jacobian file is shorter than its %d rows of %d values\n%s\n", mdata,
                          nmodel, grrowt);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
            break;
        }
        Calculate_IP_Jacobian_Block(*this, rows, first, block, cell, datum);
        std::snprintf(text, sizeof text, "Calculating linear perturbation IP Jacobian (%5.2f) Save", percent);
        Update_Progress(text, float(b) / float(nblocks));
        if (Write_File_Bytes(out, block, bytes) != bytes) {
            std::snprintf(text, sizeof text, "Error in writing the IP Jacobian file\n%s\n", grrowtip);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
        }
    }
    Close_File(in);
    if (out != No_File && Close_File(out) != 0 && result == 0) result = 1;
    Release_Array(cell);
    Release_Array(datum);
    Release_Array(block);
    Trace_Line("end Data_Set::Calculate_Jacobian_IP_Linear_perturbation\n");
    return result;
}

int32_t Forward_Model_LS_IP_Linear_perturbation(Data_Set& ds, const float* rd_temp, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Trace_Line("\nForward_Model_LS_IP_Linear_perturbation enter dataconstr %d jacob %d\n", ls.dataconstrip, ls.jacob);
    Update_Progress("Calculation IP Jacobian using linear perturbation - Copy resistivity Jacobian", 0);
    if (!Ensure_Perturbation_Arrays(ds)) {
        Box("Message IP 3", Box_Ok | Box_Icon_Exclamation,
            "Insufficient memory for the perturbed model of the linear perturbation IP");
        return 1;
    }
    const bool moved = File_Exists(ds.grrowt) && Rename(ds.grrowt, ds.grrowt_temp);

    Update_Progress("Calculation IP Jacobian using linear perturbation - Calculate modified resistivity", 0);
    const int32_t jacob = ls.jacob;
    ls.jacob = 0;
    Calculate_Linear_Perturbation_Model_Resistivity(ds, ds.rt_lp);
    // Residuals, direction values and the resistivity misfit of the perturbed model are this
    // call's own; the present model's stay as they are.
    const int64_t rows = int64_t(ds.mdata) * std::max(ls.vector_data_fac, 1);
    float* residuals = Allocate_Array<float>(2 * size_t(rows) + 1);
    float* direction = Allocate_Array<float>(2 * size_t(rows) + 1);
    const float rmslog_res = ds.rmslog_res;
    float misfit = 0;
    int32_t result = 1;
    if (residuals && direction)
        result = Forward_Model_Real(ds, ls.dataconstrip, ds.rt_lp, ds.rm_lp, direction, &misfit, residuals, window);
    ds.rmslog_res = rmslog_res;
    Release_Array(residuals);
    Release_Array(direction);
    if (result != 0) {
        char text[200];
        std::snprintf(text, sizeof text, "Error %d in Forward_Model_Real in\nForward_Model_LS_IP_Linear_Perturbation",
                      result);
        Box("Message IP 3", Box_Ok | Box_Icon_Exclamation, text);
    } else {
        Update_Progress("Calculation IP Jacobian using linear perturbation - Calculate apparent IP", 0);
        ds.Calculate_Linear_Perturbation_Apparent_IP(ds.rm_lp);
        ds.rmslogip = ds.rmsip_saved = Calculate_IP_Data_Misfit(ds);
    }

    ls.jacob = jacob;
    if (moved) {
        Update_Progress("Calculation IP Jacobian using linear perturbation - Restore resistivity Jacobian", 0);
        Delete_File(ds.grrowt);
        Rename(ds.grrowt_temp, ds.grrowt);
    }
    if (result == 0 && ls.jacob > 0) {
        result = ds.Calculate_Jacobian_IP_Linear_perturbation(rd_temp, ds.rm_lp);
        if (result > 0) {
            char text[200];
            std::snprintf(text, sizeof text, "Calculate_Jacobian_IP_Linear_perturbation error %d", result);
            Box("Message IP 4", Box_Ok | Box_Icon_Exclamation, text);
        }
    }
    Update_Progress("Calculation IP Jacobian using linear perturbation - End", 0);
    Trace_Line("Forward_Model_LS_IP_Linear_perturbation end ierr %d\n", result);
    return result;
}
