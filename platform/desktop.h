// Start and end of the desktop: the GTK desktop for a person at a screen, or the headless
// desktop (no display: windows are image surfaces, message boxes go to the transcript).
//
// Start_Desktop takes the layer's own options off the command line (argv is compacted and
// argc lowered) and keeps the rest as the program's command line:
//   --headless         use the headless desktop even when a display exists
//   --script FILE      run the script (see script.h) and exit when it ends
//   --transcript FILE  also write the transcript to FILE
// The desktop is the GTK one when a display can be opened and --headless is not given,
// else the headless one; it is picked once and its name goes to the transcript.
//
// Failure: Start_Desktop returns 2 for an option without its file or when the script
// cannot be read, 3 when the transcript file cannot be created (with a message on stderr);
// the desktop is still started. Calls made before Start_Desktop use the headless desktop.
#pragma once

// The layer's options as Start_Desktop takes them: the name, and whether the next argument
// is its file. The program checks its whole command line against this list.
struct Desktop_Option {
    const char* name;
    bool takes_file;
};
// The layer's option of that name, or nullptr.
const Desktop_Option* Find_Desktop_Option(const char* name);

int Start_Desktop(int* argc, char** argv);
// Destroys every window and menu, forgets the script and the queued events, and returns to
// the state before Start_Desktop (used between tests).
void Stop_Desktop();

const char* Desktop_Name();
// Capability: a person can see and use the windows.
bool Desktop_Shows_Windows();

// The program's command line: its own path and the arguments left after the layer's
// options, separated by blanks.
const char* Program_Command_Line();
