// The open and save file choosers; see file_chooser.h.
#include "platform/file_chooser.h"

#include "platform/desktop_state.h"
#include "platform/script.h"
#include "platform/transcript.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

// Turns one file choice into text in the caller's fixed buffers. Both entry points run choose,
// which takes an answer from the script or the desktop's window, makes it absolute, checks that it
// fits and copies it out. The process's current folder is shared state, changed before the choice
// and again after it. Table order matters: filter_entry is an index, and the last entry serves
// every index out of range.
const File_Filter File_Filters[File_Filter_Count] = {
    {"Data Files (*.dat)", "*.dat"},
    {"Inversion files (*.inv)", "*.inv"},
    {"BMP Files (*.bmp)", "*.bmp"},
    {"PNG Files (*.png)", "*.png"},
    {"Contour Files (*.val)", "*.val"},
    {"Contour Files (*.vbw)", "*.vbw"},
    {"XYZ Files (*.xyz)", "*.xyz"},
    {"GM Files (*.gm)", "*.gm"},
    {"Text Files (*.txt)", "*.txt"},
    {"Batch Files (*.bth)", "*.bth"},
    {"Colour Files (*.col)", "*.col"},
    {"Binary Files (*.bin)", "*.bin"},
    {"CSV Binary Files (*.csv)", "*.csv"},
    {"Inversion Parameters Files (*.ivp)", "*.ivp"},
    {"VTK File (*.vtk)", "*.vtk"},
    {"All Files (*.*)", "*.*"},
};

namespace {
void copy_cut(char* buffer, int capacity, const std::string& text)
{
    // A capacity of 0 would make capacity - 1 a huge size_t below, and the copy would not be cut.
    if (!buffer || capacity <= 0) return;
    // One byte is kept for the terminator: capacity 8 cuts "model.dat" to "model.d".
    const size_t n = text.size() < size_t(capacity - 1) ? text.size() : size_t(capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int choose(File_Chooser& chooser, bool save)
{
    if (!chooser.file || chooser.file_capacity <= 0) return 0;
    if (chooser.filter_entry < 0 || chooser.filter_entry >= File_Filter_Count)
        chooser.filter_entry = File_Filter_Count - 1;
    // The chooser opens in the starting folder by making it the current one.
    if (chooser.start_folder && *chooser.start_folder) {
        if (chdir(chooser.start_folder) != 0) {
            // An unusable starting folder leaves the current folder as it is.
        }
    }
    // Copied now because the title buffer receives the file's name before the last transcript
    // line.
    const std::string title = chooser.title ? chooser.title : "";

    std::string path;
    bool cancel = false;
    int chosen = 0;
    if (Script_Chooser_Answer(path, cancel)) {
        chosen = cancel ? 0 : 1;
        if (chosen) path = Script_Path(path);
    } else if (Script_Loaded() || !Desktop()->Shows_Windows()) {
        chosen = 0; // nobody there to pick a file
    } else {
        Enter_Modal();
        chosen = Desktop()->Choose_File(chooser, save, path);
        Leave_Modal();
    }
    // An empty path counts as cancelled, even when the answer was a pick.
    if (!chosen || path.empty()) {
        Write_Transcript("chooser", title + " cancelled");
        return 0;
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    // Resolves "." and ".." by text alone: "/a/b/../c.dat" becomes "/a/c.dat".
    full = full.lexically_normal();
    const std::string text = full.string();
    // Refused rather than cut, since a shortened path would name another file; capacity 260 takes
    // 259 bytes.
    if (int(text.size()) + 1 > chooser.file_capacity) {
        Write_Transcript("chooser", title + " refused " + text + ": the name is too long");
        return 0;
    }
    copy_cut(chooser.file, chooser.file_capacity, text);
    copy_cut(chooser.title, chooser.title_capacity, full.filename().string());
    // Picking a file makes its folder the current one; the next chooser opens there.
    const std::string folder = full.parent_path().string();
    // A failure here is only logged; the pick still stands.
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        Write_Transcript("chooser", "cannot enter the folder " + folder);
    Write_Transcript("chooser", title + " -> " + text);
    return 1;
}
} // namespace

int Show_Open_Chooser(File_Chooser& chooser) { return choose(chooser, false); }
int Show_Save_Chooser(File_Chooser& chooser) { return choose(chooser, true); }
