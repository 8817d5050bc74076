// The menu commands that save and read inversion-parameter files, driven through the command
// table with the file choosers and boxes answered as a person would.
#include "shell_fixture.h"
#include "fifo_guard.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/canvas.h"
#include "platform/script.h"
#include "platform/window.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

TEST_F(Shell_Test, ParameterCommandsSaveAndReadBackTheSameSettings)
{
    Data_Set& ds = *Data_set;
    ds.LS_method.nit = 13;
    ds.LS_method.fmarq1 = 0.3f;
    ds.Model_grid.thick1 = 0.75f;
    ds.time_lapse_inv.barrier_weight = 2.5f;
    const std::string path = (root / "commands.ivp").string();

    ASSERT_EQ(Load_Script_Text(("file " + path + "\nbox Ok\n").c_str(), ""), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_SAVE_INVERSION_PARAMETERS), 0);
    EXPECT_TRUE(Script_Finished());
    EXPECT_EQ(shell.current_option, IDM_SAVE_INVERSION_PARAMETERS);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Inversion parameters saved in file\n" + path);

    ds.LS_method.nit = 5;
    ds.LS_method.fmarq1 = 0.1f;
    ds.Model_grid.thick1 = 0.5f;
    ds.time_lapse_inv.barrier_weight = 0.5f;
    Clear_Message_Box_Transcript();
    ASSERT_EQ(Load_Script_Text(("file " + path + "\nbox Ok\n").c_str(), ""), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_READ_INVERSION_PARAMETERS), 0);
    EXPECT_TRUE(Script_Finished());
    EXPECT_FALSE(Script_Failed());
    EXPECT_EQ(shell.current_option, IDM_READ_INVERSION_PARAMETERS);
    boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Inversion settings from file\n" + path + " restored.");
    EXPECT_EQ(ds.LS_method.nit, 13);
    EXPECT_FLOAT_EQ(ds.LS_method.fmarq1, 0.3f);
    EXPECT_FLOAT_EQ(ds.Model_grid.thick1, 0.75f);
    EXPECT_FLOAT_EQ(ds.time_lapse_inv.barrier_weight, 2.5f);
    Unload_Script();
}

TEST_F(Shell_Test, CancelledParameterChoosersChangeNothing)
{
    Data_Set& ds = *Data_set;
    ds.LS_method.nit = 13;
    ASSERT_EQ(Load_Script_Text("cancel-file\ncancel-file\n", ""), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_SAVE_INVERSION_PARAMETERS), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_READ_INVERSION_PARAMETERS), 0);
    EXPECT_TRUE(Script_Finished());
    EXPECT_EQ(ds.LS_method.nit, 13);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Unload_Script();
}

// The reader's report lines are part of what a person sees after the command: the file's
// path and one line per setting, one text height apart (plus a pixel), starting one text
// height below the top of the main window. The back buffer, shown only with a model, stays
// as it was.
TEST_F(Shell_Test, ReadParameterReportIsWrittenOnTheMainWindow)
{
    const Display_Window& display = Data_set->System_config.Display_window;
    ASSERT_NE(display.hdc_mem, nullptr);
    const std::string path = (root / "report.ivp").string();
    {
        std::ofstream out(path);
        out << "Inversion settings\nInitial damping factor\n0.2\nNumber of iterations\n7\n";
    }
    auto pixels = [](Canvas* canvas) {
        std::vector<Colour> all;
        for (int y = 0; y < canvas->height; ++y)
            for (int x = 0; x < canvas->width; ++x) all.push_back(canvas->Get_Pixel(x, y));
        return all;
    };
    const std::vector<Colour> buffer_before = pixels(display.hdc_mem);

    ASSERT_EQ(Load_Script_Text(("file " + path + "\nbox Ok\n").c_str(), ""), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_READ_INVERSION_PARAMETERS), 0);
    EXPECT_TRUE(Script_Finished());
    Unload_Script();
    EXPECT_EQ(Data_set->LS_method.nit, 7);

    Canvas* face = Get_Window_Canvas(main);
    ASSERT_NE(face, nullptr);
    const int h = face->Get_Text_Metrics().height;
    ASSERT_GT(h, 0);
    auto ink_rows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom && y < face->height; ++y)
            for (int x = 0; x < face->width / 2; ++x) {
                const Colour c = face->Get_Pixel(x, y);
                if (Colour_Red(c) + Colour_Green(c) + Colour_Blue(c) < 3 * 128) {
                    ++rows;
                    break;
                }
            }
        return rows;
    };
    // The path on the first line, a blank line, then one line per setting and the two lines of
    // the mesh this short file brings; nothing below.
    struct Band {
        int line;
        bool ink;
    };
    const Band bands[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}, {7, false}};
    for (const Band& b : bands) {
        SCOPED_TRACE(b.line);
        const int rows = ink_rows(h + b.line * (h + 1) - 1, h + (b.line + 1) * (h + 1) - 1);
        if (b.ink) EXPECT_GT(rows, h / 3);
        else EXPECT_EQ(rows, 0);
    }
    Release_Window_Canvas(main);
    EXPECT_TRUE(pixels(display.hdc_mem) == buffer_before);
}

// A folder, a missing file, a FIFO or a dangling link chosen as an inversion-parameter or an
// inverse-model file is refused in the survey reader's words, never passed over in silence
// and never waited for.
TEST_F(Shell_Test, UnreadableParameterAndInverseModelChoicesAreRefused)
{
    const std::string fifo = (root / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(root / "folder");
    std::filesystem::create_symlink(root / "nowhere", root / "dangling");
    const std::string paths[] = {(root / "folder").string(), (root / "missing").string(), fifo,
                                 (root / "dangling").string()};
    for (const auto& [command, extension] :
         {std::pair<int, const char*>{IDM_READ_INVERSION_PARAMETERS, ".ivp"}, {IDM_READ_INVERSE_MODEL, ".inv"}}) {
        for (const std::string& path : paths) {
            SCOPED_TRACE(path + " as " + extension);
            const Fifo_Guard guard(fifo);
            Clear_Message_Box_Transcript();
            ASSERT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
            (void)Dispatch_Command(main, command);
            EXPECT_FALSE(Script_Failed());
            Unload_Script();
            const auto boxes = Message_Box_Transcript();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "File Error");
            EXPECT_EQ(boxes[0].text, "There is a problem in reading the following file\n" + path);
        }
    }
}
