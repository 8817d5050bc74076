// The program shell on a private headless desktop and a private machine (see
// start_up_fixture.h): data sets, window classes and the maximised main window.
#pragma once
#include "../core/start_up_fixture.h"

#include "ui/win_main.h"

#include "platform/desktop.h"
#include "platform/transcript.h"

class Shell_Test : public Start_Up_Test {
protected:
    Window* main = nullptr;

    void SetUp() override
    {
        Start_Up_Test::SetUp();
        char program[] = "kelvora";
        char headless[] = "--headless";
        char* argv[] = {program, headless, nullptr};
        int argc = 2;
        ASSERT_EQ(Start_Desktop(&argc, argv), 0);
        Set_Transcript_To_Stderr(false);
        main = Open_Program_Shell("kelvora");
        ASSERT_NE(main, nullptr);
        Clear_Transcript_Lines();
        Clear_Message_Box_Transcript();
    }

    void TearDown() override
    {
        Close_Program_Shell();
        Stop_Desktop();
        Start_Up_Test::TearDown();
    }
};
