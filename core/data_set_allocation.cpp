// The arrays of the data set sized from the program limits: the start-up allocation, the
// sensitivity sums, the spare electrode buffers and the fixed-capacity stored-data buffers.
//
// Every array is checked: the names of those that could not be had are reported in one
// "Memory error" box, and arrays_ready stays 0 so the commands that need them refuse.
#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <cmath>
#include <string>

namespace {

// Frees whatever the pointer held before asking for the new block, so old and new never take up
// memory together and the old contents are lost. A count of zero or less gives a null pointer and
// is reported like a refused allocation, so each limit used here must yield at least one element.
// Arrays that share a label add it once for each failure.
template <class T>
void allocate_named(T*& pointer, int64_t count, const char* name, std::string& failed)
{
    Release_Array(pointer); // held from an earlier allocation: give it back, do not lose it
    pointer = count > 0 ? Allocate_Array<T>(static_cast<size_t>(count)) : nullptr;
    if (!pointer) failed += std::string(name) + "\n";
}

} // namespace

// Sizes the arrays from Data_lim_sys, which must hold its final values first. A failure does not
// stop the run: each later array is still tried, so a single report names them all. The two
// outcomes differ: the return value is 0 once data_point is held, even if other arrays failed,
// while arrays_ready becomes 1 only when nothing failed. May be called again after the limits
// change, since allocate_named releases the earlier blocks.
int32_t Data_Set::Allocate_Data_Set_Arrays()
{
    const Limits_Record& lim = Data_lim_sys;
    std::string failed;
    // Cleared before the first release, so the flag does not vouch for arrays that are being
    // replaced.
    arrays_ready = 0;

    for (int i = 0; i < 4; ++i) allocate_named(cell_work[i], int64_t(lim.nmodel_max) + 1, "model cell work", failed);

    // The survey records.
    int64_t data_capacity = int64_t(lim.max_data) * lim.max_time_series;
    // Small limits are raised to a floor of 2,500,000 records: 100,000 data by 10 time series
    // gives 1,000,000 and becomes 2,500,000, while 300,000 by 10 gives 3,000,001. The flag arrays
    // below use the same capacity, so one record index fits them all.
    data_capacity = data_capacity < 2500000 ? 2500000 : data_capacity + 1;
    data_point_capacity = data_capacity;
    // With elec_max 100 this gives 204 entries here and 104 in the backup, so a full point_elec
    // does not fit into point_elec_backup.
    point_elec_capacity = 2 * int64_t(lim.elec_max) + 4;
    point_elec_backup_capacity = int64_t(lim.elec_max) + 4;
    allocate_named(data_point, data_capacity, "data_point", failed);
    allocate_named(point_elec, point_elec_capacity, "point_elec", failed);
    allocate_named(point_elec_backup, point_elec_backup_capacity, "point_elec_backup", failed);
    // Skipped when the allocation failed, as there is then no array to fill; the failure is
    // already in the list.
    if (point_elec) Initialise_Point_Electrodes(*this);

    allocate_named(dipole_list, 2 * int64_t(lim.max_data) + 4, "dipole_list", failed);
    // Three values for each of elec_max + 4 entries: 312 for 100 electrodes.
    allocate_named(vector_triplets, 3 * (int64_t(lim.elec_max) + 4), "vector_triplets", failed);

    allocate_named(ip_valid_flag, data_capacity, "ip_valid_flag", failed);
    allocate_named(value_valid_flag, data_capacity, "value_valid_flag", failed);
    allocate_named(record_flag, data_capacity, "record flags", failed);
    allocate_named(ip_read_store, data_capacity, "ip_read_store", failed);
    allocate_named(data_used_flag, data_capacity, "data_used_flag", failed);

    // Electrode position keys, shared with the adaptive mesh.
    const int64_t key_count = 2 * int64_t(lim.nodes_max);
    allocate_named(elec_keys, key_count, "elec_keys", failed);
    allocate_named(elec_keys_second, key_count, "electrode key copy", failed);
    allocate_named(elec_cell_x, key_count, "elec_cell_x", failed);
    allocate_named(elec_cell_y, key_count, "elec_cell_y", failed);
    allocate_named(elec_cell_z, key_count, "elec_cell_z", failed);
    allocate_named(elec_key_index, key_count, "electrode key index", failed);

    // Takes the grid as square and rounds its side to the nearest whole number: 2,500 gives 50.
    // With nenodes 4 and ixfirst 10 the side is 50 * 4 + 20 - 2 = 218 nodes, or 47,524 in a layer.
    // Both Model_grid fields must therefore be set before this call.
    const int64_t g = std::llround(std::sqrt(static_cast<double>(lim.max_grid_xy)));
    const int64_t side = g * Model_grid.nenodes + 2 * int64_t(Model_grid.ixfirst) - 2;
    Model_grid.max_nodes_layer = side * side;

    allocate_named(Global_coordinates.local_x, 8, "global coordinates", failed);
    allocate_named(Global_coordinates.global_x, 8, "global coordinates", failed);
    allocate_named(Global_coordinates.local_y, 8, "global coordinates", failed);
    allocate_named(Global_coordinates.global_y, 8, "global coordinates", failed);
    allocate_named(Global_coordinates.blocks_global, int64_t(lim.nmodel_max) + 1, "blocks_global", failed);
    allocate_named(Global_coordinates.blocks_topo_global, int64_t(lim.nmodel_max) + 1, "blocks_topo_global", failed);

    Model_grid.Allocate_Model_Grid_Arrays(lim.max_layers, lim.ngrid_max, lim.nmodel_max, lim.elec_max, lim.nodes_max,
                                          lim.nodes_xy_max, lim.nodes_z_max, failed);

    Topography_Record& topo = Model_grid.Topography;
    // The list holds the file's points and then one point per listed electrode.
    topo.capacity = 2 * int64_t(lim.elec_max) + 4;
    allocate_named(topo.x, topo.capacity, "topography list", failed);
    allocate_named(topo.y, topo.capacity, "topography list", failed);
    allocate_named(topo.z, topo.capacity, "topography list", failed);
    allocate_named(topo.topoelec, int64_t(lim.max_grid_xy) + 1, "topoelec", failed);
    // The finer grid has (4 (ngridx - 1) + 1) x (4 (ngridy - 1) + 1) values, below 16 per crossing.
    topo.topo_fine_capacity = 16 * int64_t(lim.max_grid_xy) + 1;
    // For a 50 by 50 grid the finer one has 197 * 197 = 38,809 values, within the 40,001 held
    // here.
    allocate_named(topo.topo_fine, topo.topo_fine_capacity, "topography grid", failed);
    Underwater_Record& water = Model_grid.Underwater;
    allocate_named(water.bottom_x, int64_t(lim.max_grid_xy) + 1, "water bottom", failed);
    allocate_named(water.bottom_y, int64_t(lim.max_grid_xy) + 1, "water bottom", failed);
    allocate_named(water.bottom_z, int64_t(lim.max_grid_xy) + 1, "water bottom", failed);
    // Coordinates take two entries per region, the weight, resistivity and ip one. A limit of zero
    // regions would count as a failed allocation and keep arrays_ready at 0.
    const int64_t regions = lim.max_fixed_regions;
    allocate_named(Fix_regions.x, 2 * regions, "fixed regions", failed);
    allocate_named(Fix_regions.y, 2 * regions, "fixed regions", failed);
    allocate_named(Fix_regions.z, 2 * regions, "fixed regions", failed);
    allocate_named(Fix_regions.weight, regions, "fixed regions", failed);
    allocate_named(Fix_regions.resistivity, regions, "fixed regions", failed);
    allocate_named(Fix_regions.ip, regions, "fixed regions", failed);
    allocate_named(Model_grid.grid_work_a, int64_t(lim.max_grid_xy) + 1, "grid work", failed);
    allocate_named(Model_grid.grid_work_b, int64_t(lim.max_grid_xy) + 1, "grid work", failed);
    allocate_named(Model_grid.grid_work_c, int64_t(lim.max_grid_xy) + 1, "grid work", failed);

    // Widened to 64 bits before multiplying, so four times a large cell limit cannot overflow
    // 32-bit arithmetic. The arrays below share this length except groupno, which has one entry
    // per model cell plus one.
    const int64_t boundary = 4 * int64_t(lim.nmodel_max);
    allocate_named(Sharp_boundary.npoints, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.fix, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.int_array_c, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.int_array_d, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.x, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.y, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.z, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.group_weight, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.resistivity, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.float_array_c, boundary, "sharp boundaries", failed);
    allocate_named(Sharp_boundary.groupno, int64_t(lim.nmodel_max) + 1, "sharp boundary regions", failed);

    allocate_named(time_lapse_inv.model_flags, lim.nmodel_max, "time-lapse model flags", failed);

    // This call reports nothing itself, so the loop after it looks for null pointers. One missing
    // array is enough to add the label, hence the break.
    Allocate_Sens_Reso_Arrays(lim.nmodel_max);
    for (float* a : Sens_reso.arrays)
        if (!a) {
            failed += "sensitivity sums\n";
            break;
        }

    // Even one small missing array leads here and leaves arrays_ready at 0. The arrays that were
    // obtained stay held until they are released or allocated again.
    if (!failed.empty()) {
        Report_Allocation_Failure("the start-up allocation", failed.c_str());
        Trace_Line("Data_Set::Allocate_Data_Set_Arrays failed\n%s", failed.c_str());
    } else {
        arrays_ready = 1;
    }
    return data_point ? 0 : 1;
}

// Replaces the sums with arrays of two floats per model cell, so 1,000 cells give 2,000 values
// each. The count is converted to an unsigned size and must not be negative. A refused allocation
// leaves a null entry for the caller to find.
void Data_Set::Allocate_Sens_Reso_Arrays(int32_t count)
{
    Free_Sens_Reso_Arrays(Sens_reso);
    for (float*& a : Sens_reso.arrays) a = Allocate_Array<float>(2 * static_cast<size_t>(count));
}

// Makes two buffers of the length point_elec gets from the same limits, replacing any earlier
// pair. Returns 0 only if both were obtained; after a 1, one of them may still be held, and the
// next call releases it.
int32_t Data_Set::Allocate_Spare_Electrode_Buffers()
{
    const int64_t n = 2 * int64_t(Data_lim_sys.elec_max) + 4;
    Release_Array(spare_elec_buffer1);
    Release_Array(spare_elec_buffer2);
    spare_elec_buffer1 = Allocate_Array<Point_Electrode>(static_cast<size_t>(n));
    spare_elec_buffer2 = Allocate_Array<Point_Electrode>(static_cast<size_t>(n));
    return (spare_elec_buffer1 && spare_elec_buffer2) ? 0 : 1;
}

// Sizes do not depend on Data_lim_sys. With four-byte floats each of the six cell arrays takes
// about 24 MB and each of the four data arrays about 7.6 MB, some 174 MB together. The call also
// sets the two Jacobian splice switches, so it changes more than memory.
void Data_Set::Allocate_Stored_Data_Buffers()
{
    // Capacities are the largest model-cell and data counts of any memory tier, plus one.
    constexpr size_t cells = 6000001, data = 1900001;
    rt_disp = Allocate_Array<float>(cells);
    ip_model = Allocate_Array<float>(cells);
    rmf = Allocate_Array<float>(data);
    ipmf = Allocate_Array<float>(data);
    rt = Allocate_Array<float>(cells);
    rt_partner = Allocate_Array<float>(cells);
    stored_model_c = Allocate_Array<float>(cells);
    stored_data_c = Allocate_Array<float>(data);
    stored_model_d = Allocate_Array<float>(cells);
    stored_data_d = Allocate_Array<float>(data);
    insitu_IP_Jacobian_splice = 1;
    linear_perturbation_ip_cal_jacobian_splice = 0;
}

// Releases arrays of mixed origin: the electrode keys and cell_work come from
// Allocate_Data_Set_Arrays, while others, such as rm and yip, are not allocated by that method.
void Data_Set::Free_Fixed_Buffers()
{
    Release_Array(rm);
    Release_Array(rd_res);
    Release_Array(yip);
    Release_Array(elec_keys);
    Release_Array(elec_keys_second);
    Release_Array(elec_cell_x);
    Release_Array(elec_cell_y);
    Release_Array(elec_cell_z);
    Release_Array(elec_key_index);
    for (float*& a : cell_work) Release_Array(a);
    // These are separate members, so the loop goes through their addresses in order to release the
    // members themselves and not copies. The list takes float arrays only; one of another type
    // needs its own line.
    for (float** a : {&rt_trans, &rt_ref, &iptz, &ipt_ref, &cell_fix_weight, &rdip, &data_error_vector,
                      &ip_error_vector})
        Release_Array(*a);
}
