// Start-up configuration of a System_Config: program limits from the installed memory, the
// program folder, the settings file and the buffer folder; and the buffer-drive command.
#include "core/system_config.h"

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

int64_t max_cells_mesh = 0;

namespace {

constexpr int64_t gib = int64_t(1) << 30;
// The space check lets a drive pass from this many free bytes on (85.33 GiB), although the
// message asks for 128 GB.
constexpr int64_t minimum_buffer_free = 91625968980LL;
// A drive named in the settings file is used only with this much free space.
constexpr int64_t settings_drive_minimum = int64_t(1) << 38;

struct Memory_Tier {
    double above; // the tier applies when m is greater than this
    int32_t grid_lines, grid_nodes, data, model_cells, time_series, electrodes, layers, mesh_cells;
};

const Memory_Tier memory_tiers[] = {
    {250, 1950, 1400000, 1900000, 7000000, 45, 1800000, 35, 28000000},
    {180, 1950, 1300000, 1900000, 6000000, 45, 1600000, 30, 27000000},
    {120, 1950, 1200000, 1800000, 5200000, 40, 1260000, 25, 26000000},
    {90, 600, 300000, 1100000, 1000000, 30, 1000000, 25, 9000000},
    {60, 400, 200000, 600000, 600000, 16, 80000, 20, 6000000},
    {30, 220, 40000, 200000, 200000, 16, 40000, 16, 3000000},
    {-1e300, 150, 15000, 60000, 60000, 12, 15000, 14, 2000000},
};

// The root of drive letter index i (0 = A) as this machine maps it.
std::string drive_root(int letter_index) { return Drive_Root(letter_index); }

} // namespace

void System_Config::Set_Program_Folder_Settings()
{
    Set_Limits_By_Memory();
    Set_Program_Folder();
    Read_Settings_File();
    Check_Buffer_Drive_Space();
}

void System_Config::Set_Limits_By_Memory()
{
    Get_Free_Memory();
    memory_total = memory_status_total;
    memory_count = memory_total - gib;
    const double m = static_cast<double>(memory_count) / static_cast<double>(gib);
    memory_gb = m;

    const Memory_Tier* tier = &memory_tiers[6];
    for (const Memory_Tier& t : memory_tiers) {
        if (m > t.above) {
            tier = &t;
            break;
        }
    }
    tier_grid_lines = tier->grid_lines;
    tier_grid_nodes = tier->grid_nodes;
    tier_data = tier->data;
    tier_model_cells = tier->model_cells;
    tier_time_series = tier->time_series;
    tier_electrodes = tier->electrodes;
    tier_layers = tier->layers;
    tier_mesh_cells = tier->mesh_cells;

    int64_t cells = static_cast<int64_t>(std::llround(m)) * 1024 * (int64_t(1) << 20) / 800;
    if (cells < 1000000) cells = 1000000;
    if (cells > 4 * static_cast<int64_t>(tier_mesh_cells)) cells = 4 * static_cast<int64_t>(tier_mesh_cells);
    if (cells > 260000000) cells = 260000000;
    max_cells_mesh = cells;

    if (tier_model_cells > 6000000) tier_model_cells = 6000000;
    if (tier_data > 1900000) tier_data = 1900000;

    const int32_t electrodes = tier_electrodes < 1600000 ? tier_electrodes : 1600000;
    limits.elec_max = electrodes + tier_grid_nodes;
}

void System_Config::Set_Program_Folder()
{
    const std::string path = Program_File_Path();
    program_folder_length = static_cast<int32_t>(path.size());
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    Copy_Text(program_folder, sizeof program_folder, folder.c_str());
}

void System_Config::Check_Buffer_Drive_Space()
{
    largest_free = 200000;
    std::string largest_folder = Default_Drive_C_Root();
    const uint32_t mask = Logical_Drive_Mask();

    for (int i = 0; i < 22; ++i) {
        const int letter = i + 2; // C .. X
        drive_free[i] = 0;
        if (!((mask >> letter) & 1u)) continue;
        if (!Is_Fixed_Drive(letter)) {
            // Named as a drive but neither there nor makeable: say so rather than count it empty.
            char text[1400];
            std::snprintf(text, sizeof text, "The folder %s given for drive %c does not exist and cannot be created.",
                          Drive_Root(letter).c_str(), 'A' + letter);
            Message_Box(nullptr, text, "Disk Error", Box_Ok | Box_Icon_Exclamation);
            continue;
        }
        buffer_free = Drive_Free_Bytes(letter);
        drive_free[i] = buffer_free;
        if (buffer_free > largest_free) {
            largest_free = buffer_free;
            largest_folder = drive_root(letter);
        }
    }

    std::string folder = largest_folder;
    if (buffer_drive_set == 1) {
        // Letters A, B and C all stand for drive C; A and B count as no free space, so they
        // are never kept.
        const int letter = buffer_drive_index <= 2 ? 2 : buffer_drive_index;
        const int64_t free_bytes = (buffer_drive_index < 2 || letter > 23) ? 0 : drive_free[letter - 2];
        if (Is_Fixed_Drive(letter) && free_bytes >= settings_drive_minimum) {
            folder = drive_root(letter);
            Copy_Text(buffer_root, sizeof buffer_root, folder.c_str());
            buffer_free = free_bytes;
            buffer_free_gb = static_cast<double>(free_bytes) / static_cast<double>(gib);
        } else {
            buffer_drive_set = 0;
        }
    }
    if (buffer_drive_set == 0) {
        Copy_Text(buffer_root, sizeof buffer_root, folder.c_str());
        buffer_free = largest_free;
        buffer_free_gb = static_cast<double>(largest_free) / static_cast<double>(gib);
    }
    Copy_Text(buffer_folder, sizeof buffer_folder, folder.c_str());

    if (buffer_free <= minimum_buffer_free) {
        char text[1400];
        std::snprintf(text, sizeof text, "Free disk space at %s is %8.2f\nYou need at least 128GB free disk space",
                      buffer_folder, buffer_free_gb);
        Message_Box(nullptr, text, "Disk Error", Box_Ok | Box_Icon_Exclamation);
        // The work files still need a folder of their own, so go on and make it.
    }

    // Work files are written only into a folder of this user's own.
    std::string work = Own_Work_Folder(folder + "temp_buffer_3D/");
    const std::string claimed = Claim_Buffer_Folder(work);
    if (!claimed.empty()) work = claimed;
    Copy_Text(buffer_folder, sizeof buffer_folder, work.c_str());

    const std::string test = work + "temp.bin";
    if (!Create_Test_File(test)) {
        char text[1400];
        std::snprintf(text, sizeof text, "Cannot create file %s\n", test.c_str());
        Message_Box(nullptr, text, "Disk File Error", Box_Ok | Box_Icon_Exclamation);
    }
    Delete_File(test);
}

int32_t System_Config::Set_Buffer_Drive(char* drive_text, int drive_text_size)
{
    if (!drive_text || drive_text_size <= 0) return 1;
    char old_folder[sizeof buffer_folder];
    Copy_Text(old_folder, sizeof old_folder, buffer_folder);
    buffer_free_previous = buffer_free;
    largest_free_previous = largest_free;

    auto refuse = [&]() {
        Copy_Text(buffer_folder, sizeof buffer_folder, old_folder);
        Copy_Text(drive_text, static_cast<size_t>(drive_text_size), old_folder);
        return 1;
    };

    const unsigned char first = static_cast<unsigned char>(drive_text[0]);
    if (!std::isalpha(first)) return refuse();
    const int letter = std::tolower(first) - 'a';
    if (!Is_Fixed_Drive(letter)) return refuse();

    const int64_t free_bytes = Drive_Free_Bytes(letter);
    std::string candidate = Own_Work_Folder(drive_root(letter) + "temp_buffer/");
    std::string test = candidate + "testxxx.fil";
    bool made = Create_Test_File(test);
    if (!made) {
        Create_Folder(candidate);
        made = Create_Test_File(test);
    }
    if (made) {
        Delete_File(test);
        const std::string claimed = Claim_Buffer_Folder(candidate);
        if (!claimed.empty() && claimed != candidate) {
            candidate = claimed;
            test = candidate + "testxxx.fil";
            made = Create_Test_File(test);
            Delete_File(test);
        }
    }
    if (!made) {
        // A folder that cannot hold a file cannot hold the work files: keep the old one.
        largest_free = largest_free_previous;
        char text[1400];
        std::snprintf(text, sizeof text, "Failed to create file\n%s.", test.c_str());
        Message_Box(nullptr, text, "Message", Box_Ok);
        return refuse();
    }
    largest_free = free_bytes;
    if (largest_free <= gib) return refuse();

    Copy_Text(buffer_folder, sizeof buffer_folder, candidate.c_str());
    buffer_free = largest_free;
    buffer_free_selected = largest_free;
    buffer_free_mb = static_cast<double>(largest_free) / static_cast<double>(1 << 20);
    char text[1400];
    std::snprintf(text, sizeof text, "New buffer drive selected is %s.\nFree space is %.2f GB.", buffer_folder,
                  static_cast<double>(largest_free) / static_cast<double>(1 << 20) / 1000.0);
    Message_Box(nullptr, text, "Message", Box_Ok);
    // The settings file keeps the drive by its letter, as "d:" followed by the folder.
    const std::string setting = std::string(1, static_cast<char>('a' + letter)) + ":" + buffer_folder;
    Copy_Text(buffer_setting, sizeof buffer_setting, setting.c_str());
    return 0;
}
