// Start-up and exit steps of the main window; see startup_steps.h.
#include "ui/startup_steps.h"
#include "ui/information_texts.h"

#include "core/data_set.h"
#include "core/processor_probe.h"
#include "core/settings_file.h"
#include "core/trace_file.h"

#include "platform/file_replacement.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

#include <string>

int Main_Window_Created(Data_Set& ds)
{
    ds.System_config.limits.num_threads = Maximum_Thread_Count();
    ds.Data_lim_sys = ds.System_config.limits;
    const int result = ds.Allocate_Data_Set_Arrays();
    ds.Allocate_Spare_Electrode_Buffers();
    trace_file.Set_File_Names(ds.System_config.buffer_folder);
    int32_t level = 0;
    char vendor[13];
    Get_CPU_Instruction_Level(level, vendor);
    Apply_CPU_Instruction_Level(ds, level, vendor);
    ds.Copy_Free_Memory();
    return result;
}

void Main_Window_First_Paint(Data_Set& ds)
{
    // Sets the settings folder and loads "tellumap.ivp" from the program folder when present.
    ds.Read_Default_Inversion_Parameters(ds.System_config.program_folder, nullptr);
    ds.Set_Temporary_File_Names(ds.System_config.buffer_folder);
    // A file written in place is put together whole on the buffer drive first.
    Set_Replacement_Buffer_Folder(ds.System_config.buffer_folder);
    // Saves cut off while they wrote a file in place left its earlier contents there.
    for (const std::string& file : Give_Back_Earlier_Contents()) {
        const std::string text = "The saving of " + file +
                                 " was cut off before the new contents were whole.\nIts earlier contents are given back.";
        Message_Box(nullptr, text.c_str(), "Message", Box_Ok | Box_Icon_Information);
    }
}

void Main_Window_Destroyed(Data_Set& ds)
{
    Write_Settings_File(ds.System_config, ds.settings_folder);
    const std::string caches[] = {
        ds.grrowt_res,
        ds.model_cache_file,
        ds.data_cache_file,
        std::string(ds.System_config.buffer_folder) + "res_ip_model_inv_file_voi1.bin",
        std::string(ds.System_config.buffer_folder) + "res_ip_data_inv_file_voi1.bin",
        std::string(ds.System_config.buffer_folder) + "res_ip_model_inv_file_voi2.bin",
        std::string(ds.System_config.buffer_folder) + "res_ip_data_inv_file_voi2.bin",
    };
    for (const std::string& path : caches)
        if (!path.empty() && path != ds.System_config.buffer_folder) Delete_File(path);
    Release_Back_Buffer(ds.System_config.Display_window);
}
