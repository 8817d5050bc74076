// The run's work file beside the chosen inverse-model file; see inverse_model_work_file.h.
#include "results/inverse_model_work_file.h"

#include "core/file_names.h"
#include "core/progress.h"
#include "core/system_config.h"
#include "results/data_file_writer.h"
#include "results/inverse_model_file.h"
#include "results/model_exports.h"

#include "platform/file_replacement.h"
#include "platform/message_box.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The second line of the box of a file that cannot be made or put in place: the cause where
// the system says one the person can mend (no permission, a read-only or full disk, no regular
// file there, a folder that is not there), else the disk, as the box has always said.
std::string creation_reason(const char* path, int error)
{
    switch (error) {
    case ENOENT:
        if (!Target_Folder_Exists(path)) return "The folder does not exist.";
        return "There is probably some sort of disk error.";
    case ENOSPC: case EDQUOT: case EACCES: case EPERM: case EROFS: case EISDIR: case ENAMETOOLONG: case ELOOP:
    case EINVAL: {
        std::string reason = Not_Saved_Reason(path, error);
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        return reason;
    }
    default: return "There is probably some sort of disk error.";
    }
}

void creation_box(const Data_Set& ds, Window* owner, int error)
{
    char text[2 * Path_Capacity + 200];
    std::snprintf(text, sizeof text, "Error in creating file\n%s.\n%s", ds.inv_file_name,
                  creation_reason(ds.inv_file_name, error).c_str());
    Message_Box(owner, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
}

// The file name of `path`, without its folder.
std::string name_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

int32_t Begin_Inverse_Model_Output(Data_Set& ds, Window* owner)
{
    // The run's file is put in the chosen file's place after every iteration: before any work
    // is done, that place must take it, by the test the publication meets.
    if (!Can_Replace_File(ds.inv_file_name)) {
        creation_box(ds, owner, errno);
        return 1;
    }
    // What killed runs of this name left beside it would stand in the way for ever.
    Remove_Leftover_Work_Files(ds.inv_file_name, Is_Inverse_Model_Leftover);
    // The chosen file keeps what it holds until the run has an iteration to put there.
    std::string work;
    bool made = Create_Work_File_Beside(ds.inv_file_name, work);
    int error = errno;
    if (!made && (error == EACCES || error == EPERM) && ds.System_config.buffer_folder[0] != '\0') {
        // A folder that takes no new file, over a file that may be written: the work file goes
        // to the buffer drive, and the chosen file is written in place.
        const std::string beside = std::string(ds.System_config.buffer_folder) + name_of(ds.inv_file_name);
        Remove_Leftover_Work_Files(beside.c_str(), Is_Inverse_Model_Leftover);
        made = Create_Work_File_Beside(beside.c_str(), work);
        if (!made) error = errno;
    }
    if (!made || work.size() >= sizeof ds.inv_work_file_name) {
        // Only a file this run made goes: the names it tried belong to others.
        if (made) Remove_Work_File(work.c_str()), error = ENAMETOOLONG;
        creation_box(ds, owner, error);
        return 1;
    }
    Copy_Text(ds.inv_work_file_name, sizeof ds.inv_work_file_name, work.c_str());
    return 0;
}

const char* Inverse_Model_Output_Path(const Data_Set& ds)
{
    return ds.inv_work_file_name[0] != '\0' ? ds.inv_work_file_name : ds.inv_file_name;
}

int32_t Publish_Inverse_Model_File(Data_Set& ds)
{
    if (ds.inv_work_file_name[0] == '\0') return 0;
    FILE* in = std::fopen(ds.inv_work_file_name, "rb");
    bool read_whole = in != nullptr;
    const Replace_Result result = in ? Replace_File(ds.inv_file_name, [&](FILE* out) {
        std::vector<char> block(1 << 20);
        size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), in)) > 0)
            if (std::fwrite(block.data(), 1, n, out) != n) return false;
        read_whole = std::ferror(in) == 0;
        return read_whole;
    }, Is_Inverse_Model_Leftover)
                                     : Replace_Result::Not_Created;
    const int error = errno;
    if (in) std::fclose(in);
    if (result == Replace_Result::Replaced) return 0;
    // What the run computed is not lost: the work file stays under a name of its own beside
    // where it was, which the next run does not take for a leftover.
    std::string base = ds.inv_work_file_name;
    base.resize(base.size() - name_of(ds.inv_work_file_name).size());
    std::string chosen = name_of(ds.inv_file_name);
    if (chosen.size() > 4 && chosen.compare(chosen.size() - 4, 4, ".inv") == 0) chosen.resize(chosen.size() - 4);
    const std::string kept = Keep_Work_File(ds.inv_work_file_name, base + chosen + "_computed", ".inv");
    if (!kept.empty()) {
        char text[2 * Path_Capacity + 120];
        std::snprintf(text, sizeof text, "The inverse model computed is kept in the file\n%s\n%s", kept.c_str(),
                      Not_Saved_Reason(ds.inv_file_name, error).c_str());
        Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
    }
    if (result == Replace_Result::Not_Created) {
        char text[Path_Capacity + 40];
        std::snprintf(text, sizeof text, "Error in opening file %s", ds.inv_file_name);
        Update_Progress(text, 0);
        std::snprintf(text, sizeof text, "Error in opening file\n%s.", ds.inv_file_name);
        Message_Box(nullptr, text, "File open error", Box_Ok | Box_Icon_Exclamation);
    } else {
        Report_Inverse_Model_Write_Error(ds.inv_file_name);
    }
    return 1;
}

void End_Inverse_Model_Output(Data_Set& ds)
{
    Remove_Work_File(ds.inv_work_file_name);
    ds.inv_work_file_name[0] = '\0';
}

bool Is_Inverse_Model_Leftover(const char* path)
{
    // Empty (killed before the header), or the header's second and third lines: the grid size
    // "%d,%d" and "Nonuniform grid".
    return Begins_As_Grid_Header(path, "Nonuniform grid\n");
}
