// The settings dialogs opened by their commands on the headless desktop, with a small survey
// read by the "&Read data file" command as a person would.
#pragma once
#include "../data/survey_file_text.h"
#include "shell_fixture.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/message_box.h"
#include "platform/script.h"

#include <fstream>
#include <string>

class Settings_Dialogs_Test : public Shell_Test {
protected:
    Data_Set& ds() { return *Data_set; }

    // Reads a survey of the given shape; true when it was read.
    bool Read_Survey(const Survey_Shape& shape)
    {
        const std::string path = (root / "survey.dat").string();
        std::ofstream(path) << Survey_File_Text(shape);
        Run_Command(IDM_READ_DATA_FILE, "file " + path + "\nbox Ok\n");
        Clear_Message_Box_Transcript();
        return ds().mdata > 0;
    }

    // Runs a command with the script's answers; every line must be used, and the command must
    // say it did what `outcome` says.
    void Run_Command(int command, const std::string& script, Command_Outcome outcome = Command_Done)
    {
        ASSERT_EQ(Load_Script_Text(script.c_str(), ""), 0) << script;
        EXPECT_EQ(Dispatch_Command(main, command), outcome) << command << ": " << script;
        EXPECT_TRUE(Script_Finished()) << command << ": " << script;
        EXPECT_FALSE(Script_Failed()) << command << ": " << script;
        Unload_Script();
    }
};
