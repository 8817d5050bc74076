// Progress reporting and the message pump used by every long operation, and the two file
// choosers that all commands use to ask for a file.
#pragma once
#include <cstdint>

class Data_Set;
class System_Config;
struct Open_File_Record;
struct Window;

// Stores the text (cut to status_text_max characters) and the fraction (clamped to 0..1) of
// the progress strip of the main data set, marks the strip for repainting once it is shown,
// writes a changed text to the transcript (at most four lines a second), and serves waiting
// window events. Returns 1 when a quit was requested, else 0.
int32_t Update_Progress(const char* text, float fraction);
// The same for a text that tells a result (an iteration and its misfit): it goes to the
// transcript at once, never waiting behind the interval nor replaced by the next text.
int32_t Update_Progress_Result(const char* text, float fraction);
int32_t pump_messages();

struct Window_Event;
// The window procedure of the progress strip (class "Status Window").
int StatusWndProc(Window* window, const Window_Event& event);

// The filter entries the choosers offer, in the order callers number them.
constexpr int Filter_Data_Files = 0;
constexpr int Filter_Inversion_Files = 1;
constexpr int Filter_Png_Files = 3;
constexpr int Filter_Xyz_Files = 6;
constexpr int Filter_Text_Files = 8;
constexpr int Filter_Inversion_Parameter_Files = 13;
constexpr int Filter_Vtk_Files = 14;
constexpr int Filter_All_Files = 15;

// The choosers: the caller writes the proposed name into `file` and the title into `title`;
// a picked file leaves its full path in `file`, its name in `title`, makes its folder the
// current folder and returns non-zero; a cancel returns 0.
int32_t Choose_Open_File(Window* owner, Open_File_Record& record, char* file, char* title, const char* start_folder,
                         int filter_entry);
int32_t Choose_Save_File(Window* owner, Open_File_Record& record, char* file, char* title, const char* start_folder,
                         int filter_entry);
