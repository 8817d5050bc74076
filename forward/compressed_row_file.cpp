// "tempfile.bin": the compressed-row capacitance matrix between the packing of the slot
// store and the solvers' compact arrays. Headerless little-endian, no padding:
//
//   offset                      size               content
//   0                           4                  n, the order (int32)
//   4                           8                  count, the stored entries (int64)
//   12                          8 (n + 1)          ia, 1-based row starts (int64)
//   12 + 8 (n + 1)              8 count            ja, 1-based columns (int64)
//   12 + 8 (n + 1) + 8 count    4 count (8 count)  values as float (float pairs, real first)
//
// Whether the values are complex is not in the file; writer and reader use `cmplx`. Columns
// and values move in pieces of count / 64 entries and a last piece with the rest (one piece
// below 64 entries). Every step is checked: a file that cannot be made, written or read, or
// that does not hold this matrix, is reported in a box naming the file and the step, and the
// solve never sees a short or foreign matrix.
#include "forward/compressed_row_matrix.h"

#include "core/semi_structured.h"
#include "core/trace_file.h"

#include "platform/files.h"
#include "platform/message_box.h"

#include <algorithm>

#include <cstdio>

namespace {

void File_Box(const char* step, const char* file_name)
{
    char text[1400];
    std::snprintf(text, sizeof text, "Error in %s the compressed-row matrix file\n%s", step, file_name);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "File Error", Box_Ok | Box_Icon_Exclamation);
}

// Pieces of count / 64 entries and the rest; true when every byte moved.
bool Write_Pieces(FILE* file, const void* data, size_t entry_bytes, int64_t count)
{
    const int64_t piece = count < 64 ? count : count / 64;
    const char* bytes = static_cast<const char*>(data);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(piece, count - done);
        if (std::fwrite(bytes + done * entry_bytes, entry_bytes, size_t(n), file) != size_t(n)) return false;
        done += n;
    }
    return true;
}

bool Read_Pieces(FILE* file, void* data, size_t entry_bytes, int64_t count)
{
    const int64_t piece = count < 64 ? count : count / 64;
    char* bytes = static_cast<char*>(data);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(piece, count - done);
        if (std::fread(bytes + done * entry_bytes, entry_bytes, size_t(n), file) != size_t(n)) return false;
        done += n;
    }
    return true;
}

} // namespace

int32_t Write_CSR_File(CooMatrix64& m, const int64_t* ia)
{
    m.csr_file = Create_Work_File(m.csr_file_name);
    if (!m.csr_file) {
        File_Box("creating", m.csr_file_name);
        return 1;
    }
    const int32_t order = static_cast<int32_t>(m.n);
    const void* values = m.cmplx ? static_cast<const void*>(m.values_cmplx) : static_cast<const void*>(m.values);
    const char* failed = nullptr;
    if (std::fwrite(&order, sizeof order, 1, m.csr_file) != 1 ||
        std::fwrite(&m.count, sizeof m.count, 1, m.csr_file) != 1)
        failed = "writing the sizes of";
    else if (std::fwrite(ia, sizeof(int64_t), size_t(m.n) + 1, m.csr_file) != size_t(m.n) + 1)
        failed = "writing the row starts of";
    else if (!Write_Pieces(m.csr_file, m.columns, sizeof(int64_t), m.count))
        failed = "writing the columns of";
    else if (!Write_Pieces(m.csr_file, values, m.cmplx ? 2 * sizeof(float) : sizeof(float), m.count))
        failed = "writing the values of";
    const bool closed = std::fclose(m.csr_file) == 0;
    m.csr_file = nullptr;
    if (!failed && !closed) failed = "closing";
    if (failed) {
        File_Box(failed, m.csr_file_name);
        return 1;
    }
    return 0;
}

int64_t CooMatrix64::Get_CSR()
{
    if (!ia || !ja || (cmplx ? !a_cmplx : !a)) {
        File_Box("reading (no arrays to read into)", csr_file_name);
        return -1;
    }
    csr_file = std::fopen(csr_file_name, "rb");
    if (!csr_file) {
        File_Box("opening", csr_file_name);
        return -1;
    }
    // The arrays were sized for this matrix: a file of another order or length must not be
    // read into them.
    int32_t order = 0;
    int64_t entries = 0;
    const char* failed = nullptr;
    int64_t longest = 0;
    if (std::fread(&order, sizeof order, 1, csr_file) != 1 || std::fread(&entries, sizeof entries, 1, csr_file) != 1)
        failed = "reading the sizes of";
    else if (order != n || entries != count)
        failed = "matching the sizes of";
    else if (std::fread(ia, sizeof(int64_t), size_t(n) + 1, csr_file) != size_t(n) + 1)
        failed = "reading the row starts of";
    else if (!Read_Pieces(csr_file, ja, sizeof(int64_t), count))
        failed = "reading the columns of";
    else if (!Read_Pieces(csr_file, cmplx ? static_cast<void*>(a_cmplx) : static_cast<void*>(a),
                          cmplx ? 2 * sizeof(float) : sizeof(float), count))
        failed = "reading the values of";
    std::fclose(csr_file);
    csr_file = nullptr;
    if (!failed) {
        // Row starts must rise from 1 to count + 1 and columns lie in the upper triangle.
        bool sound = ia[0] == 1 && ia[n] == count + 1;
        for (int64_t r = 0; sound && r < n; ++r) {
            sound = ia[r + 1] > ia[r] && ia[r + 1] <= count + 1;
            for (int64_t q = ia[r] - 1; sound && q < ia[r + 1] - 1; ++q) sound = ja[q] > r && ja[q] <= n;
            longest = std::max(longest, ia[r + 1] - ia[r]);
        }
        if (!sound) failed = "checking the rows of";
    }
    if (failed) {
        File_Box(failed, csr_file_name);
        return -1;
    }
    Trace_Line("\nGet_CSR read n %lld count %lld cmplx %d max_adj %lld\n", static_cast<long long>(n),
               static_cast<long long>(count), cmplx, static_cast<long long>(longest));
    return 2 * longest;
}
