// Every edit of the settings dialogs through its command: the typed text, the value stored,
// below and above the range and text that is no number.
#include "settings_dialogs_fixture.h"

#include <functional>

namespace {
using Value = std::function<double(Data_Set&)>;

struct Edit_Case {
    int command;
    int edit;
    const char* typed;
    Value value;
    double stored;
};

// The field behind each edit.
const Value nmeshz4 = [](Data_Set& d) { return d.Semistructured.nmeshz4; };
const Value levels = [](Data_Set& d) { return d.Semistructured.nmeshz_levels; };
const Value bottom_buffer = [](Data_Set& d) { return d.Model_grid.nbot_buf_base; };
const Value bottom_buffer_now = [](Data_Set& d) { return d.Model_grid.nbot_buf; };
const Value side_buffer = [](Data_Set& d) { return d.Model_grid.ixfirst_normal; };
const Value side_buffer_y = [](Data_Set& d) { return d.Model_grid.jyfirst; };
const Value buffer_rate = [](Data_Set& d) { return d.Model_grid.buffer_factor_normal; };
const Value distance1 = [](Data_Set& d) { return d.Model_grid.dist_dense1f; };
const Value distance1_cells = [](Data_Set& d) { return d.Model_grid.dist_dense1i; };
const Value distance2 = [](Data_Set& d) { return d.Model_grid.dist_dense2f; };
const Value distance2_cells = [](Data_Set& d) { return d.Model_grid.dist_dense2i; };
const Value ssd_cache = [](Data_Set& d) { return d.Data_lim_sys.ssd_cache; };
const Value ssd_cache_system = [](Data_Set& d) { return d.System_config.limits.ssd_cache; };
const Value splice_x = [](Data_Set& d) { return d.Model_grid.num_splice_x; };
const Value splice_y = [](Data_Set& d) { return d.Model_grid.num_splice_y; };
// The product the dialog stores: the segment layout afterwards takes at most 5 per direction.
const Value segments = [](Data_Set& d) { return d.Model_grid.num_splice; };
const Value overlap = [](Data_Set& d) { return d.Model_grid.segment_overlap; };
const Value cache_kb = [](Data_Set& d) { return double(d.Data_lim_sys.cachesz); };
const Value extra_x = [](Data_Set& d) { return d.Model_grid.extra_first_xgrid; };
const Value extra_y = [](Data_Set& d) { return d.Model_grid.extra_first_ygrid; };
const Value shift_damping = [](Data_Set& d) { return d.LS_method.elec_shift_damp; };

const Edit_Case cases[] = {
    // Mesh settings.
    {IDM_MESH_SETTINGS, 6120, "4", nmeshz4, 5},
    {IDM_MESH_SETTINGS, 6120, "4", levels, 8},
    {IDM_MESH_SETTINGS, 6120, "7", levels, 11},
    {IDM_MESH_SETTINGS, 6120, "13", levels, 18},
    {IDM_MESH_SETTINGS, 6120, "40", nmeshz4, 18},
    {IDM_MESH_SETTINGS, 6120, "many", nmeshz4, 5},
    {IDM_MESH_SETTINGS, 6115, "3", bottom_buffer, 6},
    {IDM_MESH_SETTINGS, 6115, "20", bottom_buffer_now, 16},
    {IDM_MESH_SETTINGS, 6115, "9", bottom_buffer_now, 9},
    {IDM_MESH_SETTINGS, 6116, "5", side_buffer, 10},
    {IDM_MESH_SETTINGS, 6116, "30", side_buffer_y, 22},
    {IDM_MESH_SETTINGS, 6117, "2", buffer_rate, 1.5},
    {IDM_MESH_SETTINGS, 6117, "x", buffer_rate, 1.1},
    {IDM_MESH_SETTINGS, 6117, "1.25", buffer_rate, 1.25},
    {IDM_MESH_SETTINGS, 6128, "0.5", distance1, 1},
    {IDM_MESH_SETTINGS, 6128, "2.5", distance1_cells, 3},
    {IDM_MESH_SETTINGS, 6129, "9", distance2, 3},
    {IDM_MESH_SETTINGS, 6129, "1.49", distance2_cells, 1},
    {IDM_MESH_SETTINGS, 6151, "40", ssd_cache, 16},
    {IDM_MESH_SETTINGS, 6151, "0", ssd_cache_system, 1},
    {IDM_MESH_SETTINGS, 6151, "3.5", ssd_cache_system, 3.5},
    {IDM_MESH_SETTINGS, 6182, "0", splice_x, 1},
    {IDM_MESH_SETTINGS, 6183, "9", segments, 6},
    {IDM_MESH_SETTINGS, 6184, "9", overlap, 6},
    {IDM_MESH_SETTINGS, 6184, "-2", overlap, 0},
    {IDM_MESH_SETTINGS, 7326, "500", cache_kb, 1000},
    {IDM_MESH_SETTINGS, 7326, "8000", cache_kb, 6000},
    {IDM_MESH_SETTINGS, 7326, "4096", cache_kb, 4096},
    // Segment subdivision (a grid of more than 1000 blocks per layer).
    {IDM_SUBDIVIDE_MODEL, 6184, "1", overlap, 3},
    {IDM_SUBDIVIDE_MODEL, 6182, "9", segments, 6},
    {IDM_SUBDIVIDE_MODEL, 6182, "2", splice_x, 2},
    {IDM_SUBDIVIDE_MODEL, 6183, "-1", splice_y, 1},
    // Extra options for segments: -30 .. 30 kept, anything else 0.
    {IDM_SEGMENT_OPTIONS, 7301, "45", extra_x, 0},
    {IDM_SEGMENT_OPTIONS, 7301, "-12", extra_x, -12},
    {IDM_SEGMENT_OPTIONS, 7302, "abc", extra_y, 0},
    {IDM_SEGMENT_OPTIONS, 7302, "30", extra_y, 30},
    // Electrode shifts.
    {IDM_SHIFT_POINT_ELECTRODES, 7183, "0.01", shift_damping, 0.1},
    {IDM_SHIFT_POINT_ELECTRODES, 7183, "20", shift_damping, 10},
    {IDM_SHIFT_POINT_ELECTRODES, 7183, "none", shift_damping, 0.1},
    {IDM_SHIFT_POINT_ELECTRODES, 7183, "2.5", shift_damping, 2.5},
};
} // namespace

TEST_F(Settings_Dialogs_Test, EveryEditIsReadAndLimited)
{
    Model_Grid& g = ds().Model_grid;
    g.ngridx = 41, g.ngridy = 31; // 1200 blocks per layer: the grid may be divided
    for (const Edit_Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.edit) + " \"" + c.typed + "\"");
        g.num_splice_x = g.num_splice_y = 1; // one segment: no segment layout without data
        Run_Command(c.command, "set " + std::to_string(c.edit) + " " + c.typed + "\npress OK\n");
        EXPECT_NEAR(c.value(ds()), c.stored, 1e-6);
    }
}
