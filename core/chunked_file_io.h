// Large reads and writes split into pieces of at most 1,048,576 units.
//
// Work files (potentials, Jacobians, normal equations) run to many GiB. A transfer of n units
// is split by one rule: n up to 1,048,576 in one piece; n from 1,048,577 to 2,097,151 in two
// halves of n / 2 and the remainder (so no tiny last piece); larger n in pieces of 1,048,576
// and the remainder. Nothing is moved for n below 1. Pieces go one after the other into
// consecutive parts of the buffer. Each piece moves completely or the transfer stops there,
// so the result (the sum of what moved) is short only at end of file or on a real error.
// These routines do not report to the user; callers compare the count with what they asked.
#pragma once
#include "platform/file_io.h"

#include <cstdint>
#include <cstdio>

constexpr int64_t Chunk_Units = 1048576;

// How a transfer of n units is split: `full_pieces` pieces of `piece_units`, then one of
// `last_units` when that is above 0.
struct Chunk_Plan {
    int64_t piece_units;
    int64_t full_pieces;
    int64_t last_units;
};
Chunk_Plan plan_chunks(int64_t n);

// Buffered streams, in 4-byte values; results in values. The writer flushes the stream.
int64_t write_floats_chunked(FILE* stream, const float* values, int64_t n);
int64_t read_floats_chunked(FILE* stream, float* values, int64_t n);

// Operating-system handles; results in bytes.
int64_t read_bytes_chunked(File_Handle file, void* destination, int64_t n_bytes);
int64_t read_file_chunked(File_Handle file, void* destination, int64_t n_values);
int64_t read_ints_chunked(File_Handle file, int32_t* destination, uint32_t n_values);
// Writes n 4-byte values and then moves the file's data to the storage device.
int64_t write_file_chunked(File_Handle file, const void* source, int64_t n_values);

// Random access to files of 4-byte values through handles. Seek_File_Floats moves to value
// `index` (byte 4 x index from the start): 0, or 1 when the move failed. Seek_Read_Floats
// moves there and reads `count` values into destination[offset ...] in pieces; it returns
// the bytes read (0 when the move failed), so a short count means a missing or short file.
int Seek_File_Floats(File_Handle file, int64_t index);
int64_t Seek_Read_Floats(File_Handle& file, int64_t count, int64_t index, int64_t offset, float* destination);

// 0 and the size in bytes; 1 and 0 when the file cannot be opened.
int get_file_size(const char* file_name, int64_t& size);
