// Files through operating-system handles, with transfers that move everything asked.
//
// A read or write on Linux may move fewer bytes than asked (signals, pipes, some file
// systems); these calls loop until the request is done, the file ends or a real error
// occurs, so a short count from them always means end of file or failure.
#pragma once
#include <cstdint>
#include <cstdio>

using File_Handle = int;
constexpr File_Handle No_File = -1;

// An existing regular file for reading; No_File when it cannot be opened. A folder, FIFO,
// socket or device is refused at once, never waited for.
File_Handle Open_File_For_Reading(const char* path);

// The same file as a stdio stream ("rb"); null when it cannot be opened.
std::FILE* Open_Stream_For_Reading(const char* path);

// A file for writing, created when missing and emptied when present; No_File on failure.
File_Handle Create_File_For_Writing(const char* path);

// An existing or new file for writing, keeping its contents, positioned at the start.
File_Handle Open_File_For_Writing(const char* path);

// Bytes read into `destination` (fewer only at end of file or on an error).
int64_t Read_File_Bytes(File_Handle file, void* destination, int64_t bytes);

// Bytes written from `source` (fewer only on an error, such as a full disk).
int64_t Write_File_Bytes(File_Handle file, const void* source, int64_t bytes);

// Moves the file position to `byte_offset` from the start; 0 on success, 1 when the handle
// is not an open file or the offset is negative.
int Seek_File(File_Handle file, int64_t byte_offset);

// Moves the file's written data to the storage device; 0 on success.
int Flush_File_Buffers(File_Handle file);

// 0 on success; closing No_File does nothing.
int Close_File(File_Handle file);

// 0 and the size in bytes, or 1 and 0 when the handle does not name an open file.
int File_Size_Of(File_Handle file, int64_t& size);
