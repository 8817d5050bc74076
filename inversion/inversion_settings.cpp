// The settings of one inversion run: the user's choices made consistent with the data and the
// machine, the run's working copies of norms, damping factors and IP settings, and the small
// routines that switch and restore them around the first iteration and the IP phases.
#include "inversion/inversion_driver.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"
#include "data/survey_text.h"
#include "inversion/data_weights.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A grid the run cannot divide is one segment for that run; the user's count comes back after it.
void One_Segment_For_The_Run(Data_Set& ds)
{
    Data_Set::Held_Settings& held = ds.held_settings;
    // Both counts go down together, so the callers, which form num_splice as their product
    // afterwards, get 1.
    held.num_splice_x.Impose(ds.Model_grid.num_splice_x, Run_Kind, Held_To, 1);
    held.num_splice_y.Impose(ds.Model_grid.num_splice_y, Run_Kind, Held_To, 1);
}

} // namespace

// Returns 0 when the run can go on, 1 after the box for a mesh layer with too many nodes, or the
// code of Set_Model_Layers_And_Mesh. Without data it returns 0 before any layer or mesh is set.
// The order matters: the IP model is settled before the complex flags, and the segment count
// before the steps that test num_splice.
int32_t Data_Set::Set_Inversion_Model_Settings(Window* window)
{
    (void)window;
    Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    LS_Method& ls = LS_method;
    const bool ip = Data_ip.typeip > 0;
    // The electrode refinement works on one real survey.
    if (ip || ntime > 1) g.shift_point_elec_diff = 0;
    // 1-6: mesh refinement and the IP forward model.
    if (ss.use_dense_rect_mesh != 1) {
        // Raises a count that is too small and leaves a larger one of the user alone.
        ss.nmeshz4 = std::max(ss.nmeshz4, SemiStructured::Least_Dense_Levels(g.meshz));
    }
    // A tank is solved with dipole sources, which only the linear perturbation IP model takes;
    // the run holds that model and gives the user's back when it ends.
    if (ip && g.tank.model == 1 && (ls.complex_forward_model != 0 || Data_lim_sys.cpu_type_solver > 0)) {
        held_settings.complex_forward_model.Impose(ls.complex_forward_model, Run_Kind, Held_To, 0);
        Update_Progress_Result("Tank survey: I.P. by linear perturbation (Type of IP forward model 0), the IP model that "
                               "takes a tank's dipole sources",
                               0);
    } else if (ip && Data_lim_sys.cpu_type_solver > 0) {
        // The tank case is tested first because it needs the opposite value: with the same block
        // solver, a survey that is not a tank is held on the complex IP model.
        held_settings.complex_forward_model.Impose(ls.complex_forward_model, Run_Kind, Held_To, 1);
    }
    // With 1 the reference is zero, with 2 it is the user's value; with other settings ip_refmodel
    // stays as it was.
    if (ls.set_reference_ip_to_zero == 1) ls.ip_refmodel = 0;
    else if (ls.set_reference_ip_to_zero == 2) ls.ip_refmodel = ip_user_set;
    // Has to follow the choice of IP model above, because it clears the complex flags only when
    // complex_forward_model is 0 by then.
    Disable_Complex_Potentials();

    // 7: segments need enough electrodes or grid lines.
    if (g.num_splice_x * g.num_splice_y > 1) {
        // One long direction is enough. With a line minimum of 50, a grid of 60 x 20 lines passes
        // and one of 40 x 40 does not; too few used electrodes refuse the segments whatever the
        // grid.
        if (nelec_use < g.splice_setting_a || (g.ngridx < g.splice_setting_b && g.ngridy < g.splice_setting_b)) {
            // The segments asked for are not run: the box and the main window say so, and
            // what a grid needs for them (a batch run without boxes has the line alone).
            std::snprintf(message_text, sizeof message_text,
                          "Your data set has a model grid of %d %d grid lines with %d electrodes that are used.\nYou "
                          "need a minimum of %d used electrodes and model grid with %d lines to use the splice "
                          "option\nModel splicing disabled for this data set.",
                          g.ngridx, g.ngridy, nelec_use, g.splice_setting_a, g.splice_setting_b);
            if (nbatch != 1) Message_Box(nullptr, message_text, "Message", Box_Ok | Box_Icon_Exclamation);
            Survey_Text_Line(*this,
                             "Segments of %d x %d asked for are not used: they need %d used electrodes and %d grid "
                             "lines in x or y, and the grid has %d x %d lines with %d used electrodes. The model is "
                             "run as one mesh; set the segments to 1 x 1 for this survey.",
                             g.num_splice_x, g.num_splice_y, g.splice_setting_a, g.splice_setting_b, g.ngridx,
                             g.ngridy, nelec_use);
            One_Segment_For_The_Run(*this);
        } else {
            // A run in segments caps the four density settings at 1; smaller values stay.
            g.dist_dense1i = std::min(g.dist_dense1i, 1);
            g.dist_dense2i = std::min(g.dist_dense2i, 1);
            g.dist_dense1f = std::min(g.dist_dense1f, 1.0f);
            g.dist_dense2f = std::min(g.dist_dense2f, 1.0f);
        }
    }
    // Formed after the check above, so a refused request counts as 1 here and in the tests further
    // down.
    g.num_splice = g.num_splice_x * g.num_splice_y;
    // 8: vector arrays are single surveys.
    if (array2 == 16) {
        ntime = 1;
        Vector_para.vector_data_type = 1;
    }
    // 9: layers and the mesh levels.
    if (mdata < 1) return 0;
    int32_t result = Set_Model_Layers_And_Mesh();
    // Done before the result is looked at, so the switch is also cleared when the layers or the
    // mesh failed.
    if (g.num_splice <= 1) use_single_jacobian_file_segments = 0;
    if (result != 0) return result;

    // 11: nodes of a mesh level.
    Update_Progress("Set mesh for point electrodes", 0);
    // A tank starts both directions from the same value and keeps its present nbot_buf; other
    // models take a separate start for x and y.
    if (g.tank.model != 1) {
        g.ixfirst = g.Side_Buffer_First(0);
        g.jyfirst = g.Side_Buffer_First(1);
        g.nbot_buf = g.nbot_buf_base;
        g.buffer_factor = g.buffer_factor_normal;
    } else {
        g.ixfirst = g.xyfirst_tank;
        g.jyfirst = g.xyfirst_tank;
        g.buffer_factor = g.buffer_factor_tank;
    }
    g.Set_Mesh_Node_Counts();
    // The cast comes before the product: 50000 x 50000 nodes are 2.5e9, more than 32 bits hold. A
    // layer of exactly max_nodes_layer nodes is still accepted.
    const int64_t layer_nodes = int64_t(g.lx) * g.ly;
    if (layer_nodes > g.max_nodes_layer) {
        beep_asterisk();
        std::snprintf(message_text, sizeof message_text,
                      "Mesh grid size is too large!\nNumber of nodes in x direction is %d.\nNumber of nodes in x "
                      "direction is %d.\nTotal number of nodes in one mesh layer is %lld\nThis is more than the maximum "
                      "allowed of %lld.",
                      g.lx, g.ly, (long long)layer_nodes, (long long)g.max_nodes_layer);
        Message_Box(nullptr, message_text, "Model Data Error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }

    // 12: the wavelet histogram and the in-place IP Jacobian of segments.
    if (ls.complex_forward_model > 0 || g.num_splice > 1) wave_hist_on = 0;
    // The switch keeps its value just for IP data in more than one segment with the linear
    // perturbation model; in the other cases the run holds it at 0.
    if (!(g.num_splice > 1 && ip && g.Potential_pairs.ipcmplx == 0 && ls.complex_forward_model == 0))
        held_settings.insitu_IP_Jacobian_splice.Impose(insitu_IP_Jacobian_splice, Run_Kind, Held_To, 0);

    // 13: the block solver only pays with many sources and one segment.
    Limits_Record& lim = Data_lim_sys;
    // With 254 used electrodes the block solver is switched off, with 255 in one segment it stays
    // as chosen. Its limits are applied after this decision.
    if (nelec_use < 255 || g.number_segments > 1) lim.cpu_type_solver = 0;
    Limit_Block_Solver_Settings();
    return 0;
}

// Several rules here touch incomplete_solve and data_compression, and later ones overrule earlier
// ones, so their order is part of the result; the memory test near the end has the last word on
// the solver. Returns 1 when the temporary file names do not fit, but only after the other
// settings are made.
int32_t Inversion_Set_Initial_Inversion_Settings(Data_Set& ds, const char* buffer_folder)
{
    Model_Grid& g = ds.Model_grid;
    LS_Method& ls = ds.LS_method;
    const bool ip = ds.Data_ip.typeip > 0;
    const int64_t cells_xy = int64_t(g.ngridx - 1) * (g.ngridx - 1);
    if (cells_xy < g.min_blocks_subdivide) One_Segment_For_The_Run(ds);
    g.num_splice = g.num_splice_x * g.num_splice_y;
    g.number_cells_xy = int32_t(cells_xy);
    std::snprintf(ds.settings_folder, sizeof ds.settings_folder, "%s", buffer_folder);

    if (ds.array2 != 16)
        ds.held_settings.vector_use_direction_component.Impose(ls.vector_use_direction_component, Run_Kind, Held_To, 0);
    ls.Set_Array_Vector_Use_Direction(ds.array2);
    if (ds.appres_inv != 0) ds.remove_negative_calculated = 0;
    ds.Reset_Segment_Parameters();
    // A convergence limit of 0.001 becomes 0.005; larger limits stay.
    ls.cg_convlim = std::max(ls.cg_convlim, 0.005f);
    if (ds.num_subsurface_elecs > 0) ls.reduceside = std::min(ls.reduceside, 1);
    Data_Set::Held_Settings& held = ds.held_settings;
    // Time-lapse data hold three settings under their own kind, so that a single survey coming
    // later can give back exactly these and no others.
    if (ds.ntime > 1) {
        ls.cross_time_damping_copy = ls.cross_time_damping;
        held.line_search.Impose(ls.line_search, Time_Lapse_Kind, Held_To, 0);
        held.data_compression.Impose(ls.data_compression, Time_Lapse_Kind, Held_To, 1);
        held.compress_type.Impose(ls.compress_type, Time_Lapse_Kind, Held_To, 0);
    } else {
        held.line_search.Give_Back(ls.line_search, Time_Lapse_Kind);
        held.data_compression.Give_Back(ls.data_compression, Time_Lapse_Kind);
        held.compress_type.Give_Back(ls.compress_type, Time_Lapse_Kind);
    }
    // The direct solver (0) is run without a compressed Jacobian, whether model resolution forces
    // it or the user chose it, so both branches clear data_compression.
    if (ds.Sens_reso.Cal_Model_Resolution == 1) {
        ls.incomplete_solve = 0;
        ls.data_compression = 0;
    } else if (ls.incomplete_solve == 0) {
        ls.data_compression = 0;
    } else if (ls.data_compression != 0 && ip) {
        // The IP refinement treats the Jacobian as compressed only when compress_type is 1, so an
        // IP run that keeps compression must use that type.
        held.compress_type.Impose(ls.compress_type, Run_Kind, Held_To, 1);
    }
    // After this block appres_inv is 1 only for data with resistance 1, which also may not use the
    // direct solver: 0 becomes 2, while a choice of 1 stays. A 1 that came in with other data
    // becomes 2.
    if (ds.resistance == 1) {
        ds.appres_inv = 1;
        if (ls.incomplete_solve == 0) ls.incomplete_solve = 2;
    } else if (ds.appres_inv == 1) {
        ds.appres_inv = 2;
    }
    if (ls.typeip > 0) {
        if (ls.same_reference_damping_ip == 1) ls.wsdampip = ls.wsdamp;
        // Copied before automatic damping switches the resistivity reference model on, so the IP
        // switch follows the value from before that change.
        ls.use_reference_model_ip = ls.use_reference_model;
        // The floor keeps the IP damping, which is this factor times the resistivity damping, from
        // vanishing: 0 becomes 0.001.
        ls.ip_damping_factor = std::clamp(ls.ip_damping_factor, 0.001f, 1.0f);
        if (ls.auto_ip_damping == 1) {
            held.use_reference_model.Impose(ls.use_reference_model, Run_Kind, Held_To, 1);
            ls.wsdampip = std::max(ls.wsdampip, 0.001f);
        }
    }
    // Reads the switch after automatic damping may have set it. A user's 0 with automatic damping
    // is copied as 0 above, and becomes 1 here when there are fixed regions.
    if (ls.use_reference_model > 0 && ip && ds.Fix_regions.nfix > 0) ls.use_reference_model_ip = 1;
    ls.model_resolution = ds.Sens_reso.Cal_Model_Resolution == 1 ? 1 : 0;
    const bool names_fit = ds.Set_Temporary_File_Names(buffer_folder);

    g.Set_Water_Levels();
    g.number_nodes_segment_max = 0;
    ds.Sens_reso.sens_aver = ds.Sens_reso.sens_min = ds.Sens_reso.sens_max = 0;

    if (!ip) {
        g.Potential_pairs.ipcmplx = 0;
    } else {
        if (ls.complex_forward_model > 0) g.Potential_pairs.ipcmplx = 1;
        // Overrules the 0 that an apparent resistivity inversion set earlier, as soon as one datum
        // lacks a valid IP value.
        if (ds.num_valid_ip < ds.mdata) ds.remove_negative_calculated = 1;
        // Time-lapse data with IP run uncompressed, although the time-lapse block above asked for
        // compression.
        if (ds.ntime > 1) ls.data_compression = ls.compress_type = 0;
    }
    // The reference is a natural logarithm, so the product must be positive: resav 100 with a
    // factor of 1 gives 4.605.
    ls.refmodel = std::log(ds.resav * ls.reference_model_factor);
    ls.ip_refmodel = 0;
    ls.ip_refmodel_ori = 0; // an IP run sets it; a run without IP has none of a run before

    // The direct method needs the Jacobian and the normal matrix in memory.
    const double w = 0.9 * double(ds.Data_lim_sys.Mem_free_byte);
    double v = 4.0 * double(ds.mdata) * double(g.nmodel_blocks);
    if (ls.vector_data_fac == 2) v *= 2.0;
    const double A = 8.0 * double(g.nmodel_blocks) * double(g.nmodel_blocks);
    // Sizes are in bytes, as doubles so that they cannot overflow. 10000 data and 50000 blocks
    // need 2.0e9 for the Jacobian and 2.0e10 for the normal matrix. With 1.6e10 free the limit is
    // 1.44e10: the matrix does not fit, so the incomplete solver is taken, but the Jacobian does,
    // so compression is not forced.
    if (v > w || A > w) {
        ls.incomplete_solve = 2;
        if (v > w) ls.data_compression = 1;
    }
    if (ls.incomplete_solve == 0) ds.band_width = 0;
    if (ds.appres_inv > 0) ls.dataconstr = 1;
    Trace_Line("Inversion_Set_Initial_Inversion_Settings incomplete_solve %d data_compression %d\n",
               ls.incomplete_solve, ls.data_compression);
    return names_fit ? 0 : 1;
}

// Starts the least-squares run: working copies of the damping first, then the arrays, then the
// starting references and weights that fill them. Returns 1 as soon as an allocation fails,
// leaving the later steps undone.
int32_t Data_Set::Set_Initial_Settings_LeastSquares()
{
    LS_Method& ls = LS_method;
    ls.run_started = 1;
    if (ntime > 1) ls.incomplete_solve = 2;
    ls.al_inc_copy = ls.al_inc;
    ls.ip_damping_factor_copy = ls.ip_damping_factor;
    ls.fmarqm_save = ls.fmarqm;
    ls.cross_time_damping_copy = ls.cross_time_damping;
    ls.fmarq1_save = ls.fmarq1;
    ls.fmarq1_copy = ls.fmarq1;
    // A damping of 0.2 with an IP factor of 0.25 starts the IP damping at 0.05.
    ls.fmarqip = ls.ip_damping_factor * ls.fmarq1;
    ls.fmarq = ls.fmarq1;
    ls.jacob = 1;
    ip_in_resistivity_inversion_factor = 1;
    ls.jacobian_entries = int64_t(ls.vector_data_fac) * ls.complex_ip_array * mdata * Model_grid.nmodel_blocks;
    // Kept in 64 bits, as the square of 50000 blocks is already 2.5e9.
    ls.hessian_entries = int64_t(Model_grid.nmodel_blocks) * Model_grid.nmodel_blocks;
    nitcount = 0;
    rmslogip = rmslog = ip_misfit_out = rmslogip_prev = rmslog_prev = rms2 = 0;
    // The limit is kept as a logarithm: a factor of 10 allows a change of 2.303. The factor must
    // be positive.
    max_log_change = std::log(max_change_factor);

    if (Allocate_Resistivity_Data_Inversion_Arrays() != 0 || Allocate_Resistivity_Model_Inversion_Arrays() != 0 ||
        Allocate_IP_Inversion_Arrays() != 0)
        return 1;
    const int64_t P = int64_t(Model_grid.nmodel_blocks) * ntime;
    // Arrays of an earlier run are released first, as their size follows the present blocks and
    // series.
    Release_Array(rt_ref);
    Release_Array(ipt_ref);
    rt_ref = Allocate_Array<float>(size_t(P) + 1);
    ipt_ref = Allocate_Array<float>(size_t(P) + 1);
    if (!rt_ref || !ipt_ref) {
        Report_Allocation_Failure("the reference models", !rt_ref ? "rt_ref\n" : "ipt_ref\n");
        return 1;
    }
    if (ls.use_reference_model > 0) {
        std::fill(rt_ref, rt_ref + P, ls.refmodel);
        if (Data_ip.typeip > 0 && ls.use_reference_model_ip > 0) {
            // Both forms of the IP reference are cleared, since the fill below takes the
            // transformed one.
            if (ls.set_reference_ip_to_zero == 1) ls.ip_refmodel = ls.ip_refmodel_trans = 0;
            std::fill(ipt_ref, ipt_ref + P, ls.ip_refmodel_trans);
        }
    }
    Set_Data_Error_Weights(*this);
    // Vector data keep their per-datum records (angle, cosine and geometric term, then the
    // calculated components the forward model leaves) for the whole run: the forward model,
    // the Jacobian and the inverse-model file read them. Room for both components of every
    // datum of every series, as the direction rows follow the amplitude rows.
    Release_Array(vector_datum);
    if (array2 == 16) {
        vector_datum = Allocate_Array<Vector_Datum>(2 * size_t(mdata_time_total) + 1);
        if (!vector_datum) {
            Report_Allocation_Failure("the vector array records", "vector_datum\n");
            return 1;
        }
        for (int64_t i = 0; i < int64_t(mdata_time_total); ++i) {
            vector_datum[i].gfacm = float(data_point[i].gfacm);
            vector_datum[i].angle = float(data_point[i].dipole_angle);
            // std::cos works in radians, so dipole_angle has to be in radians: 1.0472 gives 0.5.
            vector_datum[i].cos_angle = std::cos(vector_datum[i].angle);
        }
        // With data errors off, Calculate_IP_Data_Misfit leaves the amplitude residuals undivided,
        // like the direction residuals that follow them in yip.
        if (ls.vector_data_fac == 2) data_error_present = 0;
    }
    const int64_t rows = int64_t(ls.vector_data_fac) * mdata * ntime;
    // Weights of 1 let each row count alike at the start. rdip may be null, rd_res may not.
    std::fill(rd_res, rd_res + rows, 1.0f);
    if (rdip) std::fill(rdip, rdip + rows, 1.0f);
    return 0;
}

// ---- State routines ----

void LS_Method::Save_L1L2_Norms()
{
    // Must run before Set_Norms_First_Iteration, which overwrites these same five fields. There is
    // one saved set, so saving again after the switch would replace the user's norms with those of
    // the first iteration.
    dataconstr_save = dataconstr;
    modelconstr_save = modelconstr;
    dataconstrip_save = dataconstrip;
    modelconstrip_save = modelconstrip;
    time_constraint_type_save = time_constraint_type;
}

void LS_Method::Restore_Norms_After_First_Iteration()
{
    dataconstr = dataconstr_save;
    modelconstr = modelconstr_save;
    dataconstrip = dataconstrip_save;
    modelconstrip = modelconstrip_save;
    time_constraint_type = time_constraint_type_save;
}

// An IP data norm of 0 means root mean square in the misfit routines, so the first iteration does
// not use the L1 misfit there.
void LS_Method::Set_Norms_First_Iteration()
{
    time_constraint_type = 2;
    Zero_Norm_Flags();
}

// Leaves time_constraint_type alone, unlike the first-iteration switch that calls it.
void LS_Method::Zero_Norm_Flags() { dataconstr = modelconstr = dataconstrip = modelconstrip = 0; }

// Records the norms in force at the moment of the call, so a call during the first iteration
// records zeros.
void Set_LCurve_Norms(Data_Set& ds)
{
    ds.LCurve.norm_model = ds.LS_method.modelconstr;
    ds.LCurve.norm_data = ds.LS_method.dataconstr;
}

void LS_Method::Save_Reference_Damping()
{
    wsdamp_save = wsdamp;
    wsdampip_save = wsdampip;
}

// Needs an earlier Save_Reference_Damping; the pair holds one level.
void LS_Method::Restore_Reference_Damping()
{
    wsdamp = wsdamp_save;
    wsdampip = wsdampip_save;
}

// Takes the damping of the run back to its starting value fmarq1 and renews the saved copies,
// without touching arrays or counters.
void LS_Method::Initialise_Damping_Factors()
{
    al_inc_copy = al_inc;
    ip_damping_factor_copy = ip_damping_factor;
    cross_time_damping_copy = cross_time_damping;
    fmarqm_save = fmarqm;
    fmarq1_save = fmarq1_copy = fmarq = fmarq1;
    fmarqip = ip_damping_factor * fmarq1;
    jacob = 1;
}

// Works only for a sequential IP run. Flag 0 saves the three IP switches and turns them off for
// the resistivity phase; flag 1 brings them back. Calls must alternate: a second 0 would save the
// zeros, and the next 1 would leave IP off.
void Data_Set::Restore_IP_Settings(int32_t flag)
{
    LS_Method& ls = LS_method;
    if (ls.sequential_ip != 1) return;
    // Cleared for both flags and not given back here, so the IP phase uses linear perturbation.
    ls.complex_forward_model = 0;
    if (flag == 0) {
        typeip_save = Data_ip.typeip;
        ip_inversion_save = ls.typeip;
        model_ip_flag_save = Model_grid.typeip;
        Data_ip.typeip = ls.typeip = Model_grid.typeip = 0;
    } else if (flag == 1) {
        Data_ip.typeip = typeip_save;
        ls.typeip = ip_inversion_save;
        Model_grid.typeip = model_ip_flag_save;
    }
}

// Not to be called between the two calls of Restore_IP_Settings: typeip is 0 there for the time
// being, sequential_ip would be cleared, and the call with flag 1 would return before bringing IP
// back.
void Data_Set::Disable_Sequential_IP()
{
    if (Data_ip.typeip == 0) LS_method.sequential_ip = 0;
}

// Only clears: with a complex forward model chosen, both flags keep their values. The grid and the
// mesh hold one each, and they are cleared together.
void Data_Set::Disable_Complex_Potentials()
{
    if (LS_method.complex_forward_model != 0) return;
    Model_grid.Potential_pairs.ipcmplx = 0;
    Semistructured.ipcmplx = 0;
}
