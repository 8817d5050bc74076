// The Jacobian files and their block input and output (see jacobian_files.h), and the
// concatenation of the Jacobians of a time-lapse series.
#include "jacobian/jacobian_files.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

// Turns a memory budget into a number of rows. A budget of 1 stands for 262,144,000 values; with
// rows of 100,000 values that is about 2621 rows, and for 1000 rows in total the result falls to
// 500. values_per_block is the matching buffer length in values, not bytes.
int32_t Jacobian_Buffer_Rows(int32_t type, int64_t row_length, int64_t row_count, int64_t& values_per_block,
                             float budget)
{
    float r = float(double(budget) * 250.0 * 1024.0 * 1024.0 / double(std::max<int64_t>(row_length, 1)));
    if (type == 1) r *= 0.5f;
    r = std::min(16384.0f, r);
    if (r > float(row_count / 2)) r = float((row_count + 1) / 2);
    // The lower bound comes last and wins over the limit of half the rows. For 10 rows the limit
    // gives 5 and the result is still 16, so a caller must allow for a block larger than the data.
    r = std::max(16.0f, r);
    const int32_t rows = round_float(r);
    values_per_block = int64_t(rows) * row_length;
    return rows;
}

namespace {

// The box of a short write of rows up to datum `datum` (0-based); closes the file.
int32_t Report_Short_Jacobian_Write(File_Handle& file, int32_t datum, int64_t values, int64_t written,
                                    Window* owner)
{
    beep_asterisk();
    Close_File(file);
    file = No_File;
    char text[400];
    std::snprintf(text, sizeof text,
                  "Error in saving Jacobian values for data point %d.\nNumber should be saved is %lld.\nNumber "
                  "actually saved is %lld.\n",
                  datum + 1, static_cast<long long>(4 * values), static_cast<long long>(written));
    Message_Box(owner, text, "Jacobian Save Error", Box_Ok | Box_Icon_Exclamation);
    return 1;
}

} // namespace

// Meant to be called after each row has been put in the buffer and counted. It returns 0 without
// writing until the buffer is full or the last datum is reached. With a capacity of 16 and 40 data
// it writes after data 16, 32 and 40, the last time 8 rows.
int32_t Save_Jacobian_Rows(File_Handle& file, int64_t row_length, int32_t data_count, int32_t datum,
                           int32_t capacity, int32_t& rows_in_buffer, const float* buffer, Window* owner)
{
    if (rows_in_buffer < capacity && datum != data_count - 1) return 0;
    const int64_t values = int64_t(rows_in_buffer) * row_length;
    const int64_t written = values > 0 ? write_file_chunked(file, buffer, values) : 0;
    // The count is reset even when the write came up short. In that case the report also closes
    // the file and sets the caller's handle to No_File, so no more rows can go to it.
    rows_in_buffer = 0;
    // The write returns bytes, hence the factor 4. An empty buffer compares 0 with 0 and counts as
    // success.
    if (written == 4 * values) return 0;
    return Report_Short_Jacobian_Write(file, datum, values, written, owner);
}

// A std::thread destroyed while still joinable ends the program, so the destructor waits for it.
// It shows no box; a failed write is reported only through Finish.
Background_Row_Writer::~Background_Row_Writer() { Join(); }

// written_ is set by the worker thread, so it may be read only after the join. Without a running
// thread the function leaves short_ as it was, which keeps an earlier failure.
void Background_Row_Writer::Join()
{
    if (!thread_.joinable()) return;
    thread_.join();
    short_ = written_ != 4 * values_;
}

// One write runs at a time, as the call first waits for the previous one. The thread uses the
// caller's buffer without copying it, so the buffer must stay alive and unchanged until the next
// Start or Finish returns.
void Background_Row_Writer::Start(File_Handle file, const float* buffer, int64_t values, int32_t datum)
{
    Join();
    // After a failed write nothing more goes to the file, and the failed write stays for
    // Finish to report.
    if (short_) return;
    values_ = values;
    written_ = 0;
    datum_ = datum;
    if (values <= 0) return;
    try {
        thread_ = std::thread([this, file, buffer, values] { written_ = write_file_chunked(file, buffer, values); });
    } catch (const std::system_error&) {
        // When no thread can be started, the write is done on the calling thread and the rows are
        // still saved. short_ has to be set here, because Join sees no thread and would not
        // compare the counts.
        written_ = write_file_chunked(file, buffer, values);
        short_ = written_ != 4 * values_;
    }
}

// Must be called after the last Start, since that write has not been checked yet. A failure is
// reported once and the state cleared, so the object can be used again. On success the file stays
// open for the caller.
int32_t Background_Row_Writer::Finish(File_Handle& file, Window* owner)
{
    Join();
    if (!short_) return 0;
    short_ = false;
    const int64_t values = values_, written = written_;
    values_ = written_ = 0;
    return Report_Short_Jacobian_Write(file, datum_, values, written, owner);
}

namespace {

// The short-read box of the Jacobian readers, also written to the trace.
void Report_Short_Jacobian_File(const char* file_name, int32_t mdata, int32_t nmodel, int64_t values_asked,
                                int64_t values_read)
{
    int64_t size = 0;
    get_file_size(file_name, size);
    char text[1600];
    std::snprintf(text, sizeof text,
                  "Number of data points %d\nNumber of model parameters %d\nNumber of bytes to read %lld\nActual "
                  "number of bytes read %lld.\n\nFile name is\n%s\nSize of file is %lld\n",
                  mdata, nmodel, static_cast<long long>(4 * values_asked), static_cast<long long>(4 * values_read),
                  file_name, static_cast<long long>(size));
    Trace_Line("\nJacobian file read error\n%s", text);
    Message_Box(nullptr, text, "Jacobian file read error", Box_Yes_No | Box_Icon_Question);
}

} // namespace

// The checks run in order, buffer, file size, opening and reading, and the first that fails
// decides the code returned. The buffer must hold mdata x nmodel floats; after a short read it is
// partly overwritten.
int32_t gradlod(const char* file_name, float* buffer, int32_t mdata, int32_t nmodel)
{
    Trace_Line("gradlod nmodel %d mdata %d\n", nmodel, mdata);
    char text[1400];
    int32_t result = 0;
    int64_t size = 0;
    if (!buffer) {
        beep_asterisk();
        std::snprintf(text, sizeof text,
                      "Memory for Jacobian matrix was not allocated\nbefore loading matrix.\nData %d model %d", mdata,
                      nmodel);
        Message_Box(nullptr, text, "Memory error", Box_Ok | Box_Icon_Question);
        result = Gradlod_No_Buffer;
    } else if (const int code = get_file_size(file_name, size); code != 0) {
        beep_asterisk();
        std::snprintf(text, sizeof text, "Error %d in Jacobian matrix file\n%s.\nFile size is %lld\nData %d model %d",
                      code, file_name, static_cast<long long>(size), mdata, nmodel);
        Message_Box(nullptr, text, "File opening error B", Box_Ok | Box_Icon_Question);
        result = Gradlod_No_File;
    } else if (FILE* stream = Open_Stream_For_Reading(file_name); !stream) {
        std::snprintf(text, sizeof text, "Cannot open file\n%s", file_name);
        Message_Box(nullptr, text, "File read error", Box_Yes_No | Box_Icon_Question);
        result = Gradlod_Open_Failed;
    } else {
        // The product is formed in 64 bits, as data times cells can exceed the 32-bit range. A
        // longer file passes, since only the values asked for are read.
        const int64_t asked = int64_t(mdata) * nmodel;
        const int64_t read = read_floats_chunked(stream, buffer, asked);
        std::fclose(stream);
        if (read < asked) {
            Report_Short_Jacobian_File(file_name, mdata, nmodel, asked, read);
            result = Gradlod_Short_File;
        }
    }
    Trace_Line("gradlod ierr %d\nfile %s\n", result, file_name);
    return result;
}

// The file holds one datum after another, while the destination holds one parameter after another:
// entry (i, j) goes to destination[j * mdata + i]. For 3 data and 2 parameters the file order a0
// a1 b0 b1 c0 c1 becomes a0 b0 c0 a1 b1 c1.
int32_t Read_Jacobian_Change_Ordering(const char* file_name, int32_t mdata, int32_t n, float* destination)
{
    FILE* stream = Open_Stream_For_Reading(file_name);
    char text[1200];
    if (!stream) {
        std::snprintf(text, sizeof text, "Error in opdening Jacobian file\n%s.", file_name);
        Message_Box(nullptr, text, "Jacobian file error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    float* row = Allocate_Array<float>(size_t(std::max(n, 0)) + 1);
    int64_t values_read = 0;
    // A missing row buffer sets the result instead of returning, so the loop is skipped and the
    // stream is still closed below.
    int32_t result = row ? 0 : 1;
    if (!row) {
        std::snprintf(text, sizeof text, "Insufficient memory for a Jacobian row of %d values\nreading\n%s", n,
                      file_name);
        Message_Box(nullptr, text, "Jacobian file error", Box_Ok | Box_Icon_Exclamation);
    }
    for (int32_t i = 0; result == 0 && i < mdata; ++i) {
        const int64_t got = read_floats_chunked(stream, row, n);
        values_read += got;
        // A short file would leave the rest of the matrix as it was, and the solve would run
        // on the entries of an earlier Jacobian.
        if (got != n) {
            Report_Short_Jacobian_File(file_name, mdata, n, int64_t(mdata) * n, values_read);
            result = 1;
            break;
        }
        float* column = destination + i;
        // The index is widened before the multiplication, because j * mdata may pass the 32-bit
        // range in a large matrix.
        for (int32_t j = 0; j < n; ++j) column[int64_t(j) * mdata] = row[j];
    }
    Release_Array(row);
    std::fclose(stream);
    Trace_Line("Read_Jacobian_Change_Ordering n %d mdata %d\n i   gr[]\n", n, mdata);
    return result;
}

// Adds to what the diagonal already holds, so the caller clears it once and can then pass the
// Jacobian in several blocks of rows. A column with entries 1, 2 and 3 adds 14.
void Accumulate_Diagonal_Hessian(int32_t nmodel, int64_t rows, const float* values, double* diagonal)
{
    // The threshold is on the total work, not the cell count, so a few cells with many rows also
    // run in parallel. Each thread owns whole columns, so diagonal[j] has a single writer.
    const bool parallel = int64_t(nmodel) * rows > Parallel_Loop_Minimum;
#pragma omp parallel for schedule(static) if (parallel)
    for (int32_t j = 0; j < nmodel; ++j) {
        double sum = diagonal[j];
        for (int64_t r = 0; r < rows; ++r) {
            const float v = values[r * nmodel + j];
            sum += double(v * v);
        }
        diagonal[j] = sum;
    }
}

// Moves to the current end so that the next write lands behind the existing rows. If the size or
// the seek fails, the handle is closed and No_File returned, which spares the caller from
// overwriting rows at the start.
File_Handle Open_Jacobian_File_For_Appending(const char* name)
{
    const File_Handle file = Open_File_For_Writing(name);
    int64_t size = 0;
    if (file == No_File || File_Size_Of(file, size) != 0 || Seek_File(file, size) != 0) {
        Close_File(file);
        return No_File;
    }
    return file;
}

// row is the caller's work space of row_length floats, so only one row is in memory at a time.
// "a+b" creates a missing target and writes at its end. Rows copied before a failure stay in the
// target.
bool Append_Jacobian_File_Rows(const char* to, const char* from, int64_t rows, int64_t row_length, float* row)
{
    FILE* out = std::fopen(to, "a+b");
    FILE* in = Open_Stream_For_Reading(from);
    int64_t i = 0;
    if (out && in)
        for (; i < rows; ++i)
            if (read_floats_chunked(in, row, row_length) != row_length ||
                write_floats_chunked(out, row, row_length) != row_length)
                break;
    // A write the stream buffered and could not flush shows only in its error flag.
    bool closed = false;
    if (out) {
        const bool failed = std::ferror(out) != 0;
        closed = std::fclose(out) == 0 && !failed;
    }
    if (in) std::fclose(in);
    // i reaches rows only when each row was both read and written, since the loop breaks before
    // counting a failed one.
    return i == rows && closed;
}

void Zero_Double_Array(int64_t n, double* values)
{
    if (n < 1) return;
    std::fill(values, values + n, 0.0);
}

namespace {

// A format with a single %s leaves the second argument unused, which is why b can default to an
// empty string.
void File_Error_Box(const char* format, const char* a, const char* b = "")
{
    char text[2400];
    std::snprintf(text, sizeof text, format, a, b);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "File Error", Box_Ok | Box_Icon_Exclamation);
}

// Appends (or, for the first series, writes anew) `values` floats to `file_name`: 0, or 1
// after a "File Error" box when the file cannot be opened or not every value was written.
int32_t Write_Series_File(const char* file_name, bool first_series, const float* buffer, int64_t values)
{
    FILE* stream = std::fopen(file_name, first_series ? "wb" : "ab");
    if (!stream) {
        File_Error_Box("Cannot open file\n%s\nfor merging Jacobian files.", file_name);
        return 1;
    }
    const int64_t written = write_floats_chunked(stream, buffer, values);
    // A write the stream buffered and could not flush shows only in its error flag.
    const bool failed = std::ferror(stream) != 0;
    // fclose comes first so that the stream is closed even when its error flag is already set.
    const bool closed = std::fclose(stream) == 0 && !failed;
    if (written == values && closed) return 0;
    File_Error_Box("Error in writing file\n%s\nwhile merging Jacobian files.", file_name);
    return 1;
}

// Copies `source` over `target`: 0, or 1 after the copy's "File Error" box.
int32_t Copy_Over(const char* source, const char* target)
{
    std::error_code error;
    // This form reports through the error code instead of throwing, so a locked or missing file
    // leads to the box and not to an exception.
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) return 0;
    char text[2400];
    std::snprintf(text, sizeof text, "Error %d in copying file\n%s to\n%s", 0, source, target);
    Message_Box(nullptr, text, "File Error", Box_Ok | Box_Icon_Exclamation);
    return 1;
}

} // namespace

// To be called for jt = 0 up to ntime - 1 in order. Series 0 starts the merged files anew, later
// ones are appended, and the last one also copies the merged files over the single ones. With
// ntime 3, grrowt_file ends up holding three Jacobians in a row.
int32_t Data_Set::Create_Gradtime_File(int32_t jt, const char* grrowt_file, const char* grrowtip_file,
                                       const char* gradtime_file, const char* gradtime_ip_file)
{
    Trace_Line("Data_Set::Create_Gradtime_File jt %d ntime %d\n", jt, ntime);
    const int32_t nmodel = Model_grid.nmodel_blocks;
    const int64_t values = int64_t(nmodel) * mdata;
    float* buffer = Allocate_Array<float>(size_t(values) + 1);
    // The allocation is not tested here because gradlod reports a null buffer itself and returns a
    // non-zero code, which skips the steps below.
    int32_t result = gradlod(grrowt_file, buffer, mdata, nmodel);
    if (result == 0) {
        char text[100];
        std::snprintf(text, sizeof text, "Merging Jacobian Files B %d %d", jt + 1, ntime);
        Update_Progress(text, 0);
        result = Write_Series_File(gradtime_file, jt == 0, buffer, values);
    }
    if (result == 0 && Data_ip.typeip > 0) {
        // The same buffer is used again, so the first Jacobian must already have been written to
        // its merged file.
        result = gradlod(grrowtip_file, buffer, mdata, nmodel);
        if (result == 0) result = Write_Series_File(gradtime_ip_file, jt == 0, buffer, values);
    }
    if (result == 0 && jt == ntime - 1) {
        Update_Progress("Merging Jacobian Copy Files B", 0);
        // This overwrites the file the series were read from, so it must wait until the last
        // series has been merged. The IP copy is tried even if this one fails, and either failure
        // makes the result 1.
        result = Copy_Over(gradtime_file, grrowt_file);
        if (Data_ip.typeip > 0 && Copy_Over(gradtime_ip_file, grrowtip_file) != 0) result = 1;
    }
    Release_Array(buffer);
    return result;
}

// The format and its arguments must match as for printf; text beyond 1599 characters is cut off.
void Jacobian_Box(Window* window, const char* caption, unsigned style, const char* format, ...)
{
    char text[1600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in a file name is not taken for a
    // format.
    Trace_Line("%s\n", text);
    Message_Box(window, text, caption, style);
}

// The result is 1 in both modes, so a caller can return it directly as its error code. In batch
// mode the box is skipped and with it the trace line, which Jacobian_Box writes; the progress text
// is then the only notice given here.
int32_t Report_Potentials_Read(bool batch, const char* file, Window* window)
{
    Update_Progress("Error in reading complex potential values", 0);
    if (!batch)
        Jacobian_Box(window, "Read File Error Message", Box_Ok | Box_Icon_Exclamation,
                     "Error in reading complex potential values file\n%s", file);
    return 1;
}
