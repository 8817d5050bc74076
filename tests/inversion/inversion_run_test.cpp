// Whole inversions of synthetic surveys through the "&Data set inversion" command: a
// homogeneous earth comes back as itself, a conductive block is found where it is, the stop
// toggle ends the run after the iteration in progress, and the refusals.
#include "inversion_run_fixture.h"

#include "data/survey_text.h"

#include "core/inversion_parameters.h"

#include "core/settings_file.h"
#include "inversion/inversion_driver.h"

#include "platform/canvas.h"
#include "platform/message_loop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace {

constexpr int Electrodes = 5;

} // namespace

// With the side blocks' sensitivity cut short ("Severe", the default) the full step of a late
// iteration can overshoot a little; the extra step that follows must recover from it, not take
// the same step again.
TEST_F(Inversion_Run_Test, HomogeneousEarthComesBackAsItself)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    for (const int32_t reduceside : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "reduceside " << reduceside);
        before_run = [reduceside](Data_Set& d) { d.LS_method.reduceside = reduceside; };
        const std::string inv = (root / ("homogeneous" + std::to_string(reduceside) + ".inv")).string();
        EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        const Data_Set& ds = *Data_set;
        const Inverse_File file = Read_Inverse_File(inv);
        const int n = int(file.iterations.size());
        ASSERT_GE(n, 1);
        EXPECT_TRUE(file.header);
        for (int i = 0; i < n; ++i) EXPECT_EQ(file.iterations[size_t(i)], i + 1);
        ASSERT_EQ(file.last_blocks.size(), size_t(ds.Model_grid.nmodel_blocks));
        const auto [low, high] = std::minmax_element(file.last_blocks.begin(), file.last_blocks.end());
        std::printf("[figures] homogeneous earth, reduceside %d: %d data, %d blocks, %d iterations, final misfit "
                    "%.3f%%, blocks %.3f .. %.3f ohm-m\n",
                    reduceside, ds.mdata, ds.Model_grid.nmodel_blocks, n, double(file.last_misfit), double(*low),
                    double(*high));
        EXPECT_GT(*low, 98.0f);
        EXPECT_LT(*high, 102.0f);
        EXPECT_GE(file.last_misfit, 0.0f);
        EXPECT_LT(file.last_misfit, reduceside == 0 ? 0.2f : 0.6f);
        EXPECT_EQ(file.last_line, std::string(ds.System_config.program_title));
        EXPECT_EQ(Count_Lines_Containing(ds.time_inv_file, " - Time taken in seconds"), n);
        EXPECT_TRUE(std::filesystem::exists(ds.grrowt_res));
        EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
        EXPECT_EQ(ds.System_config.exit_next, 0);
    }
}

// Exact half-space values (100 ohm-m for every datum) of a layout as users write it: the
// electrodes fill the grid out to its outer lines. The run's model must stay the half-space,
// the edge blocks included, and fit the data to well within the forward model's accuracy.
TEST_F(Inversion_Run_Test, ExactHalfSpaceDataOfElectrodesOnTheOuterGridLines)
{
    const int n = 6;
    const std::string survey = (root / "filling.dat").string();
    std::ofstream(survey) << Grid_Survey_Text(n, n, 1.0, Grid_Filling_Data(n, n, 1.0), 100.0, 0);
    // The mesh of every run once a settings file was read; shorter buffers and three
    // iterations keep the run small.
    before_run = [](Data_Set& d) {
        d.Set_Adaptive_Mesh_Type();
        d.Model_grid.ixfirst_normal = d.Model_grid.jyfirst_normal = 12;
        d.Model_grid.nbot_buf_base = 12;
        d.LS_method.nit = 3;
    };
    const std::string inv = (root / "filling.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    const Data_Set& ds = *Data_set;
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_EQ(file.last_blocks.size(), size_t(ds.Model_grid.nmodel_blocks));
    const auto [low, high] = std::minmax_element(file.last_blocks.begin(), file.last_blocks.end());
    std::printf("[figures] exact half-space data, %dx%d electrodes to the outer lines: %d data, %d blocks, %d "
                "iterations, misfit %.3f%%, blocks %.2f .. %.2f ohm-m\n",
                n, n, ds.mdata, ds.Model_grid.nmodel_blocks, int(file.iterations.size()), double(file.last_misfit),
                double(*low), double(*high));
    EXPECT_GE(*low, 95.0f);
    EXPECT_LE(*high, 105.0f);
    EXPECT_GE(file.last_misfit, 0.0f);
    EXPECT_LE(file.last_misfit, 1.0f);
}

// A 10 ohm-m block in 100 ohm-m: the most conductive cells of the final model lie at the block.
TEST_F(Inversion_Run_Test, ConductiveBlockIsFoundWhereItIs)
{
    auto centre = [](const Model_Block& b, int axis) {
        const float* v = axis == 0 ? b.x : axis == 1 ? b.y : b.z;
        float s = 0;
        for (int c = 0; c < 8; ++c) s += v[c];
        return s / 8;
    };
    auto in_block = [&](const Model_Block& b) {
        return std::fabs(centre(b, 0) - 2.0f) < 1.0f && std::fabs(centre(b, 1) - 2.0f) < 1.0f && centre(b, 2) > 0.3f &&
               centre(b, 2) < 1.2f;
    };
    const std::string survey = Make_Survey(Electrodes, [&](const Model_Block& b) { return in_block(b) ? 10.0f : 100.0f; });
    ASSERT_FALSE(survey.empty());
    Data_set->LS_method.nit = 5;
    EXPECT_EQ(Invert(survey, "file " + (root / "block.inv").string() + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    const Data_Set& ds = *Data_set;
    const Model_Grid& g = ds.Model_grid;
    // Lattice position of every block in the block.
    std::vector<std::array<int, 3>> block_cells;
    for (int32_t k = 0; k < g.nmodel_blocks; ++k)
        if (in_block(g.blocks[k])) block_cells.push_back({k % g.nblockx, (k / g.nblockx) % g.nblocky, k / (g.nblockx * g.nblocky)});
    ASSERT_FALSE(block_cells.empty());
    std::vector<int32_t> order(size_t(g.nmodel_blocks));
    for (int32_t k = 0; k < g.nmodel_blocks; ++k) order[size_t(k)] = k;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return ds.rt[a] < ds.rt[b]; });
    std::printf("[figures] conductive block: %zu block cells, %d iterations, final misfit %.3f%%, lowest %.2f ohm-m, "
                "median %.2f\n",
                block_cells.size(), int(Read_Inverse_File((root / "block.inv").string()).iterations.size()),
                double(Read_Inverse_File((root / "block.inv").string()).last_misfit),
                double(ds.rt[order[0]]),
                double(ds.rt[order[order.size() / 2]]));
    for (size_t r = 0; r < block_cells.size(); ++r) {
        const int32_t k = order[r];
        const int x = k % g.nblockx, y = (k / g.nblockx) % g.nblocky, z = k / (g.nblockx * g.nblocky);
        bool near = false;
        for (const auto& c : block_cells)
            near = near || (std::abs(c[0] - x) <= 1 && std::abs(c[1] - y) <= 1 && std::abs(c[2] - z) <= 1);
        EXPECT_TRUE(near) << "cell " << k << " (" << x << "," << y << "," << z << ") " << ds.rt[k];
    }
}

// The stop toggle clicked during iteration 2: iteration 2 completes and is the last, the
// summary follows, the work files go, the request is cleared, and a second run works.
TEST_F(Inversion_Run_Test, StopEndsTheRunAfterTheIterationInProgress)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    Data_set->LS_method.nit = 5;
    // The toggle as the window shows it, without asking it to paint.
    Window* toggle = Data_set->System_config.next_hwnd;
    auto toggle_face = [toggle]() {
        Pump_Messages();
        Canvas* c = Get_Window_Canvas(toggle);
        std::vector<Colour> pixels;
        for (int y = 0; y < c->height; ++y)
            for (int x = 0; x < c->width; ++x) pixels.push_back(c->Get_Pixel(x, y));
        Release_Window_Canvas(toggle);
        return pixels;
    };
    const std::vector<Colour> yellow = toggle_face();
    const std::string inv = (root / "stopped.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\nsee Iteration 1\nsee Solving resistivity least squares equation.\nstop\n"), 0);
    // Once the stopped run has ended the toggle is yellow with its own label again.
    EXPECT_EQ(toggle_face(), yellow);
    // Iteration 2 completed and is the last; the summary follows.
    const Inverse_File file = Read_Inverse_File(inv);
    EXPECT_EQ(file.iterations, (std::vector<int>{1, 2}));
    EXPECT_EQ(file.last_line, std::string(Data_set->System_config.program_title));
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    EXPECT_EQ(Data_set->System_config.exit_next, 0);
    EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});

    // The second run, with model limits around the geometric mean of the model: the run moves
    // resav, and puts it back at its end.
    ASSERT_TRUE(Read_Survey(survey));
    const float resav = Data_set->resav;
    Clear_Message_Box_Transcript();
    Clear_Transcript_Lines();
    Data_set->LS_method.nit = 2;
    Data_set->LS_method.limit_resistivity = 1;
    Data_set->LS_method.reference_resistivity_type = 0;
    EXPECT_EQ(Invert(survey, "file " + (root / "again.inv").string() + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    EXPECT_EQ(toggle_face(), yellow);
    EXPECT_GE(Data_set->nitcount, 2);
    // Each iteration's misfit reached the transcript, however soon the next text followed.
    const std::vector<std::string> lines = Transcript_Lines();
    for (const char* line : {"[progress] Iteration 1  RMS error", "[progress] Iteration 2  RMS error"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [line](const std::string& l) { return l.rfind(line, 0) == 0; }),
                  1)
            << line;
    EXPECT_EQ(Data_set->resav, resav);
    Data_set->LS_method.limit_resistivity = 0;
}

TEST_F(Inversion_Run_Test, RefusalsBeforeTheRun)
{
    // No data: the refusal, and no output file chosen or made.
    EXPECT_EQ(Dispatch_Command(main, IDM_DATA_SET_INVERSION), Command_Failed);
    EXPECT_TRUE(Has_Box("Message", "You must first read in a data file"));
    EXPECT_EQ(shell.command_ierr, 1); // the run's own result is the refusal

    // A mesh level with more nodes than allowed.
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    Data_set->Model_grid.max_nodes_layer = 100;
    const std::string inv = (root / "refused.inv").string();
    EXPECT_EQ(Invert(survey, ""), 1);
    EXPECT_TRUE(Has_Box("Model Data Error", "Mesh grid size is too large!\nNumber of nodes in x direction is"));
    EXPECT_FALSE(std::filesystem::exists(inv));
    EXPECT_FALSE(Has_Box("Message", "Inversion completed"));

    Data_set->Model_grid.max_nodes_layer = int64_t(1) << 40;

    // The node guard of the mesh: 2,147,483,647 nodes pass, one more does not.
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Check_Mesh_Node_Limit(1, 1, 2147483647), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    EXPECT_EQ(Check_Mesh_Node_Limit(2, 1024, 1048576), 1);
    EXPECT_TRUE(Has_Box("Warning!", "Mesh of 2x1024x1048576 has 2147483648 nodes.\nThis exceeds 32-bit integer limit!"));
}

// A step that fails ends the run with its code: no "Inversion completed" and no summary, the
// work files go, and the file ends with the last iteration that completed.
TEST_F(Inversion_Run_Test, FailedStepsEndTheRunWithTheirCode)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    Model_Grid& g = Data_set->Model_grid;
    const int32_t capacity = g.mesh_xy_capacity;
    const std::string inv = (root / "failed.inv").string();
    struct Case {
        const char* name;
        const char* progress;
        int count;
        std::function<void()> fail;
        const char* caption;
        int32_t last_iteration;
    };
    const Case cases[] = {
        // No room for the mesh lines: the forward models fail.
        {"initial Jacobian", "Forward Modeling Real", 1, [&] { g.mesh_xy_capacity = 0; }, "Mesh size limits", 0},
        {"forward model in iteration 2", "Solving resistivity least squares equation.", 2,
         [&] { g.mesh_xy_capacity = 0; }, "Mesh size limits", 1},
        // No memory for the solve's vectors.
        {"solve in iteration 2", "Solving resistivity least squares equation.", 2,
         [] { Set_Page_Allocation_Countdown(1); }, "Memory error", 1},
        // The inverse-model file cannot be opened again for iteration 2.
        {"file reopen in iteration 2", "Solving resistivity least squares equation.", 2,
         [&] {
             std::filesystem::remove(inv);
             std::filesystem::create_directory(inv);
         },
         "File open error", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Progress_Watch watch{c.progress, c.count, c.fail};
        Watch_Progress(watch);
        Data_set->LS_method.nit = 3;
        std::error_code ignored;
        std::filesystem::remove_all(inv, ignored);
        const int result = Invert(survey, "file " + inv + "\n");
        progress_watch = nullptr;
        Set_Page_Allocation_Countdown(0);
        g.mesh_xy_capacity = capacity;
        EXPECT_EQ(watch.seen >= c.count, true);
        EXPECT_GT(result, 0);
        EXPECT_TRUE(Has_Box(c.caption, ""));
        EXPECT_FALSE(Has_Box("Message", "Inversion completed"));
        EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
        if (std::filesystem::is_directory(inv)) continue; // nothing more can be read of it
        const Inverse_File file = Read_Inverse_File(inv);
        EXPECT_EQ(file.iterations.size(), size_t(c.last_iteration));
        EXPECT_EQ(file.header, c.last_iteration > 0);
        EXPECT_NE(file.last_line, std::string(Data_set->System_config.program_title));
    }
}

// Settings a parameter file asks for that the run cannot give as they stand. Model resolution
// under the default incomplete solver: the read's box says it is not
// calculated and what gives it; with the Gauss-Newton method in the file the run writes the
// table. Segments on a grid far below their minimum (5 x 5 electrodes): the run is one mesh,
// and the box and the main window say so, with what segments need.
TEST_F(Inversion_Run_Test, SettingsFileAskingForResolutionOrSegmentsGetsThemOrIsTold)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    std::string read_box;
    auto settings = [&](const std::string& name, const std::string& lines) {
        const std::string path = (root / name).string();
        std::ofstream(path) << "Inversion settings\n" << lines;
        before_run = [path, &read_box](Data_Set& d) {
            Clear_Message_Box_Transcript();
            Clear_Survey_Text_Lines();
            ASSERT_EQ(Read_Inversion_Parameters_File(d, path.c_str(), nullptr), 0);
            read_box = Message_Box_Transcript().empty() ? "" : Message_Box_Transcript().back().text;
            d.LS_method.nit = 1;
        };
    };
    auto main_window_says = [](const std::string& start) {
        for (const std::string& l : Survey_Text_Lines())
            if (l.rfind(start, 0) == 0) return true;
        return false;
    };
    const std::string resolution = "Calculate model resolution? (0=No,1=Yes)\n1\n";
    settings("resolution.ivp", resolution);
    const std::string inv = (root / "resolution_file.inv").string();
    ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    EXPECT_NE(read_box.find("The file asks for model resolution, which the incomplete Gauss-Newton method it uses "
                            "does not form: the resolution is not calculated. Choose the Gauss-Newton method"),
              std::string::npos)
        << read_box;
    EXPECT_EQ(Count_Lines_Containing(inv, "Resolution values"), 0);

    settings("resolution_gn.ivp", "Type of optimisation method (0=Gauss-Newton,2=Incomplete GN)\n0\n" + resolution);
    const std::string gn_inv = (root / "resolution_gn.inv").string();
    ASSERT_EQ(Invert(survey, "file " + gn_inv + "\n"), 0);
    EXPECT_EQ(read_box.find("model resolution"), std::string::npos) << read_box;
    EXPECT_EQ(Count_Lines_Containing(gn_inv, "Resolution values"), 1);

    settings("segments.ivp", "Number of times to subdivide mesh in x-direction (1 to 5)\n2\nNumber of times to "
                             "subdivide mesh in y-direction (1 to 5)\n2\n");
    const std::string segments_inv = (root / "segments_file.inv").string();
    ASSERT_EQ(Invert(survey, "file " + segments_inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    EXPECT_TRUE(Has_Box("Message", "Your data set has a model grid of"));
    // The run used one mesh; the segments the user asked for stand again for the next survey.
    EXPECT_EQ(Data_set->Model_grid.num_splice_x * Data_set->Model_grid.num_splice_y, 4);
    EXPECT_TRUE(main_window_says(
        "Segments of 2 x 2 asked for are not used: they need 1000 used electrodes and 50 grid lines in x or y"));
}

// The model resolution asked for with the direct method: the file carries the table of the
// final model before the inversion parameters, and reading the file back gives the
// run's last model and that table. Resolution lies in [0, 1] and fades with depth.
TEST_F(Inversion_Run_Test, ResolutionTableIsWrittenAndReadBack)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    before_run = [](Data_Set& d) {
        d.LS_method.nit = 2;
        d.Sens_reso.Cal_Model_Resolution = 1;
        d.LS_method.incomplete_solve = 0; // as the resolution dialog leaves it
    };
    const std::string inv = (root / "resolution.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    const Model_Grid& g = Data_set->Model_grid;
    const int32_t n = g.nmodel_blocks, per_layer = g.nblockx * g.nblocky;
    const std::vector<float> run_model(Data_set->rt, Data_set->rt + n);

    std::ifstream in(inv);
    std::string line;
    bool table = false, parameters_after = false;
    std::vector<double> resolution;
    while (std::getline(in, line)) {
        if (line.rfind("Resolution values", 0) == 0) {
            table = true;
            std::getline(in, line);
            for (int32_t i = 0; i < n && std::getline(in, line); ++i) {
                int block = 0;
                double r = 0, per_volume = 0;
                ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf %lf", &block, &r, &per_volume), 3) << line;
                EXPECT_EQ(block, i + 1);
                resolution.push_back(r);
            }
        }
        if (line == "Inversion parameters used") parameters_after = table;
    }
    EXPECT_TRUE(table);
    EXPECT_TRUE(parameters_after);
    ASSERT_EQ(int32_t(resolution.size()), n);
    double top = 0, bottom = 0;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_GE(resolution[size_t(i)], 0.0);
        EXPECT_LE(resolution[size_t(i)], 1.0 + 1e-4);
        if (i < per_layer) top += resolution[size_t(i)] / per_layer;
        if (i >= n - per_layer) bottom += resolution[size_t(i)] / per_layer;
    }
    std::printf("[figures] resolution: top layer mean %.4f, bottom layer mean %.4f\n", top, bottom);
    EXPECT_GT(top, 10 * bottom);

    Clear_Message_Box_Transcript();
    EXPECT_EQ(Load_Script_Text(("file " + inv + "\n").c_str(), ""), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_READ_INVERSE_MODEL), 0);
    EXPECT_FALSE(Script_Failed());
    Unload_Script();
    EXPECT_EQ(shell.command_ierr, 0);
    Data_Set& ds = *Data_set;
    EXPECT_EQ(ds.Sens_reso.reso_read, 1);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(ds.rt[i], run_model[size_t(i)], 1e-3f * run_model[size_t(i)]) << i;
        EXPECT_NEAR(ds.Sens_reso.reso_values()[i], resolution[size_t(i)], 1e-3 * resolution[size_t(i)] + 1e-9) << i;
    }
}

// Links left in the buffer folder under the names of work files (the matrix file, the
// iteration log, the kept Jacobian, the settings copy written at exit) lead no write
// elsewhere: each work file is made fresh under its name, and the files the links named keep
// what they held.
TEST_F(Inversion_Run_Test, WorkFilesNeverWriteThroughLinksInTheBufferFolder)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    const std::filesystem::path buffer = Data_set->System_config.buffer_folder;
    std::filesystem::create_directories(root / "outside");
    const std::vector<std::string> names = {"tempfile.bin", "time_inv.txt", "grrowt_res", "tellumap.ini"};
    for (const std::string& name : names) {
        std::ofstream(root / "outside" / name, std::ios::binary) << "not the program's\n";
        std::filesystem::remove(buffer / name);
        std::filesystem::create_symlink(root / "outside" / name, buffer / name);
    }
    before_run = [](Data_Set& d) { d.LS_method.nit = 1; };
    EXPECT_EQ(Invert(survey, "file " + (root / "linked.inv").string() + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    // The settings are written into the run's settings folder (the buffer folder) at exit.
    ASSERT_EQ(std::string(Data_set->settings_folder), buffer.string());
    Write_Settings_File(Data_set->System_config, Data_set->settings_folder);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::ifstream in(root / "outside" / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the program's\n");
        EXPECT_FALSE(std::filesystem::is_symlink(buffer / name));
    }
    EXPECT_GT(Count_Lines_Containing((buffer / "time_inv.txt").string(), " - Time taken in seconds"), 0);
}
