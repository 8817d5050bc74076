// Menu 109 of the main window and accelerator table 109.
#pragma once
#include "platform/menu.h"
#include "platform/window.h"

Menu* Build_Main_Menu();

constexpr int Main_Accelerator_Count = 2;
extern const Accelerator Main_Accelerators[Main_Accelerator_Count];
