// Program start-up; see win_main.h.
#include "ui/win_main.h"
#include "ui/startup_steps.h"

#include "core/program_instances.h"

int WinMain_Entry(int, char**)
{
    if (Create_Program_Data_Sets() != 0) {
        Destroy_Program_Data_Sets();
        return 1;
    }
    Main_Window_Created(*Data_set);
    Main_Window_First_Paint(*Data_set);
    Main_Window_Destroyed(*Data_set);
    Destroy_Program_Data_Sets();
    return 0;
}
