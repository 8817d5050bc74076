// The mesh generators' refusal; see mesh_error.h.
#include "mesh/mesh_error.h"

#include "core/trace_file.h"

#include "platform/message_box.h"

#include <cstdio>

// Formats the text once, so trace and box agree, and writes the trace before the box opens.
int32_t Show_Mesh_Error(const char* routine, const char* reason)
{
    // Longer text is cut to 767 characters plus the terminator.
    char text[768];
    std::snprintf(text, sizeof text, "%s\n%s", routine, reason);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "Mesh error", Box_Ok | Box_Icon_Exclamation);
    return 1;
}
