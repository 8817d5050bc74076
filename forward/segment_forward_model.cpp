// The forward model of a grid in segments: segment by segment, the data with an electrode in
// the segment, a sub-grid around them widened by the overlap and the mesh of that sub-grid are
// set up in the work copy, the one-mesh forward model (and Jacobian) runs there, the values go
// back to the main data set and the Jacobian rows into the segment Jacobian file. After the
// last segment come the misfit of all data and the resort of the rows into the compressed
// Jacobian.
//
// Only one segment's mesh and Jacobian are in memory at a time; the work copy's arrays are
// sized once from the main counts. Every failing step ends the loop, and everything the run
// took is released on every path.
#include "forward/forward_model.h"

#include "core/data_set.h"
#include "core/program_instances.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "forward/apparent_resistivity.h"
#include "forward/data_misfit.h"
#include "inversion/data_weights.h"
#include "inversion/ip_misfit.h"
#include "jacobian/complex_jacobian.h"
#include "jacobian/finite_element_jacobian.h"
#include "jacobian/linear_perturbation_ip.h"
#include "jacobian/segment_jacobians.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

void Segment_Box(Window* window, const char* text, const char* caption)
{
    Trace_Line("%s\n", text);
    Message_Box(window, text, caption, Box_Ok | Box_Icon_Exclamation);
}

// Squared distance from a point to a rectangle (0 inside).
double Distance_To_Rectangle(double x, double y, double x1, double x2, double y1, double y2)
{
    const double dx = x < x1 ? x1 - x : (x > x2 ? x - x2 : 0.0);
    const double dy = y < y1 ? y1 - y : (y > y2 ? y - y2 : 0.0);
    return dx * dx + dy * dy;
}

// The arrays of one run.
struct Segment_Run {
    std::vector<uint8_t> scratch, flags;
    std::vector<int32_t> list, home, block_map, block_map_start, row_length;
    std::vector<int64_t> row_offset;
};

// The segment each datum with no electrode in any segment belongs to: the one nearest to one
// of its electrodes (-1 for the data that have a segment of their own).
void Homeless_Data(const Data_Set& ds, std::vector<int32_t>& home)
{
    const Model_Grid& g = ds.Model_grid;
    home.assign(size_t(ds.mdata), -1);
    for (int32_t d = 0; d < ds.mdata; ++d) {
        double x[5], y[5];
        const int32_t count = Datum_Electrode_Positions(ds.data_point[d], ds.array2 == 16, x, y);
        double nearest = 1e300;
        int32_t best = -1;
        for (int32_t ix = 0; ix < g.num_splice_x; ++ix)
            for (int32_t iy = 0; iy < g.num_splice_y; ++iy)
                for (int32_t e = 0; e < count; ++e) {
                    const double distance = Distance_To_Rectangle(x[e], y[e], g.splice_xpos[ix], g.splice_xpos[ix + 1],
                                                                  g.splice_ypos[iy], g.splice_ypos[iy + 1]);
                    if (distance < nearest) nearest = distance, best = ix * g.num_splice_y + iy;
                }
        if (nearest > 0) home[size_t(d)] = best;
    }
}

// The main data set's work-file names, limits and settings in the work copy, and its arrays.
int32_t Prepare_Work_Copy(Data_Set& main, Data_Set& sub)
{
    const Model_Grid& m = main.Model_grid;
    sub.Free_Data_Set_Arrays();
    sub.Data_lim_sys = main.Data_lim_sys;
    Limits_Record& lim = sub.Data_lim_sys;
    lim.max_data = std::max(lim.max_data, main.mdata + 1);
    lim.nmodel_max = std::max(lim.nmodel_max, m.nmodel_blocks + 1);
    std::snprintf(sub.System_config.buffer_folder, sizeof sub.System_config.buffer_folder, "%s",
                  main.System_config.buffer_folder);
    sub.Set_Temporary_File_Names(main.System_config.buffer_folder);
    if (sub.Allocate_Data_Set_Arrays() != 0) return 1;
    Copy_Inversion_Settings_Main_to_Segment(main, sub);
    sub.LS_method.Set_Array_Vector_Use_Direction(sub.array2);
    return 0;
}

} // namespace

void Delete_Jacobian_Files(const Data_Set& ds)
{
    for (const char* name : {ds.grrowt, ds.grrowtip}) {
        if (FILE* f = std::fopen(name, "wt")) std::fclose(f);
        Delete_File(name);
    }
}

void Copy_Inversion_Settings_Main_to_Segment(const Data_Set& main, Data_Set& sub)
{
    sub.use_single_jacobian_file_segments = main.use_single_jacobian_file_segments;
    LS_Method& ls = sub.LS_method;
    const LS_Method& ml = main.LS_method;
    ls.complex_forward_model = ml.complex_forward_model;
    ls.jacob = ml.jacob;
    ls.incomplete_solve = ml.incomplete_solve;
    ls.reduceside = ml.reduceside;
    ls.use_reference_model = ml.use_reference_model;
    ls.wsdamp = ml.wsdamp;
    ls.ip_damping_factor = ml.ip_damping_factor;
    ls.set_reference_ip_to_zero = ml.set_reference_ip_to_zero;
    ls.wsdampip = ml.wsdampip;
    ls.transip = ml.transip;
    ls.mip_min = ml.mip_min;
    ls.mip_max = ml.mip_max;
    ls.dataconstr = ml.dataconstr;
    ls.eps = ml.eps;
    ls.dataconstrip = ml.dataconstrip;
    ls.epsip = ml.epsip;
    ls.ip_jacobian_scale = ml.ip_jacobian_scale;
    ls.vector_use_direction_component = ml.vector_use_direction_component;
    sub.ip_error_present = main.ip_error_present;
    sub.vector_res_direction_fac = main.vector_res_direction_fac;
    sub.vector_ip_direction_fac = main.vector_ip_direction_fac;
    sub.Data_ip.typeip = main.Data_ip.typeip;
    sub.forward_time_model = main.forward_time_model;
    sub.appres_inv = main.appres_inv;
    sub.use_semi_structured_mesh = main.use_semi_structured_mesh;
    sub.use_dipoles_fem = 0; // the dipole list belongs to the main mesh's data
    sub.Model_grid.always_load_potentials_Jacobian_ram = main.Model_grid.always_load_potentials_Jacobian_ram;
    sub.data_error_present = main.data_error_present;
    sub.long_electrodes = main.long_electrodes;
    sub.sp = main.sp;
    sub.Semistructured.use_dense_rect_mesh = main.Semistructured.use_dense_rect_mesh;
    sub.Semistructured.type_ss_mesh = main.Semistructured.type_ss_mesh;
    sub.Semistructured.type_ss_ver = main.Semistructured.type_ss_ver;
    sub.Model_grid.nudge_point_elec = main.Model_grid.nudge_point_elec;
    sub.Model_grid.Underwater.mode = main.Model_grid.Underwater.mode;
    sub.Model_grid.num_splice_x = main.Model_grid.num_splice_x;
    sub.Model_grid.num_splice_y = main.Model_grid.num_splice_y;
    sub.Model_grid.num_splice = main.Model_grid.num_splice;
    // The segments solve the system the main data set's model asks for (complex with IP).
    sub.Model_grid.Potential_pairs.ipcmplx = main.Model_grid.Potential_pairs.ipcmplx;
    sub.Semistructured.ipcmplx = main.Model_grid.Potential_pairs.ipcmplx;
    sub.num_point_elecs = main.num_point_elecs;
    sub.ntime = 1;
    sub.array = main.array;
    sub.array2 = main.array2;
    const int64_t electrodes = std::min<int64_t>(main.num_point_elecs, sub.point_elec_capacity);
    std::copy(main.point_elec, main.point_elec + std::max<int64_t>(electrodes, 0), sub.point_elec);
    sub.Data_lim_sys = main.Data_lim_sys;
    sub.Data_lim_sys.max_data = std::max(sub.Data_lim_sys.max_data, main.mdata + 1);
    sub.Data_lim_sys.nmodel_max = std::max(sub.Data_lim_sys.nmodel_max, main.Model_grid.nmodel_blocks + 1);
    Trace_Line("Set_DataInv_Array_Lsq lx %d ly %d lz %d nwater %d\n", main.Model_grid.lx, main.Model_grid.ly,
               main.Model_grid.lz, main.Model_grid.nwater);
}

int32_t Forward_Model_Real_Splice(Data_Set& ds, float* rt, float* rm, float* rm_b, float* misfit, float* ydiff,
                                  Window* window)
{
    Trace_Line("Forward_Model_Real start\n");
    Update_Progress("Call splice", 0);
    if (!Data_sub) return 1;
    Segment_IP_Values none;
    const int32_t result = Forward_Model_Subdivide(ds, *Data_sub, rt, rm, rm_b, none, misfit, ydiff, window);
    Trace_Line("Call Forward_Model_Real_Splice call rt[] %8.4f %8.4f rm[] %8.4f %8.4f rmslog %8.4f\n", rt[0], rt[1],
               rm[0], rm[std::min(1, std::max(ds.mdata - 1, 0))], double(*misfit));
    Trace_Line("Forward_Model_Real_Splice end\n");
    return result;
}

namespace {

// The segment's rows in the segment Jacobian file: every datum's row (and, for vector data
// with a direction component, its direction row at index mdata + d) of `length` values.
void Index_Segment_Rows(Segment_Run& run, int32_t kdata, int32_t mdata, int32_t rows_per_datum, int32_t length,
                        int32_t map_start, int64_t& offset)
{
    for (int32_t part = 0; part < rows_per_datum; ++part)
        for (int32_t k = 0; k < kdata; ++k) {
            const size_t d = size_t(run.list[size_t(k)]) + size_t(part) * size_t(mdata);
            run.row_offset[d] = offset;
            run.block_map_start[d] = map_start;
            run.row_length[d] = length;
            offset += length;
        }
}

// The linear-perturbation factors of the IP rows the resort forms beside the resistivity
// rows, and the apparent IP and IP misfit of the perturbed model computed before this one.
struct Perturbation_Factors {
    std::vector<float> cell, datum;
};

bool Prepare_Perturbation_Factors(Data_Set& ds, Perturbation_Factors& f)
{
    if (!ds.rm_lp || !ds.ipm || !ds.ipt) return false;
    f.cell.assign(size_t(ds.Model_grid.nmodel_blocks) + 1, 0.0f);
    f.datum.assign(size_t(ds.mdata) + 1, 0.0f);
    Calculate_Jacobian_IP_Init_Model(ds, f.cell.data());
    Calculate_IP_Weights(ds, ds.rm_lp, f.datum.data());
    ds.Calculate_Linear_Perturbation_Apparent_IP(ds.rm_lp);
    ds.rmslogip = ds.rmsip_saved = Calculate_IP_Data_Misfit(ds);
    return true;
}

} // namespace

int32_t Forward_Model_Subdivide(Data_Set& ds, Data_Set& sub, float* rt, float* rm, float* rm_b,
                                const Segment_IP_Values& ip_values, float* misfit, float* ydiff, Window* window)
{
    Model_Grid& g = ds.Model_grid;
    LS_Method& ls = ds.LS_method;
    Trace_Line("Forward_Model_Subdivide start mem_free_check %lld\n", (long long)Available_Physical_Memory());
    Update_Progress("Start splice", 0);
    Update_Progress("Setting subdivisions", 0);
    char text[600];
    // IP data: the complex model's system, with the IP model beside the resistivity one.
    const bool ip = g.Potential_pairs.ipcmplx != 0;
    if (ip && (!ip_values.ipt || !ip_values.ipm || !ip_values.yip || !ip_values.rms_res || !ip_values.rms_ip)) {
        Segment_Box(window, "The complex forward model of a grid in segments needs the IP model and its values.",
                    "Error Message");
        return 1;
    }
    ds.Set_IP_Norms_From_Resistivity();
    if (ds.array == 16 || ds.array2 == 16) ds.use_single_jacobian_file_segments = 0;
    int32_t failed = Prepare_Work_Copy(ds, sub);
    g.Set_Model_Blocks_Mesh_Limits();
    if (failed == 0) failed = g.Calculate_Cell_Centers();
    g.num_splice = g.num_splice_x * g.num_splice_y;
    Trace_Line("Copy_Inversion_Settings_Main_to_Segment\n");
    if (ip) Update_Progress("Allocating complex splice arrays", 0);

    const int32_t mdata = ds.mdata, nmodel = g.nmodel_blocks, segments = g.num_splice;
    // Vector data with a direction component have a second row per datum behind the first.
    const int32_t per_datum = std::max(ls.vector_data_fac, 1);
    const int64_t rows_total = int64_t(per_datum) * mdata;
    Segment_Run run;
    run.scratch.assign(size_t(mdata) + 1, 0);
    run.flags.assign(size_t(mdata) + 1, 0);
    run.list.assign(size_t(mdata) + 1, 0);
    run.block_map.assign(size_t(segments) * nmodel + 1, 0);
    run.block_map_start.assign(size_t(2 * rows_total) + 1, -1);
    run.row_length.assign(size_t(2 * rows_total) + 1, 0);
    run.row_offset.assign(size_t(2 * rows_total) + 1, 0);
    std::vector<float> rt_segment(size_t(nmodel) + 1), ipt_segment(size_t(nmodel) + 1);
    std::fill(rm, rm + mdata, 0.0f);
    if (ip) std::fill(ip_values.ipm, ip_values.ipm + mdata, 0.0f);

    g.Set_splice_limits(ds.segment_attempt);
    const bool jacob = ls.jacob != 0;
    if (jacob) {
        Delete_Jacobian_Files(ds);
        Delete_Jacobian_Files(sub);
    }
    g.number_nodes_segment_max = 0;
    // The segment Jacobian files are made anew here in both modes: the merge only appends,
    // and rows left by an earlier run (killed, or ended early) would be read as this run's.
    if (failed == 0 && jacob) {
        for (const char* name : {ds.gradsplice, ds.gradsplice_ip}) {
            if (name == ds.gradsplice_ip && !ip) break;
            Delete_File(name);
            FILE* f = std::fopen(name, "wb");
            if (!f) {
                // Without the segment Jacobian file every row would be lost.
                std::snprintf(text, sizeof text, "Error in creating FEM Jacobian file %s", name);
                Update_Progress(text, 0);
                Segment_Box(window, text, "File create error");
                failed = 1;
                break;
            }
            std::fclose(f);
        }
        if (ds.use_single_jacobian_file_segments == 1) Trace_Line("No merge. Use single Jacobian file\n");
    }
    if (failed == 0) Homeless_Data(ds, run.home);
    Trace_Line("Splice loop start mem_free_check %lld\n", (long long)Available_Physical_Memory());

    int64_t offset = 0, node_sum = 0;
    int32_t meshed = 0; // segments that built a mesh: those without data add no nodes
    const int32_t o = g.segment_overlap;
    for (int32_t ix = 0; failed == 0 && ix < g.num_splice_x; ++ix)
        for (int32_t iy = 0; failed == 0 && iy < g.num_splice_y; ++iy) {
            const int32_t s = ix * g.num_splice_y + iy;
            Update_Progress("Splicing grid", float(ix + iy * g.num_splice_x) / float(segments));
            sub.Model_grid.segment_number = s + 1;
            sub.Model_grid.number_segments = segments;
            int32_t i1 = g.splice_x[ix], i2 = g.splice_x[ix + 1], j1 = g.splice_y[iy], j2 = g.splice_y[iy + 1];
            double xleft = g.splice_xpos[ix], xright = g.splice_xpos[ix + 1];
            double yfront = g.splice_ypos[iy], yback = g.splice_ypos[iy + 1];
            // Every datum with an electrode inside, whatever segment took it before.
            std::fill(run.scratch.begin(), run.scratch.end(), 0);
            ds.Find_Data_In_Segment(run.scratch.data(), run.flags.data(), run.list.data(), mdata, xleft, xright,
                                    yfront, yback);
            for (int32_t d = 0; d < mdata; ++d)
                if (run.home[size_t(d)] == s) run.flags[size_t(d)] = 1;
            int32_t kdata = 0;
            for (int32_t d = 0; d < mdata; ++d)
                if (run.flags[size_t(d)]) run.list[size_t(kdata++)] = d;
            if (s < 1024) g.num_data_segment[s] = kdata;
            if (kdata == 0) continue;
            double xmin, xmax, ymin, ymax;
            ds.Check_Data_Limits_in_Splice(run.flags.data(), mdata, xmin, xmax, ymin, ymax);
            while (xleft > xmin && i1 >= 1) xleft = g.xgrid[--i1];
            while (xright < xmax && i2 < g.ngridx - 1) xright = g.xgrid[++i2];
            while (yfront > ymin && j1 >= 1) yfront = g.ygrid[--j1];
            while (yback < ymax && j2 < g.ngridy - 1) yback = g.ygrid[++j2];
            // The overlap, held inside the grid near its edges.
            i1 = std::max(0, i1 - o);
            i2 = std::min(g.ngridx - 1, i2 + o);
            j1 = std::max(0, j1 - o);
            j2 = std::min(g.ngridy - 1, j2 + o);
            if (s < 1024) {
                g.segment_x1[s] = i1, g.segment_x2[s] = i2;
                g.segment_y1[s] = j1, g.segment_y2[s] = j2;
            }
            if (sub.Set_Segment_Work_Copy(ds, s, i1, i2, j1, j2, run.list.data(), kdata) != 0) {
                std::snprintf(text, sizeof text, "The work copy of segment %d (grid lines %d to %d, %d to %d) cannot "
                              "be made.", s + 1, i1, i2, j1, j2);
                Segment_Box(window, text, "Segment Error Message");
                failed = 1;
                break;
            }
            Model_Grid& w = sub.Model_grid;
            // The segment's blocks are the main blocks of its rectangle, layer by layer.
            int32_t* map = run.block_map.data() + int64_t(s) * nmodel;
            const int32_t bx = i2 - i1, by = j2 - j1, mbx = g.ngridx - 1, mby = g.ngridy - 1;
            for (int32_t l = 0, b = 0; l < g.nlayers; ++l)
                for (int32_t j = 0; j < by; ++j)
                    for (int32_t k = 0; k < bx; ++k, ++b) {
                        map[b] = l * mbx * mby + (j1 + j) * mbx + i1 + k;
                        rt_segment[size_t(b)] = rt[map[b]];
                        if (ip) ipt_segment[size_t(b)] = ip_values.ipt[map[b]];
                    }
            // Electrode use of the segment.
            Update_Progress("Calculating number of electrodes used in segment", 0);
            sub.nelec_use = 0;
            for (int32_t e = 0; e < sub.num_point_elecs; ++e)
                if (sub.point_elec[e].used_flag > 0) ++sub.nelec_use;
            w.Potential_pairs.nelecs = sub.num_point_elecs;
            if (Data_Set::Set_Segment_Mesh_Nodes_Conductivity(ds, sub, i1, i2, j1, j2, ip ? 1 : 0) != 0) {
                Segment_Box(window, "Error in segment model conductivity", "Error Message");
                failed = 1;
                break;
            }
            sub.Set_Electrodes_New_Node_Numbers(i1, j1);
            Update_Progress("Set segment values", 0);
            if (!ip) {
                Update_Progress("Real forward model", 0);
                Update_Progress("Real forward model ss mesh", 0);
            }
            int32_t result = sub.SemiStructured_Segment_Model(window);
            Potential_Pairs& store = w.Potential_pairs;
            if (result == 0) {
                if (!ip) Update_Progress("Real forward model start", 0);
                w.Free_Potential_Pairs_Arrays();
                store.ipcmplx = ip ? 1 : 0;
                store.nelecs = sub.num_point_elecs;
                store.kpot = int64_t(sub.nelec_use) * (sub.nelec_use - 1) / 2;
                if (ip) {
                    Delete_File(sub.potentials_nodes);
                    Delete_File(sub.potentials_nodes_i);
                    // Large surveys keep the source potentials in their files and read them as needed.
                    store.use_file = ds.num_point_elecs >= 100000 ? 1 : 0;
                }
                result = Call_Forward_Model_Calculation(sub, window);
                if (result != 0) {
                    std::snprintf(text, sizeof text, "Error in forward modeling number %d!", result);
                    Segment_Box(window, text, "Error Message");
                }
            }
            node_sum += sub.Semistructured.number_nodes_ss;
            ++meshed;
            g.number_nodes_segment_max = std::max(g.number_nodes_segment_max, sub.Semistructured.number_nodes_ss);
            if (result == 0) {
                Update_Progress("Set reading potentials from binary file", 0);
                if (ip) {
                    result = Cal_App_Resis_cmplx_VC(sub, kdata, sub.rm, sub.ipm) != 0 ? 1 : 0;
                } else {
                    result = Cal_App_Resis_Real(sub, kdata, sub.rm, sub.rm_dir) == 1 ? 1 : 0;
                }
            }
            if (result == 0)
                for (int32_t k = 0; k < kdata; ++k) {
                    const int32_t d = run.list[size_t(k)];
                    rm[d] = sub.rm[k];
                    if (rm_b) rm_b[d] = sub.rm_dir[k];
                    if (ip) ip_values.ipm[d] = sub.ipm[k];
                    if (ds.vector_datum && ds.array2 == 16) ds.vector_datum[d] = sub.vector_datum[k];
                    // The complex model puts the direction values of vector data behind the
                    // amplitudes.
                    if (ip && per_datum == 2) {
                        rm[mdata + d] = sub.rm[kdata + k];
                        ip_values.ipm[mdata + d] = sub.ipm[kdata + k];
                    }
                }
            if (result == 0 && jacob) {
                if (ip) {
                    Delete_File(sub.grrowt);
                    Delete_File(sub.grrowtip);
                    result = Finite_Element_Jacobian_Cmplx_data(sub, rt_segment.data(), ipt_segment.data(), sub.rm,
                                                                nullptr, sub.data_error_vector, sub.ip_error_vector,
                                                                sub.data_point, window);
                    ds.Model_grid.complex_jacobian_pre_calculate = w.complex_jacobian_pre_calculate;
                } else {
                    result = Finite_Element_Jacobian_Real_data_ss(sub, 0, rt_segment.data(), sub.rm, window);
                }
                // The merge copies every row the segment wrote, direction rows included.
                const int32_t mdata_segment = sub.mdata;
                sub.mdata = per_datum * kdata;
                if (result == 0 && ds.use_single_jacobian_file_segments != 1)
                    result = Merge_Jacobian_Files_Segment(sub, s, segments, ip ? 1 : 0);
                sub.mdata = mdata_segment;
                Delete_File(sub.grrowt);
                if (ip) Delete_File(sub.grrowtip);
                if (result == 0) {
                    Trace_Line("Splice Copy Jacobian data_segment_limits\n");
                    Index_Segment_Rows(run, kdata, mdata, per_datum, w.nmodel_blocks, s * nmodel, offset);
                }
            }
            sub.Semistructured.Free_Arrays_ss();
            w.Free_Potential_Pairs_Arrays();
            Delete_File(sub.LS_method.jacobfx_file);
            Delete_File(sub.v_file);
            if (ip) Delete_File(sub.v_file_i);
            if (result != 0) failed = 1;
            Trace_Line("Splice end segment j loop\n");
        }
    Trace_Line("Splice loop end mem_free_check %lld\n", (long long)Available_Physical_Memory());
    if (meshed > 0) ds.Semistructured.number_nodes_ss = int32_t(node_sum / meshed);

    if (failed == 0) {
        Update_Progress("Calculating data misfits", 0);
        if (ip) {
            const auto misfit_of = [&] {
                return Cal_App_Resis_Diff_cmplx(ds, *ip_values.rms_res, *ip_values.rms_ip, rm, ip_values.ipm,
                                                ds.data_error_vector, ds.ip_error_vector, ydiff, ip_values.yip,
                                                ds.data_point);
            };
            *misfit = misfit_of();
            int32_t trimmed = 0;
            if (Check_Negative_Apparent_Resistivity_Out_Range_IP(ds, trimmed, rm, ip_values.ipm, ds.data_point,
                                                                 window) == 1)
                *misfit = misfit_of();
            // Values out of range that were written to a trimmed data file end the model, as
            // they do on one mesh.
            if (trimmed) failed = 1;
        } else {
            *misfit = Cal_App_Resis_Diff(ds, 1, rm, rm_b, ydiff, ds.data_error_vector, ds.data_point);
            ds.negative_check_result = Check_Negative_Apparent_Resistivity_Out_Range(ds, rm, ds.data_point, window);
        }
    }
    if (failed == 0 && jacob) {
        Update_Progress("Calculating blocks coordinates and volumes", 0);
        for (int32_t b = 0; b < nmodel; ++b) {
            const Model_Block& k = g.blocks[b];
            float* c = g.blkc + 5 * int64_t(b);
            c[0] = k.xc, c[1] = k.yc, c[2] = k.zc;
            c[3] = k.vol > 0 ? k.vol : std::fabs(k.x[0] - k.x[6]) * std::fabs(k.y[0] - k.y[6]) * std::fabs(k.z[0] - k.z[6]);
        }
        Trace_Line("Jacobian option Calculate_rd()  dataconstr %d dataconstrip %d\n", ls.dataconstr, ls.dataconstrip);
        Update_Progress("Calculating L1-norm for data misfits segments", 0);
        std::vector<float> rd(size_t(rows_total) + 1);
        Calculate_L1_Data_Weights(ls.dataconstr, rows_total, ls.eps, ydiff, rd.data());
        Update_Progress("Resorting and compressing Jacobian segments", 0);
        Perturbation_Factors factors;
        const bool perturbation = !ip && ds.linear_perturbation_ip_cal_jacobian_splice == 1 && ds.Data_ip.typeip > 0;
        if (perturbation && !Prepare_Perturbation_Factors(ds, factors)) {
            Segment_Box(window, "The perturbed model's values of the linear perturbation IP are missing.",
                        "Error Message");
            failed = 1;
        }
        if (failed == 0) {
            // The resort reads the factors while it forms the IP rows.
            ds.lp_cell_factor = perturbation ? factors.cell.data() : nullptr;
            ds.lp_datum_factor = perturbation ? factors.datum.data() : nullptr;
            failed = Resort_Compress_Jacobian_Files_Segments(ds, ip ? 1 : 0, run.row_offset.data(),
                                                             run.block_map_start.data(), run.row_length.data(),
                                                             run.block_map.data(), rd.data());
            ds.lp_cell_factor = ds.lp_datum_factor = nullptr;
        }
        ds.linear_perturbation_ip_cal_jacobian_splice = 0;
        Trace_Line("End main Jacobian\n");
    }
    Update_Progress("Completed forward modelling with segments", 0);
    sub.Semistructured.Free_Arrays_ss();
    sub.Free_Splice_Arrays();
    sub.Free_Data_Set_Arrays();
    Trace_Line("Forward_Model_Subdivide end mem_free_check %lld   numwave %lld  numwave_ip %lld\n",
               (long long)Available_Physical_Memory(), ls.numwave ? (long long)ls.numwave[0] : 0LL,
               ls.numwave_ip ? (long long)ls.numwave_ip[0] : 0LL);
    Update_Progress("End forward modelling with segments", 0);
    return failed;
}
