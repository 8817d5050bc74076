// The options that answer at once, before the program starts: --help lists the options,
// --version prints the program's title and version. Both print to stdout and end with 0.
#pragma once

// When argv holds --help or --version (the first of them counts), prints its answer and
// returns 0, the exit code; otherwise returns -1 and prints nothing.
int Answer_Help_Or_Version(int argc, char** argv);
