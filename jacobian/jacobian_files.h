// The Jacobian files of the buffer folder and their block input and output.
//
// Every Jacobian file ("grrowt", "grrowtip", "grrowt_b", "grrowtip_b", "gradtime.bin",
// "gradtime_ip.bin") is a headerless array of little-endian 4-byte floats: one row per datum
// of nmodel values (the sensitivities to the model blocks, x fastest, then y, then layer),
// rows in datum order, entry (i, j) at value i x nmodel + j. Large matrices never sit in
// memory whole: writers fill a buffer of Jacobian_Buffer_Rows rows and write it in one call,
// and every transfer goes in pieces of at most 1,048,576 values (core/chunked_file_io.h).
//
// Every routine that can fail says so in its own box and returns a non-zero code.
#pragma once
#include "platform/file_io.h"

#include <cstdint>
#include <thread>

struct Window;

// Rows per in-memory block of a matrix of `row_count` rows of `row_length` values for a
// memory budget of `budget` GB: budget x 250 x 2^20 / row_length (halved for type 1), at
// most 16,384, at most half the rows (rounded up), at least 16, rounded to the nearest
// integer. values_per_block receives rows x row_length. Never below 16, even for a smaller
// matrix: callers size their loops by the row count.
int32_t Jacobian_Buffer_Rows(int32_t type, int64_t row_length, int64_t row_count, int64_t& values_per_block,
                             float budget);

// Writes the `rows_in_buffer` buffered rows to `file` once the buffer holds `capacity` rows or
// datum `datum` is the last of `data_count`; otherwise keeps them and returns 0. After a write
// the buffer is empty (rows_in_buffer 0). A short write beeps, closes the file (file becomes
// No_File, so later calls fail and report again), shows "Jacobian Save Error" and returns 1.
int32_t Save_Jacobian_Rows(File_Handle& file, int64_t row_length, int32_t data_count, int32_t datum,
                           int32_t capacity, int32_t& rows_in_buffer, const float* buffer, Window* owner);

// Writes full row buffers on a thread of its own while the caller fills the next buffer: the
// copy of a large Jacobian into the file system took a third of its time on the calling
// thread while the others waited. One write runs at a time.
class Background_Row_Writer {
public:
    Background_Row_Writer() = default;
    Background_Row_Writer(const Background_Row_Writer&) = delete;
    Background_Row_Writer& operator=(const Background_Row_Writer&) = delete;
    ~Background_Row_Writer();
    // Starts writing `values` floats of `buffer` (rows up to datum `datum`) to `file`; the
    // buffer must stay as it is until Finish. A write still running is waited for first and
    // its result kept for Finish.
    void Start(File_Handle file, const float* buffer, int64_t values, int32_t datum);
    // Waits for the write. 0 when every write since the last Finish was whole; otherwise as a
    // short write of Save_Jacobian_Rows: a beep, the file closed (No_File), "Jacobian Save
    // Error", 1.
    int32_t Finish(File_Handle& file, Window* owner);

private:
    void Join();
    std::thread thread_;
    // The last write; after a short one these stay as it left them until Finish.
    int64_t values_ = 0, written_ = 0;
    int32_t datum_ = 0;
    bool short_ = false;
};

// Loads the first mdata rows of nmodel values of a Jacobian file into `buffer`. 0, or after
// a box: 1 no buffer, 2 the file cannot be sized (missing), 4 it cannot be opened, 3 it holds
// fewer values (the buffer is then partly filled). A longer file is no error.
enum : int32_t { Gradlod_No_Buffer = 1, Gradlod_No_File = 2, Gradlod_Short_File = 3, Gradlod_Open_Failed = 4 };
int32_t gradlod(const char* file_name, float* buffer, int32_t mdata, int32_t nmodel);

// Reads mdata rows of n values and stores them transposed: row i, value j at
// destination[i + j x mdata] (the caller allocates mdata x n values). Holds one row besides
// the destination. 0; 1 after a box when the file cannot be opened or holds fewer than
// mdata x n values (the destination then holds the rows read so far).
int32_t Read_Jacobian_Change_Ordering(const char* file_name, int32_t mdata, int32_t n, float* destination);

// diagonal[j] += value(r, j)^2 for the `rows` consecutive rows of nmodel values; squares in
// single precision, sums in double. Each column is summed by one thread, row by row, so the
// result does not depend on the thread count.
void Accumulate_Diagonal_Hessian(int32_t nmodel, int64_t rows, const float* values, double* diagonal);

// An existing file for appending (created when missing, positioned at its end); No_File when
// it cannot be opened or positioned.
File_Handle Open_Jacobian_File_For_Appending(const char* name);
// Appends the first `rows` rows of `row_length` values of file `from` to file `to`, one row at
// a time through `row`. true when every row was read and written and `to` closed cleanly.
bool Append_Jacobian_File_Rows(const char* to, const char* from, int64_t rows, int64_t row_length, float* row);

// Sets n doubles to zero; nothing for n below 1.
void Zero_Double_Array(int64_t n, double* values);

struct Window;

// A message box of the Jacobian routines: the formatted text (up to 1,600 characters) goes to
// the trace file, then into the box.
void Jacobian_Box(Window* window, const char* caption, unsigned style, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A node-potentials file `file` that cannot be read: the progress text always, the box unless
// in batch mode. Returns 1.
int32_t Report_Potentials_Read(bool batch, const char* file, Window* window);
