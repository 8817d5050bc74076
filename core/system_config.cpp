// Construction of the system configuration; the start-up steps themselves are in
// startup_configuration.cpp.
#include "core/system_config.h"

#include "platform/system_info.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Sets up the configuration object in one pass of its constructor and supplies the version, title
// and bounded text copy it uses. Fixed texts, the version and the thread count come first, then
// Set_Program_Folder_Settings runs, and last the block size and the limits record are derived from
// the members as that step left them. This_Program_Version is the one source of the version
// numbers, so the stored fields and the title agree.
bool Copy_Text(char* destination, size_t capacity, const char* source)
{
    if (capacity == 0) return false;
    const size_t n = std::strlen(source);
    const bool fits = n < capacity;
    // With capacity 4 and "abcdef", n is 6 and k is 3: the destination gets "abc" and a zero, and
    // the result is false.
    const size_t k = fits ? n : capacity - 1;
    std::memmove(destination, source, k);
    destination[k] = '\0';
    return fits;
}

System_Config::System_Config()
{
    // Progress strip and stop toggle.
    Copy_Text(status_class, sizeof status_class, "Status Window");
    Copy_Text(status_text_initial, sizeof status_text_initial, "Program information status window");
    Copy_Text(status_text, sizeof status_text, status_text_initial);
    status_text_max = 4 * static_cast<int32_t>(std::strlen(status_text_initial));
    status_shown = 0;
    status_hwnd = nullptr;
    next_shown = 0;
    next_width = 90;
    Copy_Text(next_class, sizeof next_class, "    Next");

    Set_Program_Version();

    Copy_Text(program_folder, sizeof program_folder, "Dummy");
    Copy_Text(buffer_folder, sizeof buffer_folder, "c:/temp_files/");
    buffer_drive_set = 0;

    omp_threads = Maximum_Thread_Count();
    cpu_vendor_name[0] = '\0';
    cpu_text_spare[0] = '\0';
    Copy_Text(cpu_support_text, sizeof cpu_support_text, "CPU supports SSE instructions only");
    tier_layers = 40;

    // Has to run before the lines below: until then memory_count, largest_free and the tier values
    // other than tier_layers still hold their initial zeros.
    Set_Program_Folder_Settings();

    // Side of a square holding one eighth of 80 percent of memory_count. For 17179869184 bytes the
    // root rounds to 41449, which the lower bound raises to 50000.
    const double root = std::sqrt(static_cast<double>(memory_count) * 0.8 * 0.125);
    int64_t size = std::llround(root);
    if (size > 200000) size = 200000;
    if (size < 50000) size = 50000;
    block_size = static_cast<int32_t>(size);

    limits.ngrid_max = tier_grid_lines;
    limits.max_grid_xy = tier_grid_nodes;
    limits.max_data = tier_data;
    limits.nmodel_max = tier_model_cells;
    limits.max_time_series = tier_time_series;
    // elec_max was set by the limits step (it is not the raw tier value).
    limits.max_layers = tier_layers;
    limits.ssd_cache = 2.0;
    limits.max_fixed_regions = 1000;
    limits.nmodel_max_model_res = block_size;
    limits.nodes_max = 260000000;
    derived_nodes_xy_max = 4 * tier_grid_lines + 40;
    derived_nodes_z_max = 3 * tier_layers;
    limits.nodes_xy_max = derived_nodes_xy_max;
    limits.nodes_z_max = derived_nodes_z_max;
    limits.Mem_free_byte = memory_count;
    limits.free_disk_bytes = largest_free;
    limits.nitlimit = 25;
    limits.cpu_type_solver = 0;
    limits.num_threads = 4;
    limits.cachesz = 2048;
    Copy_Text(limits.buffer_folder, sizeof limits.buffer_folder, buffer_folder);
}

System_Config::~System_Config() = default;

// The braces fill the members by position: major, minor, release, then day, month, year.
Program_Version This_Program_Version() { return Program_Version{4, 4, 2, 24, 11, 2025}; }

void Format_Program_Title(char* text, size_t size)
{
    const Program_Version v = This_Program_Version();
    std::snprintf(text, size, "Tellumapx64 ver. %d.%d.%d", v.major, v.minor, v.release);
}

void System_Config::Set_Program_Version()
{
    const Program_Version v = This_Program_Version();
    version_major = v.major;
    version_minor = v.minor;
    version_release = v.release;
    version_day = v.day;
    version_month = v.month;
    version_year = v.year;
    Format_Program_Title(program_title, sizeof program_title);
}

void System_Config::Get_Free_Memory()
{
    memory_status_total = Total_Physical_Memory();
    memory_status_available = Available_Physical_Memory();
    // Copied from the stored reading, not queried again, so both members hold the same figure.
    available_memory = memory_status_available;
}
