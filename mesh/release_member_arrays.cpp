// Release of the arrays of the data set and its member objects: one routine per member
// object, and the data set's routine that calls them for its data arrays.
//
// Every release follows one rule: a pointer that is not null gives its pages back and is
// cleared. So each routine can run any number of times, on objects never allocated, partly
// allocated, or partly released by another routine. A routine releases only the arrays its
// own object holds; the links of a segment work copy to the main data set's records
// (point_elec_main, blocks_main) are not its arrays and are never released here.
#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/memory.h"

void Free_Fix_Regions_Arrays(Fix_Regions& f)
{
    Release_Array(f.x);
    Release_Array(f.y);
    Release_Array(f.z);
    Release_Array(f.weight);
    Release_Array(f.resistivity);
    Release_Array(f.ip);
}

void Free_Sens_Reso_Arrays(Sens_Reso& s)
{
    for (float*& a : s.arrays) Release_Array(a);
}

void Free_Sharp_Boundary_Arrays(Sharp_Boundary& b)
{
    Release_Array(b.npoints);
    Release_Array(b.fix);
    Release_Array(b.int_array_c);
    Release_Array(b.int_array_d);
    Release_Array(b.x);
    Release_Array(b.y);
    Release_Array(b.z);
    Release_Array(b.group_weight);
    Release_Array(b.resistivity);
    Release_Array(b.float_array_c);
    Release_Array(b.groupno);
}

void Free_Global_Coordinates_Arrays(Global_Coordinates& g)
{
    Release_Array(g.local_x);
    Release_Array(g.global_x);
    Release_Array(g.local_y);
    Release_Array(g.global_y);
    Release_Array(g.blocks_topo_global);
    Release_Array(g.blocks_global);
}

void Free_Time_Lapse_Arrays(Time_Lapse& t)
{
    Release_Array(t.model_flags);
    Release_Array(t.asymmetric_weight);
    Release_Array(t.asymmetric_gradient);
    Release_Array(t.asymmetric_curvature);
    t.asymmetric_weight_capacity = 0;
}

void Free_Topography_Arrays(Topography_Record& t)
{
    Release_Array(t.x);
    Release_Array(t.y);
    Release_Array(t.z);
    t.capacity = 0;
    Release_Array(t.topoelec);
    Release_Array(t.topo_fine);
    t.topo_fine_capacity = 0;
}

void Free_Underwater_Arrays(Underwater_Record& u)
{
    Release_Array(u.bottom_x);
    Release_Array(u.bottom_y);
    Release_Array(u.bottom_z);
}

Model_Grid::~Model_Grid()
{
    Free_Model_Grid_Arrays();
    Free_Underwater_Arrays(Underwater);
    Free_Topography_Arrays(Topography);
}

void SemiStructured::Free_Arrays_ss()
{
    ++n_free;
    Trace_Line("\n\nSemiStructured::Free_Arrays_ss enter n_alloc %d  n_free %d n_final %d n_splice %d  n_splice_call %d  "
               "sssssssss\n\n",
               n_alloc, n_free, n_final, n_splice, n_splice_call);
    Release_Mesh_Arrays();
}

// The mesh arrays, without the capacitance matrix and the templates (they live as long as
// the object).
void SemiStructured::Release_Mesh_Arrays()
{
    Release_Array(xnode);
    Release_Array(ynode);
    Release_Array(znode);
    Release_Array(elements);
    Release_Array(main_node_work);
    Release_Array(node_main_ss);
    Release_Array(node_ss_level1);
    Release_Array(number_y_lines);
    Release_Array(start_y_line1);
    Release_Array(level_start_y_line1);
    Release_Array(num_nodes_y_line);
    Release_Array(level_first_element);
    Release_Array(elec_nodes);
    Release_Array(elec_node_ss);
    Release_Array(vtemp_start);
    size_vtemp = 0;
    Release_Array(node_pairs_b);
    Release_Array(Jacobian_ia);
    Release_Array(Jacobian_ja);
    Release_Array(block_layer_map);
    Release_Array(layer_k1);
    Release_Array(layer_k2);
    Release_Array(xgrid_line);
    Release_Array(ygrid_line);
    Release_Array(cxyzr);
    Release_Array(cxyzi);
}

void Data_Set::Free_Data_Set_Arrays()
{
    arrays_ready = 0;
    Free_Sens_Reso_Arrays(Sens_reso);
    Free_Time_Lapse_Arrays(time_lapse_inv);
    Free_Sharp_Boundary_Arrays(Sharp_boundary);
    Free_Underwater_Arrays(Model_grid.Underwater);
    Free_Fix_Regions_Arrays(Fix_regions);
    Free_Topography_Arrays(Model_grid.Topography);
    Model_grid.Free_Model_Grid_Arrays();
    Free_Global_Coordinates_Arrays(Global_coordinates);

    Release_Array(elec_cell_z);
    Release_Array(elec_cell_y);
    Release_Array(elec_cell_x);
    Release_Array(elec_keys_second);
    Release_Array(elec_keys);
    // Allocated with the keys; left held, a new start-up allocation would lose it.
    Release_Array(elec_key_index);
    Release_Array(ip_valid_flag);
    Release_Array(value_valid_flag);
    Release_Array(record_flag);
    Release_Array(vector_triplets);
    Release_Array(dipole_list);
    Release_Array(point_elec_backup);
    Release_Array(point_elec);
    Release_Array(spare_elec_buffer1);
    Release_Array(spare_elec_buffer2);
    Release_Array(data_point);
    Release_Array(ip_read_store);
    Release_Array(data_used_flag);
    Release_Array(rt_lp);
    Release_Array(rm_lp);
    lp_capacity = 0;
    Model_grid.Potential_pairs.Release_Arrays();
    // The adaptive mesh keeps its copy of the rectangular-mesh nodes until the arrays go.
    Release_Array(xmain);
    Release_Array(ymain);
    Release_Array(zmain);
    data_point_capacity = point_elec_capacity = point_elec_backup_capacity = 0;
}
