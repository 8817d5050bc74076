/*
 * Checks that the release routines of a data set and its member objects free what was allocated
 * and can be called again without effect. Each test builds data sets with small limits, fills
 * their arrays, releases them and then looks at two things: whether the listed pointers are null,
 * and whether the page byte count is back at an earlier reading. That count takes no data set as
 * argument, so it is compared with a baseline read in the same test and not with zero. The cases
 * cover empty, full and partly allocated objects, links between two data sets, and repeated
 * cycles.
 */
#include "core/data_set.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Holds the shared set-up. max_cells_mesh lies outside the data sets, so a changed value would
// carry over into later tests unless it is put back.
class Release_Test : public ::testing::Test {
protected:
    int64_t saved_cells = 0;

    void SetUp() override
    {
        saved_cells = max_cells_mesh;
        max_cells_mesh = 1000;
        Clear_Message_Box_Transcript();
    }
    void TearDown() override
    {
        // Takes the allocation limit off here as well, because TearDown also runs after a failed
        // ASSERT has left the test body early.
        Set_Page_Allocation_Limit(0);
        max_cells_mesh = saved_cells;
    }

    // Small limits, so the arrays of a test stay small.
    static void Use_Small_Limits(Data_Set& ds)
    {
        // The configured limits are copied first and then partly overwritten, so fields not named
        // here keep their configured values. The call has to come before Allocate_Data_Set_Arrays
        // for the small sizes to count.
        Limits_Record& lim = ds.Data_lim_sys;
        lim = ds.System_config.limits;
        lim.max_data = 1000;
        lim.max_time_series = 1;
        lim.elec_max = 100;
        lim.nmodel_max = 200;
        lim.max_grid_xy = 100;
        lim.ngrid_max = 20;
        lim.max_layers = 14;
        lim.nodes_max = 20000;
        lim.nodes_xy_max = 4 * 20 + 40;
        lim.nodes_z_max = 3 * 14;
    }

    // A small mesh in the data set's mesh object.
    static int32_t Allocate_Mesh(Data_Set& ds, int32_t ipcmplx = 1)
    {
        SemiStructured& ss = ds.Semistructured;
        // These two sizes, 800 nodes and 2000 elements, are not among the arguments below, so they
        // are put into the object before the call. A result of 0 means success.
        ss.number_nodes_main = 10 * 10 * 8;
        ss.max_elements = 2000;
        return ss.Allocate_Arrays_ss(1, 10, 10, 6, 2, 3, 3, 4, 4, 4, ipcmplx, 0, 5, 0, nullptr, 0);
    }

    // Per-run arrays of the least-squares object, as an inversion leaves them.
    static void Allocate_LS(LS_Method& ls)
    {
        // The lists hold the addresses of the members, so each assignment reaches the object
        // itself. The old pointer is overwritten without a release, so the object must be empty on
        // entry. The groups make 6 + 4 + 3 + 2 + 2 = 17 arrays, the number the tests expect.
        for (double** p : {&ls.diag_hessian_res, &ls.diag_hessian_ip, &ls.diag_hessian_third, &ls.diagonal,
                           &ls.diagonal_second, &ls.diagonal_ip})
            *p = Allocate_Array<double>(100);
        for (float** p : {&ls.damp_ac, &ls.damp_ac_ip, &ls.time_filter_val, &ls.filter_val})
            *p = Allocate_Array<float>(100);
        for (int32_t** p : {&ls.wave_index, &ls.filter_col, &ls.time_filter_col}) *p = Allocate_Array<int32_t>(100);
        for (int64_t** p : {&ls.numwave, &ls.numwave_ip}) *p = Allocate_Array<int64_t>(100);
        ls.filter_rowptr = Allocate_Array<int64_t>(100);
        ls.time_filter_rowptr = Allocate_Array<int64_t>(100);
    }
};

// The Pointers overloads copy the current pointer values, so they must be called again after a
// release. Apart from the one for Sens_Reso the lists are kept by hand: an array left out of its
// list is not seen by Held.
std::vector<const void*> Pointers(const Fix_Regions& f) { return {f.x, f.y, f.z, f.weight, f.resistivity, f.ip}; }

std::vector<const void*> Pointers(const Sens_Reso& s)
{
    // Parentheses matter here: inside braces the two iterators, if they are plain pointers, would
    // themselves become the two elements of the list.
    return std::vector<const void*>(std::begin(s.arrays), std::end(s.arrays));
}

std::vector<const void*> Pointers(const Sharp_Boundary& b)
{
    return {b.npoints, b.fix, b.int_array_c, b.int_array_d, b.x, b.y, b.z, b.group_weight, b.resistivity,
            b.float_array_c, b.groupno};
}

std::vector<const void*> Pointers(const Global_Coordinates& g)
{
    return {g.local_x, g.global_x, g.local_y, g.global_y, g.blocks_topo_global, g.blocks_global};
}

std::vector<const void*> Pointers(const Topography_Record& t) { return {t.x, t.y, t.z, t.topoelec, t.topo_fine}; }

std::vector<const void*> Pointers(const Underwater_Record& u) { return {u.bottom_x, u.bottom_y, u.bottom_z}; }

std::vector<const void*> Pointers(const Model_Grid& g)
{
    return {g.mesh_cells, g.cellxy_elec, g.cellxy_elec_b, g.user_depths, g.zdepth, g.zdepth_work, g.blocks,
            g.blocks_topo, g.blkc, g.xgrid, g.ygrid, g.nblockx_layer, g.nblocky_layer, g.surface_x, g.surface_y,
            g.surface_z, g.zwater, g.water_flag, g.surface_node_pinned, g.xnodet, g.ynodet, g.znodet, g.cell_value,
            g.cell_cond, g.cell_cond_imag, g.cell_flag, g.delx, g.dely, g.xmesh, g.ymesh, g.delz, g.zmesh,
            g.splice_node_map, g.block_mesh_limits, g.mesh_cell_3d, g.splice_x, g.splice_y, g.splice_xpos, g.splice_ypos,
            g.splice_xpos_b, g.splice_ypos_b, g.grid_work_a, g.grid_work_b, g.grid_work_c};
}

std::vector<const void*> Pointers(const SemiStructured& s)
{
    return {s.elements, s.main_node_work, s.node_main_ss, s.node_ss_level1, s.number_y_lines, s.start_y_line1,
            s.level_start_y_line1, s.num_nodes_y_line, s.level_first_element, s.xnode, s.ynode, s.znode,
            s.elec_nodes, s.elec_node_ss, s.vtemp_start, s.node_pairs_b, s.Jacobian_ia, s.Jacobian_ja,
            s.block_layer_map, s.layer_k1, s.layer_k2, s.xgrid_line, s.ygrid_line, s.cxyzr, s.cxyzi};
}

std::vector<const void*> Pointers(const LS_Method& l)
{
    return {l.diag_hessian_res, l.diag_hessian_ip, l.diag_hessian_third, l.damp_ac, l.damp_ac_ip, l.diagonal,
            l.diagonal_second, l.diagonal_ip, l.wave_index, l.numwave, l.numwave_ip, l.filter_rowptr,
            l.time_filter_rowptr, l.filter_col, l.time_filter_col, l.time_filter_val, l.filter_val};
}

// The survey data arrays of the data set itself.
std::vector<const void*> Data_Pointers(const Data_Set& d)
{
    return {d.elec_cell_z, d.elec_cell_y, d.elec_cell_x, d.elec_keys_second, d.elec_keys, d.elec_key_index,
            d.ip_valid_flag, d.value_valid_flag, d.record_flag, d.data_used_flag, d.vector_triplets, d.dipole_list,
            d.point_elec_backup, d.point_elec, d.spare_elec_buffer1, d.spare_elec_buffer2, d.data_point,
            d.time_lapse_inv.model_flags};
}

int Held(const std::vector<const void*>& pointers)
{
    // Counts pointers that are not null. A routine that frees an array but leaves its pointer set
    // therefore still counts as holding it.
    int n = 0;
    for (const void* p : pointers) n += p != nullptr;
    return n;
}

} // namespace

// Runs every routine in the table twice, first on a data set whose arrays were never allocated,
// then on a fully allocated one.
TEST_F(Release_Test, EveryRoutineTwiceReleasesItsObjectWhole)
{
    for (const bool allocate : {false, true}) {
        SCOPED_TRACE(allocate ? "allocated" : "never allocated");
        Data_Set* ds = Create_Data_Set();
        ASSERT_NE(ds, nullptr);
        const int64_t constructed = Pages_Bytes_In_Use();
        if (allocate) {
            Use_Small_Limits(*ds);
            ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
            ASSERT_EQ(ds->Allocate_Spare_Electrode_Buffers(), 0);
            ASSERT_EQ(Allocate_Mesh(*ds), 0);
            Allocate_LS(ds->LS_method);
            EXPECT_GT(Held(Pointers(ds->Semistructured)), 20);
            EXPECT_EQ(Held(Pointers(ds->LS_method)), 17);
        }

        struct Routine {
            const char* name;
            std::function<void()> release;
            std::function<int()> held;
        };
        // The lambdas refer to the data set through this reference and read its members when
        // called, so held() sees the state after the release.
        Data_Set& d = *ds;
        const Routine routines[] = {
            {"Free_Sens_Reso_Arrays", [&] { Free_Sens_Reso_Arrays(d.Sens_reso); },
             [&] { return Held(Pointers(d.Sens_reso)); }},
            {"Free_Time_Lapse_Arrays", [&] { Free_Time_Lapse_Arrays(d.time_lapse_inv); },
             [&] { return int(d.time_lapse_inv.model_flags != nullptr); }},
            {"Free_Sharp_Boundary_Arrays", [&] { Free_Sharp_Boundary_Arrays(d.Sharp_boundary); },
             [&] { return Held(Pointers(d.Sharp_boundary)); }},
            {"Free_Underwater_Arrays", [&] { Free_Underwater_Arrays(d.Model_grid.Underwater); },
             [&] { return Held(Pointers(d.Model_grid.Underwater)); }},
            {"Free_Fix_Regions_Arrays", [&] { Free_Fix_Regions_Arrays(d.Fix_regions); },
             [&] { return Held(Pointers(d.Fix_regions)); }},
            {"Free_Topography_Arrays", [&] { Free_Topography_Arrays(d.Model_grid.Topography); },
             [&] { return Held(Pointers(d.Model_grid.Topography)); }},
            {"Free_Model_Grid_Arrays", [&] { d.Model_grid.Free_Model_Grid_Arrays(); },
             [&] { return Held(Pointers(d.Model_grid)); }},
            {"Free_Global_Coordinates_Arrays", [&] { Free_Global_Coordinates_Arrays(d.Global_coordinates); },
             [&] { return Held(Pointers(d.Global_coordinates)); }},
            {"Free_Arrays_ss", [&] { d.Semistructured.Free_Arrays_ss(); },
             [&] { return Held(Pointers(d.Semistructured)); }},
            {"Free_Compression_Tables", [&] { d.LS_method.Free_Compression_Tables(); },
             [&] {
                 // Counts just the three tables this routine answers for; in the allocated round
                 // the other 14 arrays are still held at this point. With Free_All_Arrays run
                 // first, this entry would have nothing left to release.
                 const LS_Method& l = d.LS_method;
                 return int(l.wave_index != nullptr) + int(l.numwave != nullptr) + int(l.numwave_ip != nullptr);
             }},
            {"Free_All_Arrays", [&] { d.LS_method.Free_All_Arrays(); }, [&] { return Held(Pointers(d.LS_method)); }},
            {"Free_Data_Set_Arrays", [&] { d.Free_Data_Set_Arrays(); }, [&] { return Held(Data_Pointers(d)); }},
        };
        for (const Routine& r : routines) {
            SCOPED_TRACE(r.name);
            for (int pass = 0; pass < 2; ++pass) {
                // Read anew before each call, so the second pass compares the count directly
                // before and after a call that should find nothing to do.
                const int64_t bytes = Pages_Bytes_In_Use();
                r.release();
                EXPECT_EQ(r.held(), 0);
                if (pass == 1) {
                    EXPECT_EQ(Pages_Bytes_In_Use(), bytes) << "the second call released something";
                }
            }
        }
        // One count for each pass, in both rounds: a call on an object that holds nothing is
        // counted too.
        EXPECT_EQ(ds->Semistructured.n_free, 2);
        // Not part of the table, so it runs before the total is compared with the state after
        // construction.
        ds->Free_Fixed_Buffers();
        EXPECT_EQ(Pages_Bytes_In_Use(), constructed);
        Destroy_Data_Set(ds);
    }
}

// An allocation that fails midway leaves some pointers set and others null; the release routines
// must cope with that mixture.
TEST_F(Release_Test, PartlyAllocatedObjectsRelease)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    const int64_t constructed = Pages_Bytes_In_Use();
    Use_Small_Limits(*ds);
    // Room for the first arrays of the start-up allocation only.
    Set_Page_Allocation_Limit(constructed + (int64_t(2) << 20));
    EXPECT_EQ(ds->Allocate_Data_Set_Arrays(), 1);
    EXPECT_NE(Allocate_Mesh(*ds), 0);
    Set_Page_Allocation_Limit(0);
    // Shows that some arrays were obtained before the limit of 2 MiB above the baseline was hit.
    // Without this the test could pass on an empty object.
    EXPECT_GT(Pages_Bytes_In_Use(), constructed);

    for (int pass = 0; pass < 2; ++pass) {
        ds->Free_Data_Set_Arrays();
        ds->Semistructured.Free_Arrays_ss();
        ds->Free_Fixed_Buffers();
    }
    EXPECT_EQ(Held(Data_Pointers(*ds)), 0);
    EXPECT_EQ(Held(Pointers(ds->Model_grid)), 0);
    EXPECT_EQ(Held(Pointers(ds->Semistructured)), 0);
    EXPECT_EQ(Pages_Bytes_In_Use(), constructed);
    Destroy_Data_Set(ds);
}

TEST_F(Release_Test, DataSetReleaseLeavesMeshSolverAndLinksAlone)
{
    Data_Set* main_set = Create_Data_Set();
    Data_Set* work = Create_Data_Set();
    ASSERT_TRUE(main_set && work);
    Use_Small_Limits(*main_set);
    Use_Small_Limits(*work);
    ASSERT_EQ(main_set->Allocate_Data_Set_Arrays(), 0);
    ASSERT_EQ(work->Allocate_Data_Set_Arrays(), 0);
    ASSERT_EQ(Allocate_Mesh(*work), 0);
    Allocate_LS(work->LS_method);

    // A segment work copy links to the main data set's records; they are not its own.
    work->point_elec_main = main_set->point_elec;
    work->blocks_main = main_set->Model_grid.blocks;
    work->Free_Data_Set_Arrays();
    EXPECT_EQ(work->point_elec_main, main_set->point_elec);
    EXPECT_EQ(work->blocks_main, main_set->Model_grid.blocks);
    // Equal pointers alone would not show that the memory survived, since a stale address compares
    // equal too. Writing through the main data set uses the memory itself.
    main_set->point_elec[0].xloc = 1.5; // still the main data set's memory
    main_set->Model_grid.blocks[0].vol = 2.0f;
    // The list for SemiStructured has 25 entries, so 24 remain without vtemp_start.
    EXPECT_EQ(Held(Pointers(work->Semistructured)), 24); // every mesh array but vtemp_start (sized by an assembly)
    EXPECT_EQ(Held(Pointers(work->LS_method)), 17);

    work->Null_Splice_Pointers();
    // The work copy goes first, while the records it was linked to still exist.
    Destroy_Data_Set(work);
    Destroy_Data_Set(main_set);
}

TEST_F(Release_Test, RepeatedLifecyclesDoNotGrowMemory)
{
    // Read before any data set exists, so the comparison covers the data set object as well as its
    // arrays.
    const int64_t start = Pages_Bytes_In_Use();
    for (int round = 0; round < 10; ++round) {
        Data_Set* ds = Create_Data_Set();
        ASSERT_NE(ds, nullptr);
        Use_Small_Limits(*ds);
        ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
        ASSERT_EQ(ds->Allocate_Spare_Electrode_Buffers(), 0);
        ASSERT_EQ(Allocate_Mesh(*ds), 0);
        Allocate_LS(ds->LS_method);
        // No release routine is called beforehand: destroying the data set has to give back the
        // mesh and least-squares arrays too.
        Destroy_Data_Set(ds);
        EXPECT_EQ(Pages_Bytes_In_Use(), start) << "round " << round;
    }

    // The segment work copy: released and allocated again for every segment.
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    Use_Small_Limits(*ds);
    ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
    ASSERT_EQ(Allocate_Mesh(*ds), 0);
    // The baseline is one fully allocated segment, not an empty data set, because each pass below
    // ends with everything allocated again.
    const int64_t one_segment = Pages_Bytes_In_Use();
    for (int segment = 0; segment < 10; ++segment) {
        // The data set arrays are renewed while the old mesh is still held, then the mesh is
        // renewed. Free_Fixed_Buffers is not called, so anything that outlives
        // Free_Data_Set_Arrays must not be allocated a second time, or the count would rise with
        // every segment.
        ds->Free_Data_Set_Arrays();
        ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
        ds->Semistructured.Free_Arrays_ss();
        ASSERT_EQ(Allocate_Mesh(*ds), 0);
        EXPECT_EQ(Pages_Bytes_In_Use(), one_segment) << "segment " << segment;
    }
    Destroy_Data_Set(ds);
    EXPECT_EQ(Pages_Bytes_In_Use(), start);
}
