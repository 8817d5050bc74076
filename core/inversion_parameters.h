// Inversion-parameter files (".ivp"): the settings block, its writer, its key-phrase reader
// and the menu commands that save and read such files.
//
// The block is "Inversion settings", then one label line and one value line per setting in
// a fixed order, an empty line and "End of file". The same block is embedded in inverse-model
// files after "Inversion parameters used". The reader (Data_Set::readinvset) does not parse
// the block line by line: it looks for the label lines its key phrases own and reads the
// number on the line after each, so older files and hand-edited ones with extra text still
// load.
// The key readers below apply single rows of that reader to a block held in memory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Data_Set;
class LS_Method;
struct Window;
struct Canvas;

// Writes the settings block at the stream's position and flushes it; the stream stays open.
// Saving switches the vertical and cross-diagonal filters and the extended horizontal filter
// off in memory, since the block always carries them as off. Returns 0, or 1 when the stream
// reported a write error (a full disk, a closed pipe). With `users_values` a setting a survey
// or run holds over the user's own is written as the user gave it (a settings file); without,
// as the run uses it (the inverse-model file).
int Save_Inversion_Parameters(Data_Set& data_set, FILE* stream, bool users_values = false);

// Creates `path` and writes the block into it, telling the user the outcome in a box.
// 0 = written; 1 = the file could not be created or written (a partial file is removed).
int Save_Inversion_Parameters_File(Data_Set& data_set, const char* path, Window* main_window);

// Reads `path` with report lines and, on success, tells the user the settings were restored.
// Returns the reader's result.
int Read_Inversion_Parameters_File(Data_Set& data_set, const char* path, Window* main_window);

// The menu commands: ask for the file with the save or open chooser, then run the routine
// above. 0 = done; -1 = the chooser cancelled; 1 = failed. `command_state` is the main
// window's command word.
int Call_Save_Inversion_Parameters(Data_Set& data_set, int32_t& command_state, Window* main_window);
int Call_Read_Inversion_Parameters(Data_Set& data_set, int32_t& command_state, Window* main_window);

// Key readers: each looks for one key phrase in `text` (`text_length` bytes) and, when found,
// applies exactly the rule the file reader applies to it; absent keys change nothing. The
// first seven write their report line through Display_Text_If with `report`.
void Check_Damping_Increase_Depth(LS_Method& ls, int report, const char* text, int64_t text_length,
                                  int line_length, int& text_position, int line_height, Canvas* canvas);
void Check_Zero_Reference_IP(LS_Method& ls, int report, const char* text, int64_t text_length, int line_length,
                             int& text_position, int line_height, Canvas* canvas);
void Check_Reference_Model_Damping(LS_Method& ls, int report, const char* text, int64_t text_length,
                                   int line_length, int& text_position, int line_height, Canvas* canvas);
void Check_Same_Reference_Damping(LS_Method& ls, int report, const char* text, int64_t text_length,
                                  int line_length, int& text_position, int line_height, Canvas* canvas);
void Check_Use_Reference_Model(LS_Method& ls, int report, const char* text, int64_t text_length,
                               int line_length, int& text_position, int line_height, Canvas* canvas);
void Check_Robust_Data_Constrain(LS_Method& ls, int report, const char* text, int64_t text_length,
                                 int line_length, int& text_position, int line_height, Canvas* canvas);
void Check_Robust_Model_Constrain(LS_Method& ls, int report, const char* text, int64_t text_length,
                                  int line_length, int& text_position, int line_height, Canvas* canvas);
void Check_User_Defined_Reference_IP_Value(Data_Set& data_set, const char* text, int64_t text_length,
                                           int32_t line_length);
// A key phrase the parameter-file reader looks for, and whether its value is a whole number;
// in the order the reader applies them.
struct Parameter_Key {
    std::string key;
    bool whole;
};
std::vector<Parameter_Key> Inversion_Parameter_Keys(Data_Set& data_set);

// The first key of the nine key readers whose value in `text` is not one number of the kind
// its row reads, on the line after its caption (a word, a decimal comma, text joined to the
// number, a fraction where a whole number belongs), or nullptr; `position` (a byte offset) and
// `seen` tell where and what stands there instead.
const char* Key_Reader_Value_Not_A_Number(const char* text, int64_t text_length, int64_t& position, char* seen,
                                          size_t capacity);
