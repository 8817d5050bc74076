// Large reads and writes split into pieces of at most 1,048,576 units.
#include "core/chunked_file_io.h"

// Moves large blocks between memory and files in bounded pieces, through buffered streams or
// operating-system handles. The split is worked out here from the unit count alone; one shared
// loop then walks the pieces, and each public routine gives it a small function that moves one
// piece. Offsets inside the loop are in bytes, whatever the unit. For example, 1,048,577 units
// give two pieces of 524,288 and one of 1, and 2,500,000 give two of 1,048,576 and one of 402,848.
Chunk_Plan plan_chunks(int64_t n)
{
    if (n < 1) return {0, 0, 0};
    if (n <= Chunk_Units) return {n, 1, 0};
    if (n < 2 * Chunk_Units) return {n / 2, 2, n % 2};
    return {Chunk_Units, n / Chunk_Units, n % Chunk_Units};
}

namespace {

// Runs `move(byte_offset, bytes)` for every piece of the plan of n units of `unit_bytes`;
// stops at the first piece that moves less than asked, since the pieces after it would land
// at the wrong place. Returns the bytes moved.
template <class Move>
int64_t Transfer_By_Pieces(int64_t n, int64_t unit_bytes, Move move)
{
    const Chunk_Plan plan = plan_chunks(n);
    int64_t done = 0;
    // The extra pass, k equal to full_pieces, is the remainder; its zero units end the loop for
    // exact multiples and for an empty plan.
    for (int64_t k = 0; k <= plan.full_pieces; ++k) {
        const int64_t units = k < plan.full_pieces ? plan.piece_units : plan.last_units;
        if (units == 0) break;
        const int64_t bytes = units * unit_bytes;
        // The bytes done so far serve as the offset, which holds because every earlier piece moved
        // completely.
        const int64_t moved = move(done, bytes);
        done += moved;
        if (moved != bytes) break;
    }
    return done;
}

int64_t Read_Handle(File_Handle file, void* destination, int64_t n, int64_t unit_bytes)
{
    char* base = static_cast<char*>(destination);
    return Transfer_By_Pieces(n, unit_bytes, [&](int64_t offset, int64_t bytes) {
        return Read_File_Bytes(file, base + offset, bytes);
    });
}

} // namespace

int64_t write_floats_chunked(FILE* stream, const float* values, int64_t n)
{
    const char* base = reinterpret_cast<const char*>(values);
    const int64_t bytes = Transfer_By_Pieces(n, 4, [&](int64_t offset, int64_t count) {
        // fwrite counts whole values, so the factor 4 turns its result into the bytes the loop
        // compares with.
        return 4 * static_cast<int64_t>(
                       std::fwrite(base + offset, 4, static_cast<size_t>(count / 4), stream));
    });
    std::fflush(stream);
    return bytes / 4;
}

int64_t read_floats_chunked(FILE* stream, float* values, int64_t n)
{
    char* base = reinterpret_cast<char*>(values);
    const int64_t bytes = Transfer_By_Pieces(n, 4, [&](int64_t offset, int64_t count) {
        return 4 * static_cast<int64_t>(
                       std::fread(base + offset, 4, static_cast<size_t>(count / 4), stream));
    });
    return bytes / 4;
}

int64_t read_bytes_chunked(File_Handle file, void* destination, int64_t n_bytes)
{
    return Read_Handle(file, destination, n_bytes, 1);
}

int64_t read_file_chunked(File_Handle file, void* destination, int64_t n_values)
{
    return Read_Handle(file, destination, n_values, 4);
}

// The count is widened to 64 bits before it is multiplied by 4, so large unsigned counts neither
// turn negative nor wrap.
int64_t read_ints_chunked(File_Handle file, int32_t* destination, uint32_t n_values)
{
    return Read_Handle(file, destination, static_cast<int64_t>(n_values), 4);
}

int64_t write_file_chunked(File_Handle file, const void* source, int64_t n_values)
{
    const char* base = static_cast<const char*>(source);
    const int64_t bytes = Transfer_By_Pieces(n_values, 4, [&](int64_t offset, int64_t count) {
        return Write_File_Bytes(file, base + offset, count);
    });
    Flush_File_Buffers(file);
    return bytes;
}

int Seek_File_Floats(File_Handle file, int64_t index)
{
    return Seek_File(file, 4 * index);
}

// index counts values in the file and offset values in memory: count 10, index 100, offset 20
// seeks to byte 400, fills destination[20] to [29] and returns 40.
int64_t Seek_Read_Floats(File_Handle& file, int64_t count, int64_t index, int64_t offset, float* destination)
{
    if (Seek_File_Floats(file, index)) return 0;
    return read_file_chunked(file, destination + offset, count);
}

int get_file_size(const char* file_name, int64_t& size)
{
    // Set first so that a failed open leaves 0 behind.
    size = 0;
    const File_Handle file = Open_File_For_Reading(file_name);
    if (file == No_File) return 1;
    const int result = File_Size_Of(file, size);
    Close_File(file);
    return result;
}
