// The forward-model drivers: the entry of every forward model, from the model's
// resistivities to the calculated values, residuals and misfit of the data.
//
// A real forward model maps the model to the mesh cells, builds the mesh, solves every source
// (assembly, compressed rows, then the solver road chosen by cpu_type_solver), forms the
// calculated values from the source-pair potentials and the misfit. Any failing step ends the
// model with its code after its box; the mesh arrays are released and the work files of the
// solve deleted on every path.
#include "forward/forward_model.h"

#include "core/data_set.h"
#include "core/number_text.h"
#include "core/program_instances.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"
#include "forward/apparent_resistivity.h"
#include "forward/block_solver.h"
#include "forward/data_misfit.h"
#include "data/data_checks.h"
#include "inversion/data_weights.h"
#include "jacobian/complex_jacobian.h"
#include "jacobian/finite_element_jacobian.h"
#include "jacobian/wavelet_compression.h"

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cstdio>

namespace {

void Box(Window* window, const char* text, const char* caption, unsigned style = Box_Ok | Box_Icon_Exclamation)
{
    Trace_Line("%s\n", text);
    Message_Box(window, text, caption, style);
}

template <class... Values>
void Box_Format(Window* window, const char* caption, const char* format, Values... values)
{
    char text[600];
    std::snprintf(text, sizeof text, format, values...);
    Box(window, text, caption);
}

int32_t Segments(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    g.num_splice = g.num_splice_x * g.num_splice_y;
    return g.num_splice;
}

// The Jacobian of a one-mesh model with its compression: the L1 weights of the residuals
// weight the diagonal sums. Every data row (the direction rows of vector data too) is
// compressed, as the compressed solve reads them all.
int32_t Jacobian_And_Compression(Data_Set& ds, const float* ydiff, float* rt, float* rm, const char* progress,
                                 Window* window)
{
    LS_Method& ls = ds.LS_method;
    const int64_t rows = int64_t(ls.vector_data_fac) * ds.mdata;
    float* rd = nullptr;
    if (ls.data_compression != 0 && ls.compress_type == 1) {
        rd = Allocate_Array<float>(size_t(rows) + 1);
        if (!rd) {
            Report_Allocation_Failure("the Jacobian compression", "rd");
            return 1;
        }
        Calculate_L1_Data_Weights(ls.dataconstr, rows, ls.eps, ydiff, rd);
    }
    Update_Progress(progress, 0);
    int32_t result = Finite_Element_Jacobian_Real_data_ss(ds, 0, rt, rm, window);
    Trace_Line("Forward_Model_Real_Single Compress_Jacobian_File  LS_method.Compress_Jacobian_Separate_Flag() %d\n",
               ls.Compress_Jacobian_Separate_Flag());
    if (result == 0 && ls.Compress_Jacobian_Separate_Flag() == 1) {
        Trace_Line("Compress_Jacobian_File_Inv() call nitcount %d nit %d\n", ds.nitcount, ls.nit);
        result = Compress_Jacobian_Data(ds, rows, ds.grrowt, rd);
        Trace_Line("Compress_Jacobian_File_Inv() end\n");
    }
    Release_Array(rd);
    return result;
}

// Free space of the buffer folder's drive now, in bytes: the drive the work files go to.
int64_t Buffer_Free_Bytes(const Data_Set& ds)
{
    return Drive_Free_Bytes(Drive_Of_Path(ds.System_config.buffer_folder));
}

// Disk space of the node potentials of `electrodes` sources at `bytes` per mesh node, reduced
// for segments (only about one segment's worth at a time) and halved for the adaptive mesh.
int64_t Node_Potentials_Disk_Bytes(Data_Set& ds, int64_t electrodes, int64_t bytes)
{
    const Model_Grid& g = ds.Model_grid;
    int64_t needed = electrodes * (int64_t(g.lx) * g.ly * (int64_t(g.lz) + g.nwater)) * bytes;
    const int32_t splice = Segments(ds);
    if (splice > 2) needed = int64_t(double(needed) / ((splice - 1.25) * (splice - 1.25)));
    if (!ds.Semistructured.use_dense_rect_mesh) needed /= 2;
    return needed;
}

} // namespace

int32_t Forward_Model_LS(Data_Set& ds, Window* window)
{
    Trace_Line("\nForward_Model_LS enter dataconstr %d\n", ds.LS_method.dataconstr);
    return Select_Forward_Model(ds, ds.LS_method.dataconstr, ds.rt, ds.rm, ds.rm_dir, ds.ipt, ds.ipm, &ds.rmslog,
                                ds.ydiff, ds.yip, &ds.rmslog_res, &ds.rmslogip, window);
}

int32_t Select_Forward_Model(Data_Set& ds, int32_t dataconstr, float* rt, float* rm, float* rm_b, float* ipt,
                             float* ipm, float* rmslog, float* ydiff, float* yip, float* rmslog_res, float* rmsip,
                             Window* window)
{
    const Model_Grid& g = ds.Model_grid;
    Trace_Line("Select_Forward_Model lx %d ly %d lz %d dataconstr %d\n", g.lx, g.ly, g.lz, dataconstr);
    if (ds.Data_ip.typeip == 0 || ds.LS_method.complex_forward_model == 0) {
        const int32_t result = Forward_Model_Real(ds, dataconstr, rt, rm, rm_b, rmslog, ydiff, window);
        *rmslog_res = *rmslog;
        return result;
    }
    Trace_Line("Forward_Model_Cmplx\n");
    int32_t result = Forward_Model_Cmplx(ds, rt, rm, ipt, ipm, rmslog, ydiff, yip, rmslog_res, rmsip, window);
    // The complex model keeps the calculated directions behind the amplitudes (and the IP
    // directions behind the apparent IP); the misfit of an iteration and the IP misfit read
    // them where the real model and the IP arrays keep them.
    if (result == 0 && ds.array2 == 16 && ds.LS_method.vector_use_direction_component == 1) {
        const int64_t m = ds.mdata;
        if (rm_b) std::copy(rm + m, rm + 2 * m, rm_b);
        if (ipm == ds.ipm && ds.ipm_dir) std::copy(ipm + m, ipm + 2 * m, ds.ipm_dir);
    }
    // The resistivity Jacobian of one mesh compressed after the complex model, weighted by the
    // L1 weights of its residuals.
    LS_Method& ls = ds.LS_method;
    if (ls.jacob > 0 && result == 0 && ls.data_compression != 0 && ls.compress_type == 1 && Segments(ds) <= 1) {
        const int64_t rows = int64_t(ls.vector_data_fac) * ds.mdata;
        float* rd = Allocate_Array<float>(2 * size_t(ds.mdata) + 1);
        if (!rd) {
            Report_Allocation_Failure("the Jacobian compression", "rd");
            return 1;
        }
        Calculate_L1_Data_Weights(dataconstr, rows, ls.eps, ydiff, rd);
        Update_Progress("Jacobian matrix data compression", 0);
        Trace_Line("Compress_Jacobian_FileOne__Inv call dataconstr %d\n", dataconstr);
        result = Compress_Jacobian_File_One_Inv(ds, rows, ds.grrowt, rd);
        Release_Array(rd);
    }
    return result;
}

int32_t Forward_Model_Cmplx(Data_Set& ds, float* rt, float* rm, float* ipt, float* ipm, float* rmslog, float* ydiff,
                            float* yip, float* rmslog_res, float* rmsip, Window* window)
{
    Model_Grid& g = ds.Model_grid;
    Potential_Pairs& store = g.Potential_pairs;
    const int32_t jacob = ds.LS_method.jacob;
    Trace_Line("Forward_Model_Cmplx start\n");
    // The complex system is chosen when the mesh is built; the mesh takes the electrodes'
    // nodes of fresh mesh coordinates. Any step that fails ends the model.
    store.ipcmplx = 1;
    store.nelecs = ds.num_point_elecs;
    g.Free_Potential_Pairs_Arrays();
    store.use_file = ds.num_point_elecs >= 100000 ? 1 : 0;
    // A grid in segments builds only the segment meshes; the main mesh gives them the cells.
    const bool segments = Segments(ds) != 1;
    int32_t result = ds.Set_Model_Mesh_XYZ();
    if (result == 0) {
        ds.Set_Model_Blocks_Volumes_And_Mesh_Limits();
        if (!segments) result = ds.Start_SemiStructured(window);
    }
    bool boxed = true; // the early ends have reported themselves
    if (result == 0) {
        Update_Progress("Complex Forward Modeling", 0);
        Update_Progress("Setting mesh complex conductivity", 0);
        result = g.Set_Conductivity_Cmplx(rt, ipt, g.cell_cond, g.cell_cond_imag);
        if (result != 0)
            Box_Format(window, "Message", "Error number %d in Set_Conductivity_Cmplx\nin Forward_Model_Cmplx", result);
    }
    if (result == 0) {
        g.Shift_Mesh_Conductivity();
        if (jacob != 0) Delete_File(ds.gradarra_cmplx);
        Delete_File(ds.potentials_nodes);
        Delete_File(ds.potentials_nodes_i);
        if (jacob == 1) {
            Update_Progress("Checking disk space for complex forward modeling", 0);
            const int64_t mesh = int64_t(g.lx) * g.ly * (int64_t(g.lz) + g.nwater);
            const int64_t needed = Node_Potentials_Disk_Bytes(ds, ds.nelec_use, 8);
            const int64_t available = Buffer_Free_Bytes(ds);
            if (available < needed) {
                beep_asterisk();
                char need[Value_Text_Capacity], have[Value_Text_Capacity];
                Box_Format(window, "Error Message",
                           "Insufficient disk space for complex\nJacobian matrix potentials!\nSpace needed is "
                           "%sGB. Space available is %sGB\nNumber of electrodes used %d\nMesh size "
                           "%dx%dx%d=%d\nNumber of segments %d\n",
                           format_gigabytes(need, double(needed) / double(1LL << 30)),
                           format_gigabytes(have, double(available) / double(1LL << 30)), ds.nelec_use,
                           g.lx, g.ly, g.lz + g.nwater, int32_t(mesh), Segments(ds));
                result = 1;
            }
        }
    }
    if (result == 0) {
        Update_Progress("Selecting complex forward modeling method", 0);
        if (segments) {
            // Values, misfits and the compressed Jacobians of all data, segment by segment.
            Segment_IP_Values ip_values;
            ip_values.ipt = ipt, ip_values.ipm = ipm, ip_values.yip = yip;
            ip_values.rms_res = rmslog_res, ip_values.rms_ip = rmsip;
            result = Data_sub ? Forward_Model_Subdivide(ds, *Data_sub, rt, rm, nullptr, ip_values, rmslog, ydiff,
                                                        window)
                              : 1;
            boxed = false; // a failed segment model is the complex model's failure
        } else {
            result = ds.Forward_Model_FEM_MKL_ll_ss(window);
            Update_Progress("End Forward Complex Modeling", 0);
            if (result == 0) result = Cal_App_Resis_cmplx_VC(ds, ds.mdata, rm, ipm);
        }
    }
    if (result == 0 && !segments) {
        Update_Progress("Calculating data misfits", 0);
        *rmslog = Cal_App_Resis_Diff_cmplx(ds, *rmslog_res, *rmsip, rm, ipm, ds.data_error_vector,
                                           ds.ip_error_vector, ydiff, yip, ds.data_point);
        Update_Progress("End calculating potentials", 0);
        if (Calculated_Values_Out_Of_Range(ds, rm, ipm)) {
            Update_Progress("Negative calculated apparent resistivity or large range of resistivity/I.P. values", 0);
            if (ds.remove_negative_calculated == 1) {
                Reset_Out_Of_Range_Calculated_Values(ds, rm, ipm, ds.data_point);
                *rmslog = Cal_App_Resis_Diff_cmplx(ds, *rmslog_res, *rmsip, rm, ipm, ds.data_error_vector,
                                                   ds.ip_error_vector, ydiff, yip, ds.data_point);
            } else if (ds.appres_inv == 0 || ds.appres_inv == 3) {
                Update_Progress("Dumping negative values", 0);
                Save_Postive_App_Res_IP(ds, rm, ipm, window);
                result = 1;
            }
        }
    }
    if (result == 0 && jacob != 0 && !segments) {
        Delete_File(ds.grrowt);
        Delete_File(ds.grrowtip);
        Update_Progress("Calculating FEM complex partial derivatives 2", 0);
        result = Finite_Element_Jacobian_Cmplx_data(ds, rt, ipt, rm, nullptr, ds.data_error_vector,
                                                    ds.ip_error_vector, ds.data_point, window);
        boxed = false;
    }
    if (result != 0 && !boxed) {
        beep_asterisk();
        Box_Format(window, "Error Message", "Error %d in complex forward modelling!", result);
    } else if (result == 0) {
        Update_Progress("End forward modeling", 0);
    }
    g.Free_Potential_Pairs_Arrays();
    Trace_Line("Forward_Model_Cmplx Invinput.Semistructured.Free_Arrays_ss() splice %d\n", Segments(ds));
    ds.Semistructured.Free_Arrays_ss();
    Delete_File(ds.LS_method.jacobfx_file);
    Delete_File(ds.v_file);
    Delete_File(ds.v_file_i);
    store.ipcmplx = 0; // the next real model builds a real system
    return result;
}

int32_t Forward_Model_Real(Data_Set& ds, int32_t dataconstr, float* rt, float* rm, float* rm_b, float* misfit,
                           float* ydiff, Window* window)
{
    Update_Progress("Forward Modeling Real", 0);
    Trace_Line("\nEnter Data_Set::Start Forward_Model_Real\n");
    int32_t result = ds.Set_Model_Mesh_XYZ();
    if (result == 0) {
        ds.Set_Model_Blocks_Volumes_And_Mesh_Limits();
        Update_Progress("Set mesh conductivity", 0);
        result = ds.Model_grid.Set_Conductivity(rt);
        if (result > 0)
            Box_Format(window, "Message", "Error number %d in Set_Conductivity\nin Forward_Model_Real", result);
    }
    if (result == 0) {
        Update_Progress("Adjust mesh conductivity", 0);
        ds.Model_grid.Shift_Mesh_Conductivity();
        Delete_File(ds.potentials_nodes);
        Delete_File(ds.grrowt);
        if (Segments(ds) == 1) {
            result = Forward_Model_Real_Single(ds, dataconstr, rt, rm, rm_b, misfit, ydiff, window);
            if (result > 0) Box_Format(window, "Message", "Error %d in Forward_Model_Real_Single", result);
        } else {
            result = Forward_Model_Real_Splice(ds, rt, rm, rm_b, misfit, ydiff, window);
            if (result > 0) Box_Format(window, "Message", "Error %d in Forward_Model_Real_Subdivide", result);
        }
        Trace_Line("\nEnd Data_Set::Start Forward_Model_Real\n");
    }
    Delete_File(ds.LS_method.jacobfx_file);
    Delete_File(ds.v_file);
    return result;
}

int32_t Forward_Model_Real_Single(Data_Set& ds, int32_t dataconstr, float* rt, float* rm, float* rm_b,
                                  float* misfit, float* ydiff, Window* window)
{
    Trace_Line("Forward_Model_Real_Single splice %d dataconstr %d\n", Segments(ds), dataconstr);
    ds.Model_grid.Potential_pairs.ipcmplx = 0; // the mesh is built for a real system
    int32_t result = ds.Start_SemiStructured(window);
    if (result == 0) {
        Potential_Pairs& store = ds.Model_grid.Potential_pairs;
        store.nelecs = ds.num_point_elecs;
        ds.Model_grid.Free_Potential_Pairs_Arrays();
        store.ipcmplx = 0;
        store.kpot = int64_t(ds.nelec_use) * (ds.nelec_use - 1) / 2;
        Update_Progress("Selecting forward modeling method", 0);
        result = Call_Forward_Model_Calculation(ds, window);
        if (result != 0) Box_Format(window, "Error Message", "Error in forward modeling number %d!", result);
    }
    if (result == 0) {
        const int32_t values = Cal_App_Resis_Real(ds, ds.mdata, rm, rm_b);
        Update_Progress("Calculating data misfits", 0);
        *misfit = Cal_App_Resis_Diff(ds, 1, rm, rm_b, ydiff, ds.data_error_vector, ds.data_point);
        Trace_Line("rmslog %12.4e\n", double(*misfit));
        ds.negative_check_result = Check_Negative_Apparent_Resistivity_Out_Range(ds, rm, ds.data_point, window);
        result = values;
        if (values != 1 && ds.LS_method.jacob != 0)
            result = Jacobian_And_Compression(ds, ydiff, rt, rm, "Calculating FEM Jacobian", window);
    }
    Trace_Line("Forward_Model_Real_Single Semistructured.Free_Arrays_ss() splice %d\n", Segments(ds));
    ds.Semistructured.Free_Arrays_ss();
    Update_Progress("End forward modeling", 0);
    return result;
}

int32_t Forward_Model_Real_Time(Data_Set& ds, int32_t jt, float* rt, float* rm, float* misfit, float* ydiff,
                                float unused, Window* window)
{
    (void)unused;
    Model_Grid& g = ds.Model_grid;
    const int64_t model_offset = int64_t(jt) * g.nmodel_blocks;
    const int64_t data_offset = int64_t(jt) * ds.mdata * ds.LS_method.vector_data_fac;
    float* rm_slice = rm + data_offset;
    float* ydiff_slice = ydiff + data_offset;
    float* rm_b = ds.rm_dir ? ds.rm_dir + data_offset : nullptr;
    Trace_Line("Forward_Model_Real_Time jt %d", jt);
    // The mesh is built on fresh mesh coordinates (a mesh built before them would take the
    // electrodes' nodes of the last mesh); a mesh that cannot be built, or a model that cannot
    // be mapped, ends the run.
    Update_Progress("Forward Modelling time", 0);
    int32_t result = ds.Set_Model_Mesh_XYZ();
    if (result == 0) {
        ds.Set_Model_Blocks_Volumes_And_Mesh_Limits();
        result = ds.Start_SemiStructured(window);
    }
    if (result == 0) {
        Update_Progress("Set mesh conductivity", 0);
        result = g.Set_Conductivity(rt + model_offset);
        if (result > 0)
            Box_Format(window, "Message", "Error number %d in Set_Conductivity\nin Forward_Model_Real_Time", result);
    }
    if (result == 0) {
        g.Shift_Mesh_Conductivity();
        Delete_File(ds.potentials_nodes);
        if (ds.LS_method.jacob == 1) {
            Delete_File(ds.gradmatrix);
            // Node potentials of every electrode, in 64 bits: large grids pass 4 GB.
            const int64_t needed = Node_Potentials_Disk_Bytes(ds, ds.num_point_elecs, 4);
            const int64_t available = Buffer_Free_Bytes(ds);
            if (available < needed) {
                beep_asterisk();
                char need[Value_Text_Capacity], have[Value_Text_Capacity];
                Box_Format(window, "Error Message",
                           "Insufficient free disk space for Jacobian matrix calculations!\nDisk space needed is "
                           "%sGB. Space available is %sGB.",
                           format_gigabytes(need, double(needed) / double(1LL << 30)),
                           format_gigabytes(have, double(available) / double(1LL << 30)));
                result = 1;
            }
        }
    }
    if (result == 0) {
        Update_Progress("Selecting forward modeling method", 0);
        result = Call_Forward_Model_Calculation(ds, window);
        if (result != 0) {
            beep_asterisk();
            Box_Format(window, "Error Message", "Error %d in forward modelling!", result);
        }
    }
    if (result == 0) {
        Update_Progress("Calculating potentials", 0);
        Potential_Pairs& store = g.Potential_pairs;
        const int32_t sources = ds.use_dipoles_fem > 0 ? ds.num_cp_dipoles : ds.num_point_elecs;
        if (store.use_file != 1) store.Load_Electrode_Potentials(sources, ds.v_file);
        Update_Progress("Calculating apparent resistivities", 0);
        const int32_t values = Cal_App_Resis_VC(ds, ds.mdata, rm_slice, rm_b);
        g.Free_Potential_Pairs_Arrays();
        Update_Progress("Calculating differences", 0);
        // The series' own records, value flags and errors: a value missing from the first
        // series must not stand in for the calculated value of this one. A data set that
        // holds no records of series jt has only the first series' to compare with.
        if ((ds.array2 == 16 && ds.LS_method.vector_use_direction_component == 1) || jt >= ds.ntime)
            *misfit = Cal_App_Resis_Diff(ds, 1, rm_slice, rm_b, ydiff_slice, ds.data_error_vector, ds.data_point);
        else
            *misfit = Series_Residuals(ds, int64_t(jt) * ds.mdata, ds.mdata, rm, ydiff, ds.data_error_vector,
                                       ds.data_point);
        ds.rmslog_res = *misfit;
        ds.negative_check_result =
            Check_Negative_Apparent_Resistivity_Out_Range(ds, rm_slice, ds.data_point, window);
        result = values;
        if (values != 1 && ds.LS_method.jacob != 0)
            result = Jacobian_And_Compression(ds, ydiff_slice, rt + model_offset, rm_slice,
                                              "Calculating FEM partial derivatives", window);
        Update_Progress("End forward modeling", 0);
    }
    ds.Semistructured.Free_Arrays_ss();
    Trace_Line("Forward_Model_Real_Time Invinput.Semistructured.Free_Arrays_ss()\n");
    Delete_File(ds.LS_method.jacobfx_file);
    Delete_File(ds.v_file);
    return result;
}

int32_t Call_Forward_Model_Calculation(Data_Set& ds, Window* window)
{
    Trace_Line("Call_Forward_Model_Calculation start num_point_elecs %d nelec_use %d\ncall "
               "Forward_Model_FEM_MKL_ll_ss dataconstr %d\n",
               ds.num_point_elecs, ds.nelec_use, ds.LS_method.dataconstr);
    return ds.Forward_Model_FEM_MKL_ll_ss(window);
}

int32_t Data_Set::Forward_Model_FEM_MKL_ll_ss(Window* window)
{
    SemiStructured& ss = Semistructured;
    const int32_t solver = Data_lim_sys.cpu_type_solver;
    Trace_Line("\nenter Data_Set::Forward_Model_FEM_MKL_ll_ss  avx_present %d cpu_type_solver %d num_cxyz %d "
               "number_elements %d dataconstr %d\n",
               avx_present, solver, ss.num_cxyz, ss.number_elements, LS_method.dataconstr);
    char text[160];
    if (forward_time_model > 0) {
        std::snprintf(text, sizeof text, "FEM Modeling T%d-Setting matrices ss", forward_time_model);
        Update_Progress(text, 0);
    }
    const uint64_t start = Tick_Count();
    int32_t result = ss.Set_Up_Cap_Matrix_MKL_Blk(LS_method.jacob, Model_grid.cell_cond, Model_grid.cell_cond_imag,
                                                  LS_method.jacobfx_file, window);
    if (result != 0) {
        Update_Progress("Error in calculating ss capacitence matrix", 0);
        Message_Box(nullptr, "Error in calculating ss capacitence matrix",
                    "Finite-element capacitence matrix real routine", Box_Ok);
        return result;
    }
    if (forward_time_model > 0) std::snprintf(text, sizeof text, "FEM modeling T%d - Setting ss grid", forward_time_model);
    else std::snprintf(text, sizeof text, "FEM Modeling-Setting grid ss");
    Update_Progress(text, 0);
    // The compressed rows are the solver's input: without them there is nothing to solve.
    const int64_t rows = ss.Set_Up_CSR_Matrix_MKL(System_config.buffer_folder);
    time_set += float(Tick_Count() - start);
    if (rows < 1) return 1;
    if (solver == 0) {
        Trace_Line("Call Use_MKL_Solver()\n");
        return Use_MKL_Solver(window);
    }
    Trace_Line("Call Use_BLKFCT_Solver()\n");
    return Use_BLKFCT_Solver(*this, window);
}
