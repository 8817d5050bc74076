// Every settings dialog through its command, once with OK and once with Cancel, against a
// snapshot of every field any of these dialogs edits: OK changes exactly the dialog's own
// fields and the settings coupled to them; Cancel changes nothing but what the dialog changes
// on opening.
#include "settings_dialogs_fixture.h"

#include "core/inversion_parameters.h"
#include "core/trace_file.h"

#include <omp.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using Getter = std::function<double(Data_Set&)>;

// Every field the dialogs edit, by name.
std::vector<std::pair<std::string, Getter>> dialog_fields()
{
    // The position in this list ties a value to its name: Snapshot() stores values in the same
    // order, and Changed() looks the name up by index. Names must be unique, since the results are
    // sets of names. A field missing here goes unnoticed by both tests.
    std::vector<std::pair<std::string, Getter>> f;
// The expression is evaluated anew on whichever data set is passed in, and has to call it `d`, the
// lambda's parameter. The cast brings flags, counts and real numbers to one type, so that they fit
// in one vector.
#define FIELD(name, expression) f.emplace_back(name, [](Data_Set& d) { return double(expression); })
    // Iterations, damping, filters and norms.
    FIELD("nit", d.LS_method.nit);
    FIELD("extra_iterations", d.LS_method.default_extra_iterations);
    FIELD("rms_convergence_limit", d.LS_method.rms_convergence_limit);
    FIELD("line_search_change", d.LS_method.min_rms_delta);
    FIELD("auto_continue", d.LS_method.auto_continue_large);
    FIELD("fmarq1", d.LS_method.fmarq1);
    FIELD("fmarqm", d.LS_method.fmarqm);
    FIELD("first_layer_damping", d.LS_method.first_layer_damping);
    FIELD("first_layer_factor", d.LS_method.first_layer_damping_factor);
    FIELD("ratio_z", d.LS_method.flatness_filter_ratio_z);
    FIELD("weight_x", d.LS_method.flatness_filter_weight_x);
    FIELD("weight_y", d.LS_method.flatness_filter_weight_y);
    FIELD("side_weight", d.LS_method.side_filter_weight);
    FIELD("uniform_weights", d.LS_method.uniform_filter_weights);
    FIELD("reduce_damping", d.LS_method.reduce_damping_factor);
    FIELD("staggered", d.LS_method.staggered_reduction);
    FIELD("extra_reduce", d.LS_method.extra_reduce_damp_L2_L1);
    FIELD("al_inc", d.LS_method.al_inc);
    FIELD("exit_at_min", d.LS_method.exit_at_min_damping);
    FIELD("sens_constraint", d.LS_method.sens_constraint);
    FIELD("bore_damp_fac", d.LS_method.bore_damp_fac);
    FIELD("sens_constraint_ip", d.LS_method.sens_constraint_ip);
    FIELD("sens_reso", d.LS_method.use_sensitivity_damp_reso);
    FIELD("diagonal_xy", d.LS_method.diagonal_filter_xy);
    FIELD("diagonal_vertical", d.LS_method.diagonal_filter_vertical);
    FIELD("diagonal_cross", d.LS_method.diagonal_filter_cross);
    // Not typed in the diagonal filter dialog, but it changes along with that dialog's settings.
    FIELD("ndia_filter", d.LS_method.ndia_filter);
    FIELD("diagonal_weight", d.LS_method.diagonal_filter_weight);
    FIELD("dataconstr", d.LS_method.dataconstr);
    FIELD("eps", d.LS_method.eps);
    FIELD("modelconstr", d.LS_method.modelconstr);
    FIELD("epsm", d.LS_method.epsm);
    FIELD("epsm_auto", d.LS_method.epsm_auto);
    // Has a dialog of its own, yet just opening the norms dialog can change it, even if that is
    // cancelled.
    FIELD("reduceside", d.LS_method.reduceside);
    FIELD("olden", d.LS_method.olden);
    // Reference model, resistivity range, layers and data form.
    FIELD("use_reference", d.LS_method.use_reference_model);
    FIELD("use_reference_ip", d.LS_method.use_reference_model_ip);
    FIELD("wsdamp", d.LS_method.wsdamp);
    FIELD("reference_factor", d.LS_method.reference_model_factor);
    FIELD("reference_type", d.LS_method.reference_model_type);
    FIELD("same_reference_ip", d.LS_method.same_reference_damping_ip);
    // Coupled to wsdamp: while the same damping is used for IP, a number typed for this one is
    // ignored and it follows wsdamp.
    FIELD("wsdampip", d.LS_method.wsdampip);
    FIELD("reference_ip", d.LS_method.set_reference_ip_to_zero);
    FIELD("ip_user_set", d.ip_user_set);
    // Changed by two dialogs, the reference model and the IP options, so it appears in the
    // expected sets of both.
    FIELD("transip", d.LS_method.transip);
    FIELD("rangebound", d.LS_method.limit_resistivity);
    FIELD("rangeup", d.LS_method.rangeup);
    FIELD("rangelow", d.LS_method.rangelow);
    FIELD("barrier_exponent", d.LS_method.barrier_exponent);
    FIELD("barrier_max_weight", d.LS_method.barrier_max_weight);
    FIELD("barrier_filter", d.LS_method.barrier_on_roughness);
    FIELD("rangebound_reference", d.LS_method.reference_resistivity_type);
    FIELD("thick1", d.Model_grid.thick1);
    FIELD("thickinc", d.Model_grid.thickinc);
    FIELD("scaledepth", d.Model_grid.scaledepth);
    FIELD("appres_inv", d.appres_inv);
    FIELD("remove_negative_appres", d.remove_negative_calculated);
    FIELD("geofac_weights", d.use_geofac_weights);
    // Solvers, IP, Jacobian, resolution and dipoles.
    FIELD("incomplete_solve", d.LS_method.incomplete_solve);
    // The solver dialog sets this directly, but the model resolution and the subdivision into
    // segments change it too, because neither goes with the state their presets or earlier cases
    // leave.
    FIELD("data_compression", d.LS_method.data_compression);
    FIELD("scale_cg", d.LS_method.scale_cg);
    FIELD("asm_wave", d.use_asm_sub_wave);
    FIELD("cut_off", d.LS_method.cut_off);
    // Moves together with cut_off: a case that changes one lists both.
    FIELD("cut_off_save", d.LS_method.cut_off_copy);
    FIELD("cg_convlim", d.LS_method.cg_convlim);
    FIELD("cpu_type_solver", d.Data_lim_sys.cpu_type_solver);
    FIELD("nrhs_blk_type", d.Data_lim_sys.nrhs_blk_type);
    // The FEM solver and mesh dialogs both store this, but only the mesh case also changes the
    // copy in System_config.limits, listed further down as lim_sys_cachesz.
    FIELD("cachesz", d.Data_lim_sys.cachesz);
    FIELD("mip_min", d.LS_method.mip_min);
    FIELD("mip_max", d.LS_method.mip_max);
    FIELD("ip_damping", d.LS_method.ip_damping_factor);
    FIELD("epsip", d.LS_method.epsip);
    FIELD("epsmip", d.LS_method.epsmip);
    FIELD("complex_model", d.LS_method.complex_forward_model);
    FIELD("complex_amplitude", d.LS_method.complex_forward_model_type_method_cal_app_values);
    FIELD("sequential_ip", d.LS_method.sequential_ip);
    FIELD("nit_ip", d.LS_method.nit_ip);
    FIELD("potentials_in_memory", d.Model_grid.always_load_potentials_Jacobian_ram);
    FIELD("model_resolution", d.Sens_reso.Cal_Model_Resolution);
    FIELD("psf_output", d.Sens_reso.psf_output());
    FIELD("approx_reso_output", d.Sens_reso.approx_reso_output);
    // Switched by the dipole dialog and again by the mesh dialog, so the mesh case counts it as
    // changed relative to what the dipole case left.
    FIELD("dipoles", d.use_dipoles_fem);
    // Mesh, segments, data file and trace.
    FIELD("meshz", d.Model_grid.meshz);
    FIELD("nbuf_z", d.Model_grid.nbot_buf_base);
    // Stored with the base value when the mesh dialog closes, but unlike the base value it does
    // not come back from the parameter file.
    FIELD("nbot_buf", d.Model_grid.nbot_buf);
    FIELD("ixfirst", d.Model_grid.ixfirst);
    FIELD("jyfirst", d.Model_grid.jyfirst);
    FIELD("ixfirst_normal", d.Model_grid.ixfirst_normal);
    FIELD("jyfirst_normal", d.Model_grid.jyfirst_normal);
    FIELD("buffer_rate", d.Model_grid.buffer_factor_normal);
    FIELD("use_file", d.Model_grid.Potential_pairs.use_file);
    FIELD("rectangular_mesh", d.Semistructured.use_dense_rect_mesh);
    FIELD("nmeshz4", d.Semistructured.nmeshz4);
    FIELD("nmeshz_levels", d.Semistructured.nmeshz_levels);
    FIELD("dist_dense1f", d.Model_grid.dist_dense1f);
    FIELD("dist_dense2f", d.Model_grid.dist_dense2f);
    FIELD("dist_dense1i", d.Model_grid.dist_dense1i);
    FIELD("dist_dense2i", d.Model_grid.dist_dense2i);
    FIELD("distance_based", d.Model_grid.use_dist_electrodes_ss);
    FIELD("ssd_cache", d.Data_lim_sys.ssd_cache);
    FIELD("lim_sys_ssd_cache", d.System_config.limits.ssd_cache);
    FIELD("lim_sys_cachesz", d.System_config.limits.cachesz);
    FIELD("nudge", d.Model_grid.nudge_point_elec);
    FIELD("num_splice_x", d.Model_grid.num_splice_x);
    FIELD("num_splice_y", d.Model_grid.num_splice_y);
    // The product of the two counts above; 2 and 3 in the subdivision case give 6.
    FIELD("num_splice", d.Model_grid.num_splice);
    FIELD("segment_overlap", d.Model_grid.segment_overlap);
    FIELD("outside_segment", d.Model_grid.outside_segment_approx);
    FIELD("shift_segments", d.Model_grid.shift_segments);
    FIELD("asm_amd", d.use_asm_amd);
    FIELD("type_ss_mesh", d.Semistructured.type_ss_mesh);
    FIELD("type_ss_ver", d.Semistructured.type_ss_ver);
    FIELD("adjust_buffer", d.Semistructured.adjust_buffer_nodes);
    // No case lists this as changed, so a dialog that altered it would fail the first test. The
    // subdivision preset sets it before the snapshot is taken.
    FIELD("blocks_per_layer", d.Model_grid.blocks_per_layer);
    FIELD("extra_x", d.Model_grid.extra_first_xgrid);
    FIELD("extra_y", d.Model_grid.extra_first_ygrid);
    FIELD("shift_segment_lines", d.Model_grid.shift_segment_lines);
    FIELD("shift_electrodes", d.Model_grid.shift_point_elec_diff);
    FIELD("elec_shift_damp", d.LS_method.elec_shift_damp);
    FIELD("large_gf_action", d.gf_filter_choice);
    FIELD("auto_remove_negative", d.auto_remove_negative_data);
    FIELD("save_sorted", d.save_sorted_copy);
    FIELD("save_positive_only", d.save_positive_only);
    FIELD("remove_unused_elecs", d.remove_unused_elecs);
    // A global that belongs to no data set: the getter ignores its argument. In the parameter file
    // test, reading it for the fresh data set gives the same variable as before.
    FIELD("trace", trace_file.enabled);
    FIELD("nlayers", d.Model_grid.nlayers);
    FIELD("user_defined_depths", d.Model_grid.user_defined_depths);
    // The depths may not have been allocated yet, in which case 0 stands for them. The check is
    // for null alone: once the array exists it must hold at least the two entries read here and in
    // the next line.
    FIELD("user_depth_1", d.Model_grid.user_depths ? d.Model_grid.user_depths[0] : 0);
    FIELD("user_depth_2", d.Model_grid.user_depths ? d.Model_grid.user_depths[1] : 0);
#undef FIELD
    return f;
}

struct Dialog_Case {
    int command;
    // May be empty. It runs before the Cancel pass and again before the OK pass, so both start
    // from the same values for the fields it sets, even if opening the dialog changed them in
    // between.
    std::function<void(Data_Set&)> preset; // the state the dialog opens on
    // Has no line break at its end; whoever runs it adds one. Control ids are local to the dialog
    // here too: 6151 is a button in the sensitivity dialog and an edit in the mesh settings.
    const char* ok_script;
    // Names from dialog_fields(). A field is found only if its value differs afterwards, so the
    // script must enter something other than what the preset or the earlier cases left.
    std::set<std::string> changed_by_ok;
    std::set<std::string> changed_on_opening; // also by Cancel
};

// Derives the Cancel script from the OK script, so that the same edits are made and then
// abandoned. "check 1242", "press OK", "box Ok" becomes "check 1242", "press Cancel".
std::string cancelled(const std::string& script)
{
    std::string out;
    size_t start = 0;
    while (start < script.size()) {
        // The last line has no line break, so `end` is npos there. The length passed to substr is
        // then far too large, and substr cuts it to what remains.
        const size_t end = script.find('\n', start);
        std::string line = script.substr(start, end - start);
        // Moving to the end of the script after the last line is what stops the loop; npos + 1
        // would wrap round to 0 and start over.
        start = end == std::string::npos ? script.size() : end + 1;
        // The box comes from accepting the dialog, so the cancelled script has none to answer.
        if (line == "box Ok") continue;
        if (line == "press OK") line = "press Cancel";
        // The layer depths dialog is closed with its own pair of buttons, 6170 in the place of OK
        // and 6171 in the place of Cancel.
        if (line == "press 6170") line = "press 6171";
        out += line + "\n";
    }
    return out;
}

// The cases share one data set and build on each other: apart from mdata, nothing is put back
// after a case. Moving a case or changing a typed number can therefore make a later script enter a
// value that is already there, and its field would drop out of the changes found.
const Dialog_Case cases[] = {
    {IDM_ITERATIONS, nullptr, "set 6281 8\nset 6282 3\nset 6283 2\nset 705 1\ncheck 6284\npress OK",
     {"nit", "extra_iterations", "rms_convergence_limit", "line_search_change", "auto_continue"}, {}},
    {IDM_DAMPING_FACTORS, nullptr,
     "set 6261 0.2\nset 6262 0.05\ncheck 6264\nset 718 5\nset 2052 0.5\nset 6266 2\nset 6267 3\nset 6278 1.2\n"
     "check 6268\nset 6270 0.5\ncheck 6273\ncheck 6277\nset 6271 1.1\ncheck 6275\npress OK",
     {"fmarq1", "fmarqm", "first_layer_damping", "first_layer_factor", "ratio_z", "weight_x", "weight_y", "side_weight",
      "uniform_weights", "reduce_damping", "staggered", "extra_reduce", "al_inc", "exit_at_min"},
     {}},
    // Approximate resolution switches the sensitivity constraint on, even when "No" is clicked after.
    {IDM_SENSITIVITY_DAMPING, nullptr, "check 6151\nset 6144 20\ncheck 6147\ncheck 6141\npress OK",
     {"sens_reso", "sens_constraint", "bore_damp_fac", "sens_constraint_ip"}, {}},
    {IDM_DIAGONAL_FILTER,
     [](Data_Set& d) { d.LS_method.diagonal_filter_vertical = d.LS_method.diagonal_filter_cross = 1; },
     "check 7062\nset 7067 2\npress OK", {"diagonal_xy", "diagonal_weight", "ndia_filter"},
     {"diagonal_vertical", "diagonal_cross"}},
    {IDM_NORMS,
     [](Data_Set& d) {
         // A value that opening the dialog replaces, which makes that side effect visible on
         // Cancel as well as on OK.
         d.LS_method.reduceside = 4;
         // Fixes the starting point, so that the option checked by the script is certain to differ
         // from it.
         d.LS_method.olden = 0;
     },
     "check 6242\nset 6243 0.5\ncheck 6245\nset 6246 0.3\ncheck 6250\ncheck 6253\npress OK",
     {"dataconstr", "eps", "modelconstr", "epsm", "epsm_auto", "olden"}, {"reduceside"}},
    {IDM_REFERENCE_MODEL,
     [](Data_Set& d) {
         // Both start switched off, so that switching the reference model on shows up for
         // resistivity and for IP.
         d.LS_method.use_reference_model = d.LS_method.use_reference_model_ip = 0;
         d.LS_method.transip = 1;
         // Needed for the typed reference resistivity, which is stored divided by this: 5 becomes
         // 0.05.
         d.resav = 100;
     },
     "check 7082\nset 1907 0.5\nset 1912 5\ncheck 7084\ncheck 7085\nset 7087 0.3\ncheck 7090\nset 7092 50\npress OK",
     {"use_reference", "use_reference_ip", "wsdamp", "reference_factor", "reference_type", "same_reference_ip",
      "wsdampip", "reference_ip", "transip", "ip_user_set"},
     {}},
    {IDM_RESISTIVITY_RANGE, nullptr,
     "check 6212\nset 6213 10\nset 6214 0.1\nset 6217 6\nset 6218 50\ncheck 6220\ncheck 6216\npress OK",
     {"rangebound", "rangeup", "rangelow", "barrier_exponent", "barrier_max_weight", "barrier_filter",
      "rangebound_reference"},
     {}},
    {IDM_MODIFY_LAYER_THICKNESS, nullptr, "set 6101 1\nset 6102 1.2\nset 1340 2\npress OK",
     {"thick1", "thickinc", "scaledepth"}, {}},
    {IDM_LOG_APPARENT_RESISTIVITY, nullptr, "check 1482\ncheck 7291\npress OK", {"appres_inv", "remove_negative_appres"},
     {}},
    {IDM_GEOMETRIC_FACTOR_WEIGHTS, nullptr, "check 7542\npress OK", {"geofac_weights"}, {}},
    {IDM_LEAST_SQUARES_SOLVER, nullptr,
     "check 6165\ncheck 6138\ncheck 8011\nset 6166 0.005\nset 6167 0.002\npress OK",
     {"data_compression", "scale_cg", "asm_wave", "cut_off", "cut_off_save", "cg_convlim"}, {}},
    // The direct method switches compression off.
    {IDM_LEAST_SQUARES_SOLVER, [](Data_Set& d) { d.LS_method.data_compression = 1; },
     "check 6162\nset 6166 0.01\nset 6167 0.01\npress OK",
     {"incomplete_solve", "data_compression", "cut_off", "cut_off_save", "cg_convlim"}, {}},
    {IDM_FEM_SOLVER, nullptr, "check 7154\ncheck 7162\nset 7326 3000\npress OK",
     {"cpu_type_solver", "nrhs_blk_type", "cachesz"}, {}},
    {IDM_IP_OPTIONS, nullptr,
     "check 6343\nset 6346 5\nset 6347 500\nset 6348 0.2\nset 6350 0.5\nset 6351 0.3\ncheck 6352\ncheck 6363\npress OK",
     {"transip", "mip_min", "mip_max", "ip_damping", "epsip", "epsmip", "complex_model", "complex_amplitude"}, {}},
    {IDM_IP_SEQUENCE, nullptr, "check 7412\nset 7413 8\npress OK", {"sequential_ip", "nit_ip"}, {}},
    {IDM_JACOBIAN_OPTIONS, nullptr, "check 6331\npress OK", {"potentials_in_memory"}, {}},
    // The resolution needs the direct method without compression.
    {IDM_MODEL_RESOLUTION,
     [](Data_Set& d) {
         // This and the next setting are the opposite of what the resolution needs, so OK has to
         // change both and Cancel has to leave both alone.
         d.LS_method.incomplete_solve = 2;
         d.LS_method.data_compression = 1;
     },
     "check 7152\ncheck 7154\ncheck 7157\npress OK",
     {"model_resolution", "psf_output", "approx_reso_output", "incomplete_solve", "data_compression"}, {}},
    {IDM_DIPOLE_FEM, [](Data_Set& d) { d.mdata = 1; }, "check 7132\npress OK", {"dipoles"}, {}},
    {IDM_MESH_SETTINGS, nullptr,
     "check 6113\nset 6115 8\nset 6116 12\nset 6117 1.3\ncheck 6119\ncheck 6122\nset 6120 7\nset 6128 2\n"
     "set 6129 3\ncheck 6155\ncheck 7131\nset 6151 4\ncheck 7311\nset 6182 1\nset 6183 1\nset 6184 2\n"
     "check 6185\ncheck 6188\ncheck 7323\nset 7326 4000\ncheck 7152\npress OK",
     {"meshz", "nbuf_z", "nbot_buf", "ixfirst", "jyfirst", "ixfirst_normal", "jyfirst_normal", "buffer_rate",
      "use_file", "rectangular_mesh", "nmeshz4", "nmeshz_levels", "dist_dense1f", "dist_dense2f", "dist_dense1i",
      "dist_dense2i", "distance_based", "dipoles", "ssd_cache", "lim_sys_ssd_cache", "lim_sys_cachesz", "nudge",
      "segment_overlap", "outside_segment", "shift_segments", "asm_amd", "cachesz", "cpu_type_solver",
      "type_ss_mesh", "type_ss_ver", "adjust_buffer"},
     {}},
    {IDM_REDUCE_SIDE_BLOCKS, nullptr, "check 6252\npress OK", {"reduceside"}, {}},
    {IDM_SEGMENT_OPTIONS, nullptr, "set 7301 5\nset 7302 -3\ncheck 7303\npress OK",
     {"extra_x", "extra_y", "shift_segment_lines"}, {}},
    // Six segments: the settings a divided grid needs come with them.
    {IDM_SUBDIVIDE_MODEL,
     [](Data_Set& d) {
         // 41 x 31 grid lines are 40 x 30 = 1200 blocks, the number set by hand in the next line.
         // The two have to agree when either is changed.
         d.Model_grid.ngridx = 41, d.Model_grid.ngridy = 31;
         d.Model_grid.blocks_per_layer = 1200;
     },
     "set 6182 2\nset 6183 3\nset 6184 5\ncheck 6186\ncheck 6187\npress OK",
     {"num_splice_x", "num_splice_y", "num_splice", "segment_overlap", "outside_segment", "shift_segments",
      "data_compression", "incomplete_solve"},
     {}},
    {IDM_SHIFT_POINT_ELECTRODES, nullptr, "check 7182\nset 7183 2\npress OK", {"shift_electrodes", "elec_shift_damp"}, {}},
    {IDM_LARGE_GEOMETRIC_FACTORS, [](Data_Set& d) { d.mdata = 1; }, "check 7101\ncheck 7108\npress OK",
     {"large_gf_action", "auto_remove_negative"}, {}},
    {IDM_SAVE_DATA_AFTER_READING, nullptr, "check 5412\ncheck 5414\ncheck 5416\npress OK",
     {"save_sorted", "save_positive_only", "remove_unused_elecs"}, {}},
    {IDM_TRACE, nullptr, "check 1242\npress OK\nbox Ok", {"trace"}, {}},
    {IDM_SET_LAYER_DEPTHS, nullptr, "set 6800 1\nset 6801 3\nset 6802\npress 6170",
     {"nlayers", "user_defined_depths", "user_depth_1", "user_depth_2"}, {}},
};

} // namespace

// Adds a before-and-after comparison to the dialog fixture: a test takes a Snapshot(), runs a
// command and asks Changed() which fields differ. It also pins the machine-dependent values that
// the solver dialogs look at, so the expected sets are the same on any computer.
class Settings_Snapshot_Test : public Settings_Dialogs_Test {
protected:
    int threads = 0;
    void SetUp() override
    {
        // Comes first, because the lines below already use the data set.
        Settings_Dialogs_Test::SetUp();
        // The processor and thread count the solver buttons see; no kernel runs here.
        threads = omp_get_max_threads();
        // This setting outlives the test, so the earlier count is kept in `threads` and put back
        // in TearDown.
        omp_set_num_threads(8);
        ds().avx_present = 3;
    }
    void TearDown() override
    {
        omp_set_num_threads(threads);
        Settings_Dialogs_Test::TearDown();
    }
    std::vector<double> Snapshot()
    {
        std::vector<double> v;
        for (const auto& [name, get] : fields) v.push_back(get(ds()));
        return v;
    }
    // Returns the names of the fields that differ from `before`, which must come from Snapshot()
    // on the same fixture. The comparison is exact: a field that nobody wrote keeps its very bits,
    // and even the smallest change should be reported.
    std::set<std::string> Changed(const std::vector<double>& before)
    {
        const std::vector<double> after = Snapshot();
        std::set<std::string> out;
        for (size_t i = 0; i < fields.size(); ++i)
            if (after[i] != before[i]) out.insert(fields[i].first);
        return out;
    }
    // Built once for each test and constant afterwards, so the indices of a snapshot stay valid
    // for the whole test.
    const std::vector<std::pair<std::string, Getter>> fields = dialog_fields();
};

TEST_F(Settings_Snapshot_Test, OkChangesTheDialogsFieldsAndCancelNothing)
{
    for (const Dialog_Case& c : cases) {
        // Cancel runs first on purpose. After an OK the typed values would already be stored, and
        // a Cancel that wrongly stored them again would change nothing and pass.
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(std::to_string(c.command) + (ok ? " OK" : " Cancel"));
            if (c.preset) c.preset(ds());
            // Taken after the preset, so that the preset's own assignments do not count as changes
            // made by the dialog.
            const std::vector<double> before = Snapshot();
            Run_Command(c.command, ok ? std::string(c.ok_script) + "\n" : cancelled(c.ok_script));
            // What opening changes is expected in both passes; the fields of OK are added to it in
            // the second pass only.
            std::set<std::string> expected = c.changed_on_opening;
            if (ok) expected.insert(c.changed_by_ok.begin(), c.changed_by_ok.end());
            // Comparing whole sets fails in both directions: for a field that should have changed
            // and did not, and for one that changed without being listed.
            EXPECT_EQ(Changed(before), expected);
        }
        // Two presets set mdata to 1 for their dialogs. Clearing it lets the next case open
        // without data again.
        ds().mdata = 0;
    }
}

// After every dialog's OK, "Save inversion parameters", and a fresh data set reads the file:
// what the file carries comes back equal; the rest is what the file does not carry.
TEST_F(Settings_Snapshot_Test, ParameterFileCarriesTheDialogSettings)
{
    // All scripts run with OK on one data set, so the file is written from their combined result.
    // Where two cases edit the same field the later one counts: cachesz is 3000 after the FEM
    // solver and 4000 after the mesh settings.
    for (const Dialog_Case& c : cases) {
        if (c.preset) c.preset(ds());
        Run_Command(c.command, std::string(c.ok_script) + "\n");
        ds().mdata = 0;
    }
    const std::string path = (root / "dialogs.ivp").string();
    // The "file" line answers the question for a file name, and "box Ok" closes the message that
    // follows the saving.
    Run_Command(IDM_SAVE_INVERSION_PARAMETERS, "file " + path + "\nbox Ok\n");
    const std::vector<double> saved = Snapshot();
    // The segments the mesh dialog set hold these over the user's own: the file has the user's.
    const Data_Set::Held_Settings& held = ds().held_settings;
    // For the two settings that the segments override, the value in use and the user's own can
    // differ. These are the values that the file should bring back for them, instead of those in
    // the snapshot.
    const std::map<std::string, double> users = {
        {"incomplete_solve", held.incomplete_solve.Users_Value(ds().LS_method.incomplete_solve)},
        {"data_compression", held.data_compression.Users_Value(ds().LS_method.data_compression)}};
    // Makes sure that the override is really in force here; the 2 x 3 segments of the subdivision
    // case bring it about. Without it the two settings would not test the difference between held
    // and user values.
    EXPECT_TRUE(held.incomplete_solve.Held_By(Segment_Kind));

    Data_Set* fresh = Create_Data_Set();
    // Has to be worked out before the file is read, since the reading overwrites this same data
    // set.
    const std::vector<double> defaults = [&] {
        std::vector<double> v;
        for (const auto& [name, get] : fields) v.push_back(get(*fresh));
        return v;
    }();
    // Nothing below means anything after a failed reading, so the test stops here unless 0 comes
    // back.
    ASSERT_EQ(Read_Inversion_Parameters_File(*fresh, path.c_str(), nullptr), 0);
    std::set<std::string> not_carried;
    for (size_t i = 0; i < fields.size(); ++i) {
        const double back = fields[i].second(*fresh);
        // The tolerance is relative for values above 1 and absolute below: 0.004 for a saved 4000,
        // but 0.000001 for a saved 0.02.
        if (std::abs(back - saved[i]) > 1e-6 * std::max(1.0, std::abs(saved[i]))) {
            not_carried.insert(fields[i].first);
            const auto user = users.find(fields[i].first);
            // A field that did not come back must still have a definite value: the user's own for
            // the two held settings, and the untouched default for the others. Anything else would
            // mean that the reader had altered it.
            EXPECT_EQ(back, user != users.end() ? user->second : defaults[i])
                << fields[i].first << " is neither kept, the user's nor the default";
        }
    }
    Destroy_Data_Set(fresh);
    // A field shows up here only if its saved value differs from what the fresh data set ends
    // with. If a script typed the default value, its field would seem to be carried and the sets
    // would no longer match.
    const std::set<std::string> expected_not_carried = {
        // Not in the file.
        "epsm_auto", "sens_constraint_ip", "approx_reso_output", "nrhs_blk_type", "use_file", "distance_based",
        "geofac_weights", "shift_electrodes", "elec_shift_damp", "large_gf_action", "auto_remove_negative",
        "save_sorted", "save_positive_only", "remove_unused_elecs",
        // Worked out from other settings when they are used.
        "use_reference_ip", "ndia_filter", "nbot_buf", "nmeshz_levels", "num_splice", "blocks_per_layer",
        // Written, but the reader's rules set them: the data form and the range reference always
        // start from 0, a zero IP reference takes the range-bound transform.
        "appres_inv", "rangebound_reference", "transip",
        // Held by the segments: written as the user gave them (the Gauss-Newton method, with
        // which the resolution stays).
        "incomplete_solve", "data_compression",
        // The layers come with the survey data file.
        "nlayers", "user_defined_depths", "user_depth_1", "user_depth_2"};
    // Also fails when a listed field starts to be carried, so extending the file format means
    // removing the field's name from the list.
    EXPECT_EQ(not_carried, expected_not_carried);
}
