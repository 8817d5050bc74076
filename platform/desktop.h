// Start and end of the desktop: the GTK desktop for a person at a screen, or the headless
// desktop (no display: windows are image surfaces, message boxes go to the transcript).
//
// Start_Desktop takes the layer's own options off the command line (argv is compacted and
// argc lowered) and keeps the rest as the program's command line:
//   --headless         use the headless desktop even when a display exists
//   --script FILE      run the script (see script.h) and exit when it ends
//   --transcript FILE  also write the transcript to FILE
// GTK's own options (Window_Desktop_Option_Length) are taken off too: the GTK desktop hands
// them to GTK; the headless desktop ignores them, with a word in the transcript for each.
// The desktop is the GTK one when a display can be opened (DISPLAY, WAYLAND_DISPLAY or a
// --display option) and --headless is not given, else the headless one; it is picked once and
// its name goes to the transcript.
//
// Failure: Start_Desktop returns 2 for an option without its file, when the script is not a
// regular file it can read, or when the transcript is the script itself (under any name:
// nothing is opened for writing then), and when the script holds a line it cannot take; 3
// when the transcript file cannot be created (with a message on stderr); the desktop is still
// started. Calls made before Start_Desktop use the headless desktop.
#pragma once

// The layer's options as Start_Desktop takes them: the name, and whether the next argument
// is its file. The program checks its whole command line against this list.
struct Desktop_Option {
    const char* name;
    bool takes_file;
};
// The layer's option of that name, or nullptr.
const Desktop_Option* Find_Desktop_Option(const char* name);
// GTK's own options: --display, --class, --name, --gtk-module, --gtk-debug, --gtk-no-debug,
// --gdk-debug and --gdk-no-debug with a value ("--display=:1" or "--display :1"), and
// --g-fatal-warnings. The number of arguments argv[i] takes as one (1 or 2), 0 when it is
// not one of them, -1 when its value is missing.
int Window_Desktop_Option_Length(int argc, char** argv, int i);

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
