// See command_line.h.
#include "ui/command_line.h"

#include "core/system_config.h"

#include <cstring>
#include <initializer_list>

// Works in place: "C:/bin/Kelvorax64.exe a.dat " is cut to start at the name, then after the first
// blank, leaving "a.dat". Null is stored as empty text.
void Store_Command_Line(System_Config& sc, const char* command_line)
{
    char* field = sc.command_line;
    const size_t capacity = sizeof sc.command_line;
    Copy_Text(field, capacity, command_line ? command_line : ""); // cut to the field, never past it
    for (const char* name : {"Kelvorax64", "KELVORAX64", "kelvorax64"}) {
        const char* match = std::strstr(field, name);
        if (match) {
            std::memmove(field, match, std::strlen(match) + 1);
            break;
        }
    }
    // The search skips the first character, so one leading blank does not count as the separator.
    const char* blank = std::strchr(field + (field[0] ? 1 : 0), ' ');
    if (!blank) return;
    std::memmove(field, blank + 1, std::strlen(blank + 1) + 1);
    size_t length = std::strlen(field);
    // A rest over 254 characters stays untrimmed.
    if (length < 1 || length > 254) return;
    while (length > 0 && field[length - 1] == ' ') field[--length] = '\0';
    size_t lead = 0;
    while (field[lead] == ' ') ++lead;
    std::memmove(field, field + lead, length - lead + 1);
}
