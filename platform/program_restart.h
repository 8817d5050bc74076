// Starting the running program again in place of the present process.
//
// The program starts itself again when a library reads a setting from the environment only
// as it is loaded. The new image is started from the program file's own path, not from
// "/proc/self/exe": the process takes its name from the file started, and "exe" would hide
// the program from ps, top and pgrep.
#pragma once

// Replaces the process by a new start of the program file with `argv` and `envp` (the
// process's environment when null). Safe before any static constructor has run. Returns only
// when the program could not be started again.
void Start_Program_Again(char** argv, char** envp);
