// A small data set for the forward-model tests: the survey fixture's limits, the work files
// in a folder of this test, and helpers for the potential files.
#pragma once
#include "../data/survey_fixture.h"
#include "test_folders.h"

#include "data/survey_file_reading.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

class Forward_Test : public Survey_Test {
protected:
    std::string folder;

    void SetUp() override
    {
        Survey_Test::SetUp();
        // Room for the electrode-grid surveys of the accuracy tests.
        Limits_Record& lim = ds->Data_lim_sys;
        lim.max_data = 4000;
        lim.elec_max = 400;
        lim.nmodel_max = 3000;
        lim.max_grid_xy = 800;
        lim.ngrid_max = 40;
        lim.nodes_xy_max = 4 * 40 + 40;
        lim.nodes_max = 2000000;
        Adjust_Limits(lim); // a test's own room has the last word
        ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = Private_Temp_Dir() + info->test_suite_name() + "." + info->name() + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ds->Set_Temporary_File_Names(folder.c_str());
        std::snprintf(ds->System_config.buffer_folder, sizeof ds->System_config.buffer_folder, "%s", folder.c_str());
    }

    void TearDown() override
    {
        Set_Page_Allocation_Limit(0);
        Survey_Test::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Reads `text` and sets the survey up as the read command leaves it, with the run's data
    // settings: where every forward model of a test starts.
    // Side and bottom buffers of the mesh other than the defaults when given (above 0);
    // `dense_rect` 0 or 1 asks for the adaptive or the dense rectangular mesh (the reader's
    // choice when negative), and `settings_read` the mesh type every run has once a settings
    // file was read (by cells).
    void Read_For_Forward_Model(const std::string& text, int32_t side_buffer = 0, int32_t bottom_buffer = 0,
                                int32_t dense_rect = -1, bool settings_read = false)
    {
        Load(text);
        ds->nbatch = 0;
        Model_Grid& g = ds->Model_grid;
        if (side_buffer > 0) g.ixfirst_normal = g.jyfirst_normal = side_buffer;
        if (bottom_buffer > 0) g.nbot_buf_base = bottom_buffer;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        if (settings_read) ds->Set_Adaptive_Mesh_Type();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        if (dense_rect >= 0) ds->Semistructured.use_dense_rect_mesh = dense_rect;
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        ds->Find_Max_Elements();
        Set_Initial_Settings_Data(*ds);
    }

    // After the mesh: the settings every run starts from, and the real forward model's output
    // arrays `rm` and `ydiff` sized for the survey read.
    void Ready_Forward_Runs(std::vector<float>& rm, std::vector<float>& ydiff)
    {
        ds->Find_Max_Elements();
        Set_Initial_Settings_Data(*ds);
        ds->LS_method.jacob = 0;
        rm.assign(size_t(2 * ds->mdata + 1), 0);
        ydiff.assign(rm.size(), 0);
    }

    // The mesh of `model` (a resistivity per model block) with its cell conductivities, as a
    // forward model builds it.
    void Build_Mesh_Of_Model(std::vector<float> model)
    {
        Model_Grid& g = ds->Model_grid;
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
        ASSERT_EQ(g.Set_Conductivity(model.data()), 0);
        g.Shift_Mesh_Conductivity();
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0) << Last_Box_Text();
    }

    static std::vector<float> Read_Floats(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<float> v;
        float f;
        while (in.read(reinterpret_cast<char*>(&f), sizeof f)) v.push_back(f);
        return v;
    }

    static void Write_Floats(const std::string& path, const std::vector<float>& v)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    }

    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    static int Boxes(const std::string& caption)
    {
        int n = 0;
        for (const Shown_Box& b : Message_Box_Transcript()) n += b.caption == caption;
        return n;
    }

    // A pair table of N sources with value(a, b) = f(a, b) for a < b, written as the solve
    // writes it (row a holds the pairs (a, a + 1) ... (a, N)), with the store's offsets set.
    template <class F>
    std::vector<float> Pair_Table(int32_t N, F f)
    {
        Potential_Pairs& store = ds->Model_grid.Potential_pairs;
        EXPECT_EQ(store.Allocate_Offsets(N), 0);
        std::vector<float> table;
        for (int32_t a = 1; a <= N; ++a) {
            store.offset_v[a - 1] = int64_t(table.size());
            for (int32_t b = a + 1; b <= N; ++b) table.push_back(f(a, b));
        }
        store.kpot = int64_t(table.size());
        store.nelecs = N;
        Write_Floats(ds->v_file, table);
        return table;
    }
};
