// Program start-up; see win_main.h.
#include "ui/win_main.h"

int WinMain_Entry(int, char**) { return 0; }
