/*
 * Builds data sets and checks their life from defaults through start-up allocation to release,
 * together with the processor level they record. A test creates a Data_Set, sets Data_lim_sys,
 * calls Allocate_Data_Set_Arrays and finally destroys the object; the limits must come first
 * because the arrays are sized from them. Failures are provoked through the page allocator's
 * countdown and byte limit, which are shared settings and are put back to 0 straight after the
 * allocation. Arrays_Ready and the message box transcript then show whether a failure was noticed.
 */
#include "core/data_set.h"
#include "core/processor_probe.h"
#include "start_up_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Small limits, so the arrays of a test stay small.
void Use_Small_Limits(Data_Set& ds, int32_t max_data, int32_t max_time_series)
{
    // Starts from the configured limits, so the ones not lowered here keep their normal values.
    // Call it before the arrays are allocated.
    ds.Data_lim_sys = ds.System_config.limits;
    ds.Data_lim_sys.max_data = max_data;
    ds.Data_lim_sys.max_time_series = max_time_series;
    ds.Data_lim_sys.elec_max = 1000;
    ds.Data_lim_sys.nmodel_max = 1000;
    ds.Data_lim_sys.max_grid_xy = 100;
    ds.Data_lim_sys.nodes_max = 10000;
}

// A mesh-cell table of 100,000 cells for the life of the object, so that the start-up
// arrays of a test stay small.
struct Small_Mesh_Cell_Table {
    // The member initialiser saves the global before the constructor body overwrites it, and the
    // destructor restores it even when an ASSERT leaves the test early.
    int64_t saved = max_cells_mesh;
    Small_Mesh_Cell_Table() { max_cells_mesh = 100000; }
    ~Small_Mesh_Cell_Table() { max_cells_mesh = saved; }
};

// The second field of /proc/self/statm counts resident pages, hence the multiplication by the page
// size. The result is 0 when the file cannot be opened or parsed.
int64_t Resident_Bytes()
{
    long pages_total = 0, pages_resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(f);
    return static_cast<int64_t>(pages_resident) * sysconf(_SC_PAGESIZE);
}

} // namespace

TEST_F(Start_Up_Test, FreshDataSetHoldsTheDefaults)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->ntime, 1);
    EXPECT_EQ(ds->mdata, 0);
    EXPECT_EQ(ds->max_line_length, 260);
    EXPECT_EQ(ds->wave_hist_bins, 10000);
    EXPECT_EQ(ds->Sharp_boundary.nregions, 1);
    EXPECT_STREQ(ds->output_inv_file, "temp.inv");
    EXPECT_STREQ(ds->file_filter_pattern, "*.dat");
    EXPECT_STREQ(ds->file_name_buffer, "");
    EXPECT_EQ(ds->open_file_name.record_length, 152);
    EXPECT_EQ(ds->LCurve.num_iter_LC, 50);
    EXPECT_EQ(ds->time_lapse_inv.previous_model_iteration, 1);
    EXPECT_EQ(ds->Data_filter.gfcut_ratio, 1000.0f);
    EXPECT_EQ(ds->Data_ip.ip_valid_limit, 0.8f);

    const LS_Method& ls = ds->LS_method;
    EXPECT_EQ(ls.nit, 5);
    EXPECT_EQ(ls.nit_max, 30);
    EXPECT_EQ(ls.nit_ip, 5);
    EXPECT_EQ(ls.fmarq1, 0.1f);
    EXPECT_EQ(ls.fmarqm, 0.01f);
    EXPECT_EQ(ls.wsdamp, 0.07f);
    EXPECT_EQ(ls.wsdamp_save, 0.05f);
    EXPECT_EQ(ls.transformed_reference_damping, 0.05f);
    EXPECT_EQ(ls.use_reference_model, 0);
    EXPECT_EQ(ls.incomplete_solve, 2);
    EXPECT_EQ(ls.transip, 3);
    EXPECT_EQ(ls.mip_max, 0.8f);
    EXPECT_NEAR(ls.layer_damping_weights[5], 0.07776f, 1e-6f);
    EXPECT_NEAR(ls.cross_time_damping_tenth, 0.02f, 1e-7f);

    const System_Config& sc = ds->System_config;
    EXPECT_EQ(sc.status_text_max, 132);
    EXPECT_STREQ(sc.next_class, "    Next");
    EXPECT_STREQ(sc.status_class, "Status Window");
    EXPECT_STREQ(sc.program_title, "Tellumapx64 ver. 4.4.2");
    EXPECT_EQ(sc.Display_window.ncolor, 32);
    // One less than ncolor; the last colour checked below likewise has index 31, counted from 0.
    EXPECT_EQ(sc.Display_window.nbound, 31);
    EXPECT_EQ(sc.Display_window.colour_table[0], Rgb(30, 5, 255));
    EXPECT_EQ(sc.Display_window.colour_table[31], Rgb(200, 0, 0));
    EXPECT_EQ(sc.limits.num_threads, 4);
    EXPECT_NE(ds->rt, nullptr);
    EXPECT_EQ(ds->insitu_IP_Jacobian_splice, 1);
    Destroy_Data_Set(ds);
}

TEST_F(Start_Up_Test, DataPointCapacityRule)
{
    struct Case {
        int32_t max_data, series;
        int64_t capacity;
    };
    // The capacity is the product of both limits plus 1, but at least 2,500,000. So 60000 * 12 =
    // 720,000 is raised to the minimum, 250000 * 10 gives 2,500,001 and 200000 * 16 gives
    // 3,200,001.
    for (const Case c : {Case{60000, 12, 2500000}, Case{250000, 10, 2500001}, Case{200000, 16, 3200001}}) {
        SCOPED_TRACE(c.capacity);
        Data_Set* ds = Create_Data_Set();
        ASSERT_NE(ds, nullptr);
        Use_Small_Limits(*ds, c.max_data, c.series);
        EXPECT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
        EXPECT_EQ(ds->data_point_capacity, c.capacity);
        EXPECT_EQ(ds->point_elec_capacity, 2 * 1000 + 4);
        EXPECT_EQ(ds->Arrays_Ready(), 1);
        // Records at both ends of the array can be written.
        ds->data_point[c.capacity - 1].value = 1.0f;
        ds->point_elec[ds->point_elec_capacity - 1].xloc = 2.0;
        Destroy_Data_Set(ds);
    }
}

TEST_F(Start_Up_Test, ReleasingTwiceOrNeverAllocatedIsHarmless)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    ds->Free_Data_Set_Arrays(); // nothing allocated yet
    Use_Small_Limits(*ds, 1000, 1);
    ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
    ds->Free_Data_Set_Arrays();
    // The first release leaves null pointers behind, so this one finds nothing to free.
    // Destroy_Data_Set below also meets an object that is already empty.
    ds->Free_Data_Set_Arrays();
    ds->Free_Fixed_Buffers();
    EXPECT_EQ(ds->data_point, nullptr);
    EXPECT_EQ(ds->Arrays_Ready(), 0);
    Destroy_Data_Set(ds);
}

// Every array of the start-up allocation is checked: whichever one fails, the start-up is
// not ready and a box says so (the model grid's arrays were once used unchecked).
TEST_F(Start_Up_Test, EveryFailedStartUpArrayIsReported)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    Use_Small_Limits(*ds, 1000, 1);
    const Small_Mesh_Cell_Table small_table;
    // Pass n makes the n-th page allocation fail. The loop moves the failure forward one
    // allocation at a time and ends with the first pass that finishes before its countdown runs
    // out.
    int failing = 1;
    for (;; ++failing) {
        Clear_Message_Box_Transcript();
        Set_Page_Allocation_Countdown(failing);
        ds->Allocate_Data_Set_Arrays();
        // Read before the countdown is switched off on the next line, since a value still above 0
        // is the only sign that nothing failed.
        const bool all_held = Page_Allocation_Countdown() > 0;
        Set_Page_Allocation_Countdown(0);
        if (all_held) break; // fewer allocations than the countdown: nothing failed
        SCOPED_TRACE(failing);
        EXPECT_EQ(ds->Arrays_Ready(), 0);
        bool reported = false;
        // Leaving out the first letter matches captions with either "Memory error" or "memory
        // error".
        for (const Shown_Box& b : Message_Box_Transcript()) reported |= b.caption.find("emory error") != std::string::npos;
        EXPECT_TRUE(reported);
        // The same object serves the next pass, so whatever this partial allocation obtained has
        // to go first, or the passes would pile up memory.
        ds->Free_Data_Set_Arrays();
        ds->Free_Fixed_Buffers();
    }
    // At the break the counter is one past the last failing pass, so more than 60 means at least
    // 60 separate failures were tried.
    EXPECT_GT(failing, 60); // the start-up makes this many allocations and more
    // The last pass left the loop before the release calls, so its complete set of arrays is still
    // held.
    EXPECT_EQ(ds->Arrays_Ready(), 1);
    Destroy_Data_Set(ds);
}

TEST_F(Start_Up_Test, AllocationFailureIsReportedByName)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    Use_Small_Limits(*ds, 1000, 1);
    // A small mesh-cell table too, so that only the data records go beyond the limit.
    const Small_Mesh_Cell_Table small_table;
    // Room for the small arrays but not for 2,500,000 data records.
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + (int64_t(64) << 20));
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Allocate_Data_Set_Arrays(), 1);
    // Lifted at once, so that the limit does not reach later allocations or other tests.
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(ds->data_point, nullptr);
    EXPECT_EQ(ds->Arrays_Ready(), 0);
    const auto boxes = Message_Box_Transcript();
    // Exactly one box: a single failed array must not set off a series of further messages.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Memory error");
    // The newline after the name keeps a longer name that merely begins with data_point from
    // matching.
    EXPECT_NE(boxes[0].text.find("data_point\n"), std::string::npos);
    Destroy_Data_Set(ds);
}

TEST_F(Start_Up_Test, TwoDataSetsKeepTheirOwnConfiguration)
{
    Data_Set* a = Create_Data_Set();
    Data_Set* b = Create_Data_Set();
    ASSERT_TRUE(a && b);
    EXPECT_NE(&a->System_config, &b->System_config);
    // The addresses differ but the text is equal: each object has its own copy of the same
    // start-up configuration.
    EXPECT_STREQ(a->System_config.buffer_folder, b->System_config.buffer_folder);
    Copy_Text(b->System_config.editor_program, sizeof b->System_config.editor_program, "other");
    EXPECT_STREQ(a->System_config.editor_program, "");
    Destroy_Data_Set(b);
    Destroy_Data_Set(a);
}

TEST_F(Start_Up_Test, LargeArraysStayUncommittedAfterStartUp)
{
    // The fixed buffers and the start-up arrays reserve gigabytes; pages are only committed
    // when touched, so the resident size hardly moves.
    const int64_t before = Resident_Bytes();
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    // Uses the full configured limits, unlike the other allocation tests, because the reserved
    // size is the point here.
    ds->Data_lim_sys = ds->System_config.limits;
    ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
    const int64_t grown = Resident_Bytes() - before;
    // The object alone exceeds 130 MiB, too much for a usual stack, so it is handled through a
    // pointer from Create_Data_Set.
    EXPECT_GT(sizeof(Data_Set), size_t(130) << 20);
    EXPECT_LT(grown, int64_t(256) << 20) << "resident growth " << grown;
    Destroy_Data_Set(ds);
}

TEST_F(Start_Up_Test, ProcessorLevelsAndVendors)
{
    struct Case {
        int32_t level;
        const char* vendor;
        int32_t avx_present, cpu_vendor;
        const char* label;
    };
    // Levels 4, 5 and 6 become avx_present 1, 2 and 3, while the lower levels tested give 0. A
    // vendor string other than the Intel and AMD ones is numbered 2 and labelled "Unknown".
    const Case cases[] = {
        {0, "GenuineIntel", 0, 0, "Intel"}, {3, "GenuineIntel", 0, 0, "Intel"}, {4, "AuthenticAMD", 1, 1, "AMD"},
        {5, "AuthenticAMD", 2, 1, "AMD"},   {6, "HygonGenuine", 3, 2, "Unknown"},
    };
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Apply_CPU_Instruction_Level(*ds, c.level, c.vendor);
        EXPECT_EQ(ds->avx_present, c.avx_present);
        EXPECT_EQ(ds->cpu_vendor, c.cpu_vendor);
        EXPECT_STREQ(ds->cpu_vendor_label, c.label);
        // The label and level are kept twice, in the data set and in its System_config, and both
        // copies must agree.
        EXPECT_STREQ(ds->System_config.cpu_vendor_name, c.label);
        EXPECT_EQ(ds->System_config.cpu_level, c.avx_present);
    }
    Destroy_Data_Set(ds);

    int32_t level = -1;
    // Twelve vendor characters and the terminating zero.
    char vendor[13];
    Get_CPU_Instruction_Level(level, vendor);
    // The level depends on the machine running the test, so only its range can be checked.
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 6);
    EXPECT_EQ(std::strlen(vendor), 12u);
    // A level that claims AVX must have the operating system's support for it.
    if (level >= 4) {
        EXPECT_TRUE(Os_Saves_Avx_State());
    }
    if (level >= 6) {
        // AVX-512 adds registers that the system must save separately, so support for plain AVX is
        // not enough at this level.
        EXPECT_TRUE(Os_Saves_Avx512_State());
    }
    Set_Cpu_Level_Cap(2);
    Get_CPU_Instruction_Level(level, vendor);
    // Holds on any machine: the cap lowers a higher detected level and leaves a lower one as it
    // is.
    EXPECT_LE(level, 2);
}
