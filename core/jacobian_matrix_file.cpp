// The raw Jacobian matrix file: m x n floats in the order of the buffer, no header.
#include "core/jacobian_matrix_file.h"

#include "core/chunked_file_io.h"
#include "core/progress.h"
#include "platform/message_box.h"

#include <cstdio>

int Save_Jacobian_Matrix_File(const char* file_name, const float* data, int64_t m, int64_t n)
{
    char message[1400];
    // An older, longer file of the same name must not keep its tail behind the new matrix,
    // so the file is emptied when it is opened.
    const File_Handle file = Create_File_For_Writing(file_name);
    if (file == No_File) {
        std::snprintf(message, sizeof message, "Error in creating Jacobian matrix file %s.",
                      file_name);
        Update_Progress(message, 0.0f);
        Message_Box(nullptr, message, "Jacobian Matrix Save", Box_Ok | Box_Icon_Exclamation);
        return Jacobian_File_Not_Created;
    }
    const int64_t values = m * n;
    const int64_t written = write_file_chunked(file, data, values);
    const int close_result = Close_File(file);
    if (written == 4 * values && close_result == 0) return 0;
    Message_Beep(Beep_Asterisk);
    std::snprintf(message, sizeof message, "Jacobian matrix save error %s.\n%lld/%lld", file_name,
                  static_cast<long long>(written), static_cast<long long>(values));
    Update_Progress(message, 0.0f);
    Message_Box(nullptr, message, "Jacobian Matrix Save", Box_Ok | Box_Icon_Exclamation);
    return Jacobian_File_Write_Error;
}
