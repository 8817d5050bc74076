// Release of every array of the data set and its members; each release clears the pointer,
// so releasing twice does nothing.
#include "core/data_set.h"

#include "platform/memory.h"

void Data_Set::Free_Data_Set_Arrays()
{
    arrays_ready = 0;
    Release_Array(data_point);
    Release_Array(point_elec);
    Release_Array(point_elec_backup);
    Release_Array(spare_elec_buffer1);
    Release_Array(spare_elec_buffer2);
    Release_Array(dipole_list);
    Release_Array(vector_triplets);
    Release_Array(ip_valid_flag);
    Release_Array(value_valid_flag);
    Release_Array(record_flag);
    data_point_capacity = point_elec_capacity = point_elec_backup_capacity = 0;

    Release_Array(Global_coordinates.local_x);
    Release_Array(Global_coordinates.global_x);
    Release_Array(Global_coordinates.local_y);
    Release_Array(Global_coordinates.global_y);
    Release_Array(Global_coordinates.blocks_global);
    Release_Array(Global_coordinates.blocks_topo_global);

    Release_Array(Fix_regions.x);
    Release_Array(Fix_regions.y);
    Release_Array(Fix_regions.z);
    Release_Array(Fix_regions.weight);
    Release_Array(Fix_regions.resistivity);
    Release_Array(Fix_regions.ip);

    Release_Array(Sharp_boundary.npoints);
    Release_Array(Sharp_boundary.fix);
    Release_Array(Sharp_boundary.int_array_c);
    Release_Array(Sharp_boundary.int_array_d);
    Release_Array(Sharp_boundary.x);
    Release_Array(Sharp_boundary.y);
    Release_Array(Sharp_boundary.z);
    Release_Array(Sharp_boundary.group_weight);
    Release_Array(Sharp_boundary.resistivity);
    Release_Array(Sharp_boundary.float_array_c);
    Release_Array(Sharp_boundary.groupno);

    Release_Array(time_lapse_inv.model_flags);
    for (float*& a : Sens_reso.arrays) Release_Array(a);
    Model_grid.Free_Model_Grid_Arrays();
}
