// The open and save file choosers.
//
// The caller gives the filter entry (0..15 of File_Filters; others give "All Files"), a file
// buffer holding the proposed file (folder and name, or empty) and a title buffer holding the
// chooser's title. When a file is picked the buffer receives its full path, the title buffer
// its name without the folder (both cut to their capacity), the process's current folder
// becomes the file's folder, and the result is 1. A cancelled chooser returns 0 and changes
// nothing; so does a path longer than the file buffer. A non-empty starting folder becomes
// the process's current folder before the chooser opens.
//
// The open chooser offers existing files; the save chooser asks before an existing file is
// overwritten. Under a script the answer comes from the script's "file" line.
#pragma once

struct Window;

struct File_Filter {
    const char* description;
    const char* pattern;
};
constexpr int File_Filter_Count = 16;
extern const File_Filter File_Filters[File_Filter_Count];

struct File_Chooser {
    Window* owner = nullptr;
    int filter_entry = 15;
    char* file = nullptr;
    int file_capacity = 0;
    char* title = nullptr;
    int title_capacity = 0;
    const char* start_folder = nullptr;
};

int Show_Open_Chooser(File_Chooser& chooser);
int Show_Save_Chooser(File_Chooser& chooser);
