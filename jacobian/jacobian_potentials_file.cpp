// Reading the node potentials of every source into memory for the finite-element Jacobian
// (see finite_element_jacobian.h).
#include "jacobian/finite_element_jacobian.h"

#include "core/chunked_file_io.h"
#include "core/progress.h"
#include "core/system_helpers.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>

int32_t Read_Potentials_For_Jacobian(const char* file_name, float* destination, int64_t rows, int64_t row_length,
                                     const char* prefix)
{
    File_Handle file = Open_File_For_Reading(file_name);
    if (file == No_File) {
        // The solve has only just closed the file; one more try after a short wait.
        wait_ticks(30);
        file = Open_File_For_Reading(file_name);
    }
    if (file == No_File) {
        char text[1400];
        std::snprintf(text, sizeof text, "%s\nCannot find file with potential values in mesh.\n%s", prefix, file_name);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    const int64_t L = row_length;
    int64_t per_read = L <= 500000 ? 128 : L <= 1000000 ? 64 : L <= 2000000 ? 32 : L <= 4000000 ? 16 : L <= 8000000 ? 8 : 4;
    per_read = std::max<int64_t>(2, std::min(per_read, rows / 2));
    const int64_t blocks = rows / per_read + (rows % per_read ? 1 : 0);
    int32_t result = 0;
    for (int64_t k = 0; k < blocks; ++k) {
        char text[120];
        std::snprintf(text, sizeof text, "Reading Potentials for Jacobian %lld/%lld", static_cast<long long>(k + 1),
                      static_cast<long long>(blocks));
        Update_Progress(text, float(k) / float(blocks));
        const int64_t block_rows = std::min(per_read, rows - k * per_read);
        const int64_t values = block_rows * L;
        // A short file would leave the rest of the potentials as they happened to be, and the
        // Jacobian would be wrong without a word.
        if (read_file_chunked(file, destination + k * per_read * L, values) != 4 * values) {
            result = 1;
            break;
        }
    }
    Close_File(file);
    return result;
}
