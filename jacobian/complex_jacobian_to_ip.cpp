// The IP Jacobian from a complex Jacobian file (see complex_jacobian.h).
//
// The complex file holds 2 mdata rows of 2 nmodel values; the IP Jacobian is its lower right
// quarter. Held whole when memory allows, else read in blocks of rows from the first IP entry
// on: each read of 2 nmodel values starts with one IP row. "grrowtip" is written anew, so no
// tail of an older, longer file survives, and every read and write is checked.
#include "jacobian/complex_jacobian.h"

#include "core/data_set.h"
#include "core/jacobian_matrix_file.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "jacobian/jacobian_files.h"

#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

int32_t File_Step_Failed(const char* text, const char* name)
{
    char line[1200];
    std::snprintf(line, sizeof line, "%s\n%s", text, name);
    Trace_Line("%s\n", line);
    Message_Box(nullptr, line, "File Error", Box_Ok | Box_Icon_Exclamation);
    return 1;
}

int32_t Disk_Branch(Data_Set& ds, int32_t nmodel, const char* complex_file)
{
    Update_Progress("IP Jacobian disk", 0);
    const int32_t mdata = ds.mdata;
    const int32_t cap = nmodel <= 32768 ? 4096 : 2048;
    const int32_t block = std::max(1, std::min(mdata / 2, cap));
    float* buffer = Allocate_Array<float>(size_t(block) * 2 * nmodel);
    if (!buffer) {
        Message_Box(nullptr, "Insufficient memory for the IP Jacobian rows", "Memory Error",
                    Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    const File_Handle in = Open_File_For_Reading(complex_file);
    const File_Handle out = in == No_File ? No_File : Create_File_For_Writing(ds.grrowtip);
    int32_t result = 0;
    if (in == No_File) result = File_Step_Failed("Cannot open the complex Jacobian file", complex_file);
    else if (out == No_File) result = File_Step_Failed("Cannot create the IP Jacobian file", ds.grrowtip);
    else if (Seek_File(in, 4 * int64_t(nmodel) * (2 * int64_t(mdata) + 1)) != 0)
        result = File_Step_Failed("Cannot read the complex Jacobian file", complex_file);
    // The first mdata - 1 rows in blocks, then the last row, which ends the file.
    for (int32_t first = 0; result == 0 && first < mdata; first += block) {
        const int32_t rows = std::min(block, mdata - first);
        const bool last_block = first + rows == mdata;
        const int64_t values = 2 * int64_t(rows) * nmodel - (last_block ? nmodel : 0);
        if (Read_File_Bytes(in, buffer, 4 * values) != 4 * values) {
            result = File_Step_Failed("The complex Jacobian file is shorter than its data and model counts say",
                                 complex_file);
            break;
        }
        for (int32_t r = 1; r < rows; ++r)
            std::copy_n(buffer + 2 * int64_t(r) * nmodel, nmodel, buffer + int64_t(r) * nmodel);
        if (last_block) Update_Progress("IP jacobian save", 1);
        if (Write_File_Bytes(out, buffer, 4 * int64_t(rows) * nmodel) != 4 * int64_t(rows) * nmodel)
            result = File_Step_Failed("Error in writing the IP Jacobian file", ds.grrowtip);
    }
    Close_File(in);
    if (out != No_File && Close_File(out) != 0 && result == 0)
        result = File_Step_Failed("Error in writing the IP Jacobian file", ds.grrowtip);
    Release_Array(buffer);
    return result;
}

} // namespace

int32_t Jacobian_Cmplx_to_IP(Data_Set& ds, int32_t nmodel, const char* complex_file)
{
    Trace_Line("Jacobian_Cmplx_to_IP nmodel %d mdata %d complex_jacobian_pre_calculate %d IP Jacobian file %s\n",
               nmodel, ds.mdata, ds.Model_grid.complex_jacobian_pre_calculate, complex_file);
    Update_Progress("Getting IP Jacobian", 0);
    if (ds.Model_grid.complex_jacobian_pre_calculate == 1) return 0;
    int32_t result;
    if (ds.ntime > 1) {
        // The series file is the IP Jacobian itself; the resistivity Jacobian stays as it is.
        std::error_code error;
        std::filesystem::copy_file(complex_file, ds.grrowtip, std::filesystem::copy_options::overwrite_existing,
                                   error);
        result = error ? File_Step_Failed("Cannot copy the IP Jacobian file", complex_file) : 0;
    } else {
        const int32_t mdata = ds.mdata;
        float* all = Allocate_Array<float>(4 * size_t(mdata) * size_t(nmodel) + 1);
        if (all) {
            Update_Progress("IP Jacobian memory", 0);
            result = gradlod(complex_file, all, 2 * mdata, 2 * nmodel);
            if (result == 0) {
                for (int32_t i = 0; i < mdata; ++i)
                    std::copy_n(all + (int64_t(mdata) + i) * 2 * nmodel + nmodel, nmodel, all + int64_t(i) * nmodel);
                result = Save_Jacobian_Matrix_File(ds.grrowtip, all, mdata, nmodel);
            }
            Release_Array(all);
        } else {
            result = Disk_Branch(ds, nmodel, complex_file);
        }
    }
    Update_Progress("IP Jacobian", 1);
    return result;
}
