// Reading an inverse-model file as a user does: the text written to `path`, then the menu
// command with the file chooser answered by a script.
#pragma once
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/message_box.h"
#include "platform/script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// True when the read completed; the boxes of the read are the transcript's only ones.
inline bool Read_Inverse_Model_Text(Window* main, const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
    (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
    Unload_Script();
    return Data_set->inv_file_read == 1;
}
