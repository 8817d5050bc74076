// The menu commands that save and read inversion-parameter files, driven through the command
// table with the file choosers and boxes answered as a person would.
#include "shell_fixture.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/script.h"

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
