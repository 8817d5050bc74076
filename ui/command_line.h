// Keeping the program's command line: the text after the program's own name, trimmed, in the
// 1,024-character field of the system configuration. No operation reads it.
#pragma once

class System_Config;

void Store_Command_Line(System_Config& config, const char* command_line);
