#include "shell_fixture.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/command_line.h"
#include "ui/main_menu.h"
#include "ui/main_window.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"
#include "core/progress.h"
#include "core/system_helpers.h"

#include "platform/canvas.h"
#include "platform/menu.h"
#include "platform/message_loop.h"
#include "platform/system_info.h"
#include "platform/window.h"

#include <cstring>
#include <ctime>
#include <set>
#include <vector>

TEST_F(Shell_Test, FirstPaintFinishesTheStartUp)
{
    const System_Config& sc = Data_set->System_config;
    EXPECT_EQ(shell.current_option, 0);
    EXPECT_EQ(sc.Display_window.back_buffer_made, 1);
    EXPECT_EQ(sc.status_shown, 1);
    EXPECT_EQ(sc.next_shown, 1);
    EXPECT_TRUE(Is_Window_Visible(sc.status_hwnd));
    EXPECT_EQ(std::string(Data_set->grrowt), std::string(sc.buffer_folder) + "grrowt");
    EXPECT_EQ(Data_set->Arrays_Ready(), 1);
    // The mesh object holds the memory budget of the limits from the window's creation on.
    EXPECT_GT(Data_set->Data_lim_sys.Mem_free_byte, 0);
    EXPECT_EQ(Data_set->Semistructured.mem_free_byte, Data_set->Data_lim_sys.Mem_free_byte);
    EXPECT_EQ(Window_Title(main), "Tellumapx64 ver. 4.4.2");

    // The back buffer goes with the main window.
    ASSERT_NE(sc.Display_window.hdc_mem, nullptr);
    Destroy_Window(main);
    EXPECT_EQ(sc.Display_window.hdc_mem, nullptr);
    EXPECT_EQ(sc.Display_window.back_buffer_made, 0);
}

TEST_F(Shell_Test, EveryMenuCommandHasAnEntry)
{
    int count = 0;
    const Command_Entry* table = Command_Table(count);
    Menu* menu = Window_Menu(main);
    for (int i = 0; i < count; ++i) {
        const bool hidden = table[i].id == IDM_SUBDIVIDE_MODEL || table[i].id == IDM_SET_DISPLAY ||
                            table[i].id == IDM_DIPOLE_FEM || table[i].id == IDM_SHIFT_POINT_ELECTRODES || table[i].id == IDM_RESULT_CHECK;
        EXPECT_EQ(std::string(Menu_Item_Text(menu, table[i].id)).empty(), hidden) << table[i].id;
    }
    EXPECT_EQ(count, 55);
    EXPECT_EQ(Find_Command(9999), nullptr); // not a command of the table
}

// Every command of the table has its routine.
TEST_F(Shell_Test, EveryCommandIsWired)
{
    int count = 0;
    const Command_Entry* table = Command_Table(count);
    for (int i = 0; i < count; ++i) EXPECT_NE(table[i].routine, nullptr) << table[i].id;
}

TEST_F(Shell_Test, ResultCommandsRefuseWithoutAnInverseModel)
{
    struct Case {
        int id;
        int option_after;
    };
    const Case cases[] = {{IDM_DISPLAY_MODEL, 0},     {IDM_SAVE_MODEL_VTK, 0}, {IDM_DATA_MISFITS, IDM_DATA_MISFITS},
                          {IDM_LCURVE_PLOT, IDM_LCURVE_PLOT}, {IDM_LCURVE_REJECT, IDM_LCURVE_PLOT},
                          {IDM_MODEL_GRID_ELECTRODES, IDM_LCURVE_PLOT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Clear_Message_Box_Transcript();
        (void)Dispatch_Command(main, c.id);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Message");
        EXPECT_EQ(boxes[0].text, "You need to first read in a file with the inversion results.");
        EXPECT_EQ(shell.current_option, c.option_after);
    }
}

// A command that fails or is refused says so, for the scripted run's exit code; one that did
// its job, or whose chooser the person cancelled, does not.
TEST_F(Shell_Test, FailedAndRefusedCommandsSaySo)
{
    struct Case {
        int id;
        int counted;
    };
    const Case cases[] = {{IDM_DISPLAY_MODEL, 1},  {IDM_DATA_SET_INVERSION, 1}, {IDM_VOI_RESISTIVITY, 1},
                          {IDM_LCURVE_PLOT, 1},    {IDM_TEST_WAVELETS, 0},      {IDM_READ_DATA_FILE, 0},
                          {IDM_READ_INVERSE_MODEL, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Dispatch_Command(main, c.id), c.counted ? Command_Failed : Command_Done);
    }
}

TEST_F(Shell_Test, PagingKeysClampToTheStoredIterations)
{
    Data_Set& ds = *Data_set;
    ds.inv_file_read = 1;
    ds.nitcount_inv = 3;
    ds.nitcount = 2;
    shell.current_option = 7000; // read, not displayed: keys do nothing
    EXPECT_EQ(Page_Inverse_Model(main, Key_Page_Down), 0);
    EXPECT_EQ(ds.nitcount, 2);

    shell.current_option = 7050;
    struct Step {
        int key;
        int nitcount;
    };
    const Step steps[] = {{Key_Page_Down, 3}, {Key_Page_Down, 3}, {'R', 3},         {Key_Page_Up, 2},
                          {Key_Page_Up, 1},   {Key_Page_Up, 1},   {Key_Home, 1},    {Key_F3, 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(Page_Inverse_Model(main, s.key), 1);
        EXPECT_EQ(ds.nitcount, s.nitcount) << s.key;
    }
    EXPECT_EQ(Page_Inverse_Model(main, 'Q'), 0);
    EXPECT_EQ(ds.display_skip_dialogs, 1);
}

TEST_F(Shell_Test, ProgressStripTextAndBar)
{
    System_Config& sc = Data_set->System_config;
    const std::string long_text(200, 'x');
    struct Case {
        const char* text;
        float fraction;
        int bar;
        size_t shown;
    };
    const Case cases[] = {{"Reading", -0.5f, 0, 7}, {"Reading", 1.7f, sc.status_width, 7},
                          {"Reading", 0.5f, (sc.status_width + 1) / 2, 7}, {long_text.c_str(), 0.0f, 0, 132}};
    for (const Case& c : cases) {
        EXPECT_EQ(Update_Progress(c.text, c.fraction), 0);
        EXPECT_EQ(sc.status_bar_length, c.bar);
        EXPECT_EQ(std::strlen(sc.status_text), c.shown);
    }
}

// A run nobody watches shows where it is: the strip's text goes to the transcript when it
// changes, not at every report.
TEST_F(Shell_Test, ProgressTextGoesToTheTranscript)
{
    auto count = [](const std::string& line) {
        int n = 0;
        for (const std::string& l : Transcript_Lines()) n += l == line;
        return n;
    };
    wait_ticks(300); // past the interval of any earlier line
    for (int i = 0; i < 50; ++i) Update_Progress("Calculating Jacobian matrix", float(i) / 50.0f);
    EXPECT_EQ(count("[progress] Calculating Jacobian matrix"), 1);
    wait_ticks(300);
    Update_Progress("Forward modelling iteration 2", 0.0f);
    EXPECT_EQ(count("[progress] Forward modelling iteration 2"), 1);
}

TEST_F(Shell_Test, LongLoopHonoursTheStopToggleAndAQuit)
{
    System_Config& sc = Data_set->System_config;
    ASSERT_NE(sc.next_hwnd, nullptr);
    // A person clicks the toggle while the loop runs; the pump inside the progress call
    // delivers the click, and the loop ends at its next test of the request.
    int stopped_at = -1;
    for (int i = 0; i < 100; ++i) {
        if (i == 10) Click_Window(sc.next_hwnd, 5, 5);
        Update_Progress("Iteration", static_cast<float>(i) / 100.0f);
        if (sc.exit_next == 1) {
            stopped_at = i;
            break;
        }
    }
    EXPECT_EQ(stopped_at, 10);

    // A quit met during a long loop is reported by every later call; the loop still runs on.
    Post_Quit(0);
    int quits = 0;
    for (int i = 0; i < 5; ++i) quits += Update_Progress("Writing", 0.5f);
    EXPECT_EQ(quits, 5);
}

// The data summary's wait: the whole time passes, the stop toggle is served meanwhile, and the
// thread sleeps instead of spinning.
TEST_F(Shell_Test, WaitSleepsWhileTheStopToggleStaysLive)
{
    System_Config& sc = Data_set->System_config;
    ASSERT_EQ(sc.exit_next, 0);
    auto cpu_ms = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    Click_Window(sc.next_hwnd, 5, 5);
    const uint64_t start = Tick_Count();
    const double cpu_start = cpu_ms();
    wait_ticks(400);
    const double cpu = cpu_ms() - cpu_start;
    EXPECT_GE(Tick_Count() - start, 400u);
    EXPECT_EQ(sc.exit_next, 1);
    EXPECT_LT(cpu, 200.0);
    Click_Window(sc.next_hwnd, 5, 5);
    Pump_Messages();
    EXPECT_EQ(sc.exit_next, 0);
}

TEST_F(Shell_Test, StopToggleLabelFollowsTheRequest)
{
    System_Config& sc = Data_set->System_config;
    auto picture = [&]() {
        Window_Event paint;
        paint.kind = Event_Paint;
        Send_Event(sc.next_hwnd, paint);
        Canvas* c = Get_Window_Canvas(sc.next_hwnd);
        std::vector<Colour> pixels;
        const Size size = Client_Size(sc.next_hwnd);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) pixels.push_back(c->Get_Pixel(x, y));
        Release_Window_Canvas(sc.next_hwnd);
        return pixels;
    };
    const auto off = picture();
    Click_Window(sc.next_hwnd, 5, 5);
    Pump_Messages();
    EXPECT_EQ(sc.exit_next, 1);
    const auto on = picture();
    Click_Window(sc.next_hwnd, 5, 5);
    Pump_Messages();
    EXPECT_EQ(sc.exit_next, 0);
    EXPECT_NE(on, off);
    EXPECT_EQ(picture(), off); // back to "    Next" on yellow, not "Exit Next"
}

TEST_F(Start_Up_Test, CommandLineIsKeptAfterTheProgramNameAndBounded)
{
    struct Case {
        const char* line;
        const char* kept;
    };
    const Case cases[] = {
        {"C:\\Programs\\Kelvorax64.exe  survey.dat  ", "survey.dat"},
        {"/usr/bin/kelvora --flag value", "--flag value"},
        {"kelvora", "kelvora"},
        {"\"c:\\x\\KELVORAX64.EXE\" a b", "a b"},
    };
    for (const Case& c : cases) {
        Data_Set* ds = Create_Data_Set();
        ASSERT_NE(ds, nullptr);
        System_Config* sc = &ds->System_config;
        Store_Command_Line(*sc, c.line);
        EXPECT_STREQ(sc->command_line, c.kept) << c.line;
        Destroy_Data_Set(ds);
    }
    // A command line longer than the field is cut to it, never written past it.
    Data_Set* ds = Create_Data_Set();
    const std::string huge = "kelvora " + std::string(5000, 'a');
    Store_Command_Line(ds->System_config, huge.c_str());
    EXPECT_EQ(std::strlen(ds->System_config.command_line), sizeof ds->System_config.command_line - 1 - 8);
    Destroy_Data_Set(ds);
}
