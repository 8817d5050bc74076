// Progress reporting on the main data set's progress strip, and the file choosers.
#include "core/progress.h"
#include "core/data_set.h"
#include "core/program_instances.h"

#include <cmath>
#include <cstring>

int32_t Update_Progress(const char* text, float fraction)
{
    if (Data_set) {
        System_Config& sc = Data_set->System_config;
        Copy_Text(sc.status_text, sizeof sc.status_text, text ? text : "");
        if (static_cast<int32_t>(std::strlen(sc.status_text)) > sc.status_text_max && sc.status_text_max >= 0)
            sc.status_text[sc.status_text_max] = '\0';
        if (!(fraction >= 0.0f)) fraction = 0.0f; // NaN draws no bar either
        if (fraction > 1.0f) fraction = 1.0f;
        sc.status_fraction = fraction;
        sc.status_bar_length = static_cast<int32_t>(std::lround(static_cast<double>(sc.status_width) * fraction));
    }
    return pump_messages();
}

int32_t pump_messages() { return 0; }

int32_t Choose_Open_File(Window*, Open_File_Record&, char*, char*, const char*, int) { return 0; }
int32_t Choose_Save_File(Window*, Open_File_Record&, char*, char*, const char*, int) { return 0; }
