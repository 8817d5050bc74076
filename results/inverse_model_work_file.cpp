// The run's work file beside the chosen inverse-model file; see inverse_model_work_file.h.
#include "results/inverse_model_work_file.h"

#include "core/file_names.h"
#include "core/progress.h"
#include "core/system_config.h"
#include "results/data_file_writer.h"
#include "results/inverse_model_file.h"

#include "platform/file_replacement.h"
#include "platform/message_box.h"

#include <cstdio>
#include <string>
#include <vector>

int32_t Begin_Inverse_Model_Output(Data_Set& ds, Window* owner)
{
    // What killed runs of this name left beside it would stand in the way for ever.
    Remove_Leftover_Work_Files(ds.inv_file_name, Is_Inverse_Model_Leftover);
    // The chosen file keeps what it holds until the run has an iteration to put there.
    std::string work;
    const bool made = Create_Work_File_Beside(ds.inv_file_name, work);
    if (!made || work.size() >= sizeof ds.inv_work_file_name) {
        // Only a file this run made goes: the names it tried belong to others.
        if (made) Remove_Work_File(work.c_str());
        char text[Path_Capacity + 80];
        std::snprintf(text, sizeof text, "Error in creating file\n%s.\nThere is probably some sort of disk error.",
                      ds.inv_file_name);
        Message_Box(owner, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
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
    if (in) std::fclose(in);
    if (result == Replace_Result::Replaced) return 0;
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
