// Program entry: builds the two data sets in order, then runs the program shell.
#include "ui/win_main.h"

int main(int argc, char** argv) { return WinMain_Entry(argc, argv); }
