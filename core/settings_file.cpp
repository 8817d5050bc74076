// Reading and writing the settings file. The format is a Windows profile file: "[section]"
// lines, then "key=value" lines; both line ends are accepted.
#include "core/settings_file.h"
#include "core/system_config.h"

#include "platform/file_io.h"
#include "platform/file_replacement.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Loads the program's settings from a profile file and writes them back, both through the path
// built here. Loading sets defaults, tests that the file exists, then looks up one key at a time,
// and each lookup opens and scans the file anew. Writing produces the whole file in one pass, with
// section and key names that must stay in step with the lookups.
std::string settings_path(const char* folder)
{
    // A null or empty folder leaves the bare file name, which is relative to the current
    // directory.
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "tellumap.ini";
}

std::string trim(const std::string& s)
{
    // The kept text is the half-open range a to b, so a blank line ends with a == b and gives an
    // empty string. The casts matter because isspace is undefined for negative char values.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

const char* graphics_name(int type)
{
    // Read_Settings_File recognises these names by their first letter, so a new name needs a
    // distinct one and a matching case there.
    switch (type) {
    case 1: return "jpeg";
    case 2: return "png";
    case 3: return "tiff";
    case 4: return "gif";
    default: return "bmp";
    }
}

void write_folder_line(FILE* f, const char* key, const char* folder)
{
    // Testing n first keeps an empty folder from being indexed at n - 1. Both "/data" and "/data/"
    // are written as "/data/".
    const size_t n = std::strlen(folder);
    std::fprintf(f, "%s=%s%s\n", key, folder, (n > 0 && folder[n - 1] == '/') ? "" : "/");
}

} // namespace

void Read_Profile_String(const char* path, const char* section, const char* key, const char* default_value,
                         char* value, int capacity)
{
    if (capacity <= 0) return;
    // The default goes in first, so a file that cannot be opened, or a section or key that is not
    // found, needs no further handling.
    Copy_Text(value, static_cast<size_t>(capacity), default_value);
    FILE* f = Open_Stream_For_Reading(path);
    if (!f) return;
    char line[4096];
    bool in_section = false;
    while (std::fgets(line, sizeof line, f)) {
        const std::string text = trim(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            const size_t close = text.find(']');
            // The count is close - 1 because the name starts at index 1: in "[files]" the bracket
            // is at 6 and 5 characters are taken. Without a closing bracket the rest of the line
            // is the name.
            const std::string name = trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            in_section = strcasecmp(name.c_str(), section) == 0;
            continue;
        }
        if (!in_section) continue;
        // The first equals sign splits the line, so a value may itself contain one.
        const size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        if (strcasecmp(trim(text.substr(0, eq)).c_str(), key) != 0) continue;
        // The first match wins, and a key with nothing after the sign still replaces the default.
        Copy_Text(value, static_cast<size_t>(capacity), trim(text.substr(eq + 1)).c_str());
        break;
    }
    std::fclose(f);
}

void System_Config::Read_Settings_File()
{
    Copy_Text(paint_program, sizeof paint_program, "pbrush.exe");
    Copy_Text(data_extension, sizeof data_extension, "*.dat");
    Copy_Text(input_folder, sizeof input_folder, program_folder);
    Copy_Text(output_folder, sizeof output_folder, program_folder);

    const std::string path = settings_path(program_folder);
    FILE* f = Open_Stream_For_Reading(path.c_str());
    if (!f) {
        // The editor is blank only on this path; a file that merely lacks the entry gives
        // notepad.exe. The buffer text and drive index are left as they were.
        editor_program[0] = '\0';
        graphics_file_type = 0;
        buffer_drive_set = 0;
        return;
    }
    std::fclose(f);

    // One buffer serves all lookups, so each value must be copied out before the next call
    // overwrites it.
    char value[255];
    Read_Profile_String(path.c_str(), "programs", "paint", "pbrush.exe", value, sizeof value);
    Copy_Text(paint_program, sizeof paint_program, value);
    Read_Profile_String(path.c_str(), "programs", "editor", "notepad.exe", value, sizeof value);
    Copy_Text(editor_program, sizeof editor_program, value);
    Read_Profile_String(path.c_str(), "files", "extension", "*.dat", value, sizeof value);
    Copy_Text(data_extension, sizeof data_extension, value);
    Read_Profile_String(path.c_str(), "files", "input", program_folder, value, sizeof value);
    Copy_Text(input_folder, sizeof input_folder, value);
    Read_Profile_String(path.c_str(), "files", "output", program_folder, value, sizeof value);
    Copy_Text(output_folder, sizeof output_folder, value);
    // The processor entry is read for compatibility and has no effect.
    Read_Profile_String(path.c_str(), "Settings", "Pentium 4 Optimisation", "No", value, sizeof value);
    Read_Profile_String(path.c_str(), "Settings", "Graphics file type", "bmp", value, sizeof value);
    // Only a lower-case first letter selects a type: "png" gives 2, and anything unlisted gives 0,
    // which is written back as "bmp".
    switch (value[0]) {
    case 'j': graphics_file_type = 1; break;
    case 'p': graphics_file_type = 2; break;
    case 't': graphics_file_type = 3; break;
    case 'g': graphics_file_type = 4; break;
    default: graphics_file_type = 0; break;
    }
    Read_Profile_String(path.c_str(), "files", "buffer", "", value, sizeof value);
    Copy_Text(buffer_setting, sizeof buffer_setting, value);
    const unsigned char first = static_cast<unsigned char>(buffer_setting[0]);
    // A drive needs a letter and at least one more character: "D:/tmp" gives index 3, while "/tmp"
    // gives none.
    if (std::strlen(buffer_setting) > 1 && std::isalpha(first)) {
        buffer_drive_index = std::tolower(first) - 'a';
        buffer_drive_set = 1;
    } else {
        // The index keeps its earlier value here, so it has meaning only while buffer_drive_set is
        // 1.
        buffer_drive_set = 0;
    }
}

void Write_Settings_File(const System_Config& config, const char* folder)
{
    // A failed write keeps the settings file that was there.
    const std::string path = settings_path(folder);
    // The copy in the buffer folder is a work file: a link there is replaced, not followed.
    const bool work_copy = folder && std::string(folder) == config.buffer_folder;
    Replace_File(path.c_str(), [&config](FILE* f) {
        // This first line is also the text given to Begins_With_Any below; change both together.
        std::fprintf(f, "[programs]\n");
        std::fprintf(f, "editor=%s\n", config.editor_program);
        std::fprintf(f, "[files]\n");
        std::fprintf(f, "extension=%s\n", config.data_extension);
        write_folder_line(f, "input", config.input_folder);
        write_folder_line(f, "output", config.output_folder);
        std::fprintf(f, "buffer=%s\n", config.buffer_setting);
        std::fprintf(f, "[Settings]\n");
        std::fprintf(f, "Graphics file type=%s\n", graphics_name(config.graphics_file_type));
        return true;
    }, Begins_With_Any({"[programs]\n"}), work_copy ? Link_Handling::Replace_Link : Link_Handling::Follow_Link);
}
