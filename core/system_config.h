// What the program knows about its machine and its files: folders, settings-file values,
// title and version, processor level, thread count, memory, program limits, and the state of
// the progress strip and the stop toggle. Its constructor does the whole start-up
// configuration (limits, program folder, settings file, buffer folder).
#pragma once
#include "core/display_window.h"
#include "core/limits_record.h"

#include <cstddef>
#include <cstdint>

struct Window;

// The program's version: its numbers and date, and its title ("Tellumapx64 ver. 4.4.2").
struct Program_Version {
    int32_t major, minor, release;
    int32_t day, month, year;
};
Program_Version This_Program_Version();
void Format_Program_Title(char* text, size_t size);

class System_Config {
public:
    System_Config();
    ~System_Config();
    System_Config(const System_Config&) = delete;
    System_Config& operator=(const System_Config&) = delete;

    void Set_Program_Version();
    void Get_Free_Memory();
    // Shows the progress strip and the stop toggle once, and clears the stop request.
    void Show_Status_Windows();
    // Clears the stop request and has the toggle drawn again, yellow with its own label.
    void Clear_Stop_Request();
    // Creates both as hidden children along the bottom of the main window.
    void Create_Status_Windows(Window* main_window);

    // Start-up configuration, in the order the constructor runs it.
    void Set_Program_Folder_Settings();
    void Set_Limits_By_Memory();
    // cpu_support_text from cpu_level: what the processor's instructions allow (ui/).
    void Set_CPU_Support_Text();
    void Set_Program_Folder();
    void Read_Settings_File();
    void Check_Buffer_Drive_Space();
    // Moves the buffer folder to the drive named by the first character of drive_text;
    // 0 on success, 1 when refused (drive_text then holds the old folder).
    int32_t Set_Buffer_Drive(char* drive_text, int drive_text_size);

    int32_t block_size = 0;
    int32_t program_folder_length = 0;
    int64_t memory_status_total = 0;     // last memory query: total physical bytes
    int64_t memory_status_available = 0; // last memory query: available bytes
    double memory_gb = 0;
    double buffer_free_gb = 0;
    double buffer_free_mb = 0;
    int64_t memory_count = 0;
    int64_t memory_total = 0;
    int64_t buffer_free = 0;
    int64_t buffer_free_previous = 0;
    int64_t drive_free[22] = {};
    int64_t largest_free = 0;
    int64_t largest_free_previous = 0;
    int64_t buffer_free_selected = 0;
    // Tier values of the memory tier, in order.
    int32_t tier_grid_lines = 0, tier_grid_nodes = 0, tier_data = 0, tier_model_cells = 0,
            tier_time_series = 0, tier_electrodes = 0, tier_layers = 0, tier_mesh_cells = 0;
    int32_t derived_nodes_xy_max = 0; // 4 x grid-line limit + 40
    int32_t derived_nodes_z_max = 0;  // 3 x layer limit
    Display_Window Display_window;
    int32_t status_shown = 0;
    float status_fraction = 0;
    char status_text[1024] = {};
    char status_text_initial[1024] = {};
    int32_t status_width = 0, status_height = 0, status_bar_length = 0;
    int32_t status_text_max = 0;
    char status_class[100] = {};
    Window* status_hwnd = nullptr;
    int32_t next_shown = 0;
    char next_class[32] = {};
    int32_t next_gap_width = 0;
    int32_t next_height = 0;
    int32_t next_width = 90;
    int32_t exit_next = 0;
    Window* next_hwnd = nullptr;
    Limits_Record limits;
    int64_t available_memory = 0;
    char paint_program[1024] = {};
    char data_extension[1024] = {};
    char input_folder[1024] = {};
    char buffer_setting[1024] = {};
    char output_folder[1024] = {};
    char editor_program[1024] = {};
    char cpu_support_text[512] = {};
    char program_folder[1024] = {};
    char buffer_folder[1024] = {};
    char buffer_root[1024] = {};
    char command_line[1024] = {};
    char program_title[128] = {};
    char cpu_vendor_name[32] = {};
    char cpu_text_spare[128] = {};
    int32_t buffer_drive_set = 0;
    int32_t graphics_file_type = 0;
    int32_t buffer_drive_index = 0;
    int32_t version_major = 0, version_minor = 0, version_release = 0;
    int32_t version_day = 0, version_month = 0, version_year = 0;
    int32_t cpu_vendor_code = 0;
    int32_t cpu_level = 0;
    int32_t omp_threads = 0;
};

// Bounded copy that always terminates; returns false when the source did not fit.
bool Copy_Text(char* destination, size_t capacity, const char* source);
