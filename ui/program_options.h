// The program's command line, checked whole before the program starts: the desktop layer's
// options and GTK's own options with their values (platform/desktop.h), and the two that answer at once, --help (the options and the
// exit codes) and --version (the program's title and version), both on stdout with 0.
#pragma once

// Exit code of a command line that is refused.
constexpr int Exit_Command_Line_Refused = 2;

// An unknown option, a file option without its file, a GTK option without its value, "--script=FILE" or any other argument:
// the reason and the usage on stderr, and Exit_Command_Line_Refused. Otherwise, when argv
// holds --help or --version (the first of them counts), prints its answer and returns 0;
// else returns -1 and prints nothing.
int Check_Program_Options(int argc, char** argv);
