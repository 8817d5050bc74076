// Storage of the block solver's factor: its per-column arrays, their release, and the
// structure file that holds lindx on disk while the values are allocated.
//
// lindx goes to the structure file and comes back in a fresh allocation after the graph
// and the symbolic temporaries are gone, so the largest array (the values) is allocated
// last. The file ("nodesfile.bin"): no header, exactly nofsub signed 64-bit little-endian
// integers; it exists only between the two calls. A failure in either call is reported and
// the road stops: a file left by an earlier run must never be read in place of this one.
#include "core/blkfct_solver.h"
#include "core/trace_file.h"

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <cstdio>

int32_t Blkfct_Solver::Allocate_Column_Arrays()
{
    const size_t entries = static_cast<size_t>(neqns_ll + 1);
    perm = Allocate_Array<int64_t>(entries);
    invp = Allocate_Array<int64_t>(entries);
    block_cols = Allocate_Array<int64_t>(entries);
    sub_start = Allocate_Array<int64_t>(entries);
    lindx_start = Allocate_Array<int64_t>(entries);
    col_super = Allocate_Array<int64_t>(entries);
    super_first = Allocate_Array<int64_t>(entries);
    lnz_start = Allocate_Array<int64_t>(entries);
    if (perm && invp && block_cols && sub_start && lindx_start && col_super && super_first && lnz_start) return 0;
    Free_Factor();
    return 1;
}

Blkfct_Solver::~Blkfct_Solver()
{
    Free_Factor();
    Release_Array(rhs_blk);
    Release_Array(rhs_blk_i);
}

void Blkfct_Solver::Free_Factor()
{
    Release_Array(lnz_i);
    Release_Array(lnz);
    Release_Array(lnz_start);
    Release_Array(super_first);
    Release_Array(col_super);
    Release_Array(lindx_start);
    Release_Array(sub_start);
    Release_Array(block_cols);
    Release_Array(invp);
    Release_Array(perm);
    Release_Array(lindx);
}

namespace {
void structure_file_error(const char* format, const char* path)
{
    char text[1200];
    std::snprintf(text, sizeof text, format, path);
    Message_Box(nullptr, text, "Error Message", Box_Ok);
}

long long entry_or_zero(const int64_t* a, int64_t count, int64_t k) { return k < count && k >= 0 ? a[k] : 0; }
} // namespace

int32_t Blkfct_Solver::write_lindx()
{
    const File_Handle file = lindx ? Open_File_For_Writing(structure_file) : No_File;
    if (file == No_File) {
        structure_file_error("Error in opening file\n%s\nfor writing with matrix structure information.",
                             structure_file);
        return 1;
    }
    Trace_Line("write_lindx nofsub %lld lindx[] %lld %lld %lld\n", static_cast<long long>(nofsub),
               entry_or_zero(lindx, nofsub, 0), entry_or_zero(lindx, nofsub, 1), entry_or_zero(lindx, nofsub, nofsub - 1));
    const int64_t bytes = 8 * nofsub;
    const bool complete = Write_File_Bytes(file, lindx, bytes) == bytes && Flush_File_Buffers(file) == 0;
    Close_File(file);
    if (!complete) {
        Delete_File(structure_file);
        structure_file_error("Error in writing file\n%s\nwith matrix structure information: the disk may be full.",
                             structure_file);
        return 1;
    }
    Release_Array(lindx);
    return 0;
}

int32_t Blkfct_Solver::read_lindx()
{
    const File_Handle file = Open_File_For_Reading(structure_file);
    if (file == No_File) {
        structure_file_error("Error in opening file\n%s\nfor reading with matrix structure information.",
                             structure_file);
        return 1;
    }
    Release_Array(lindx);
    lindx = Allocate_Array<int64_t>(static_cast<size_t>(nofsub + 1));
    const int64_t bytes = 8 * nofsub;
    const bool complete = lindx && Read_File_Bytes(file, lindx, bytes) == bytes;
    Close_File(file);
    Delete_File(structure_file);
    if (!complete) {
        Release_Array(lindx);
        structure_file_error("Error in reading file\n%s\nwith matrix structure information: it is shorter than "
                             "the structure written.",
                             structure_file);
        return 1;
    }
    Trace_Line("read_lindx nofsub %lld lindx[] %lld %lld %lld\n", static_cast<long long>(nofsub),
               entry_or_zero(lindx, nofsub, 0), entry_or_zero(lindx, nofsub, 1), entry_or_zero(lindx, nofsub, nofsub - 1));
    return 0;
}
