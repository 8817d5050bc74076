// Potential files of the block solve: the row of electrode (or dipole) potentials of every
// solved source, and with the Jacobian its node potentials.
//
// Rows are appended in the order the sources are solved, so readers find them through
// offset_v and offset_pot only. A file that cannot be opened or written stops the solve with
// a message: a short file would otherwise be read as potentials.
#include "forward/block_solver.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void file_error(const char* path)
{
    char text[700];
    std::snprintf(text, sizeof text,
                  "Error in writing the potentials file\n%s\nThe disk may be full or the buffer folder not "
                  "writable.",
                  path);
    Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
}

// Appends `count` floats; false after the message when not all of them were written.
bool append(FILE* stream, const char* path, const float* values, int64_t count)
{
    if (count < 1) return true;
    if (write_floats_chunked(stream, values, count) == count && std::ferror(stream) == 0) return true;
    file_error(path);
    return false;
}

// Row of source s from its solution column: the potential at every target t = s + 1 .. N
// (0 for an unused target), summed over the target's nodes with their weights.
int64_t source_row(Data_Set& ds, bool dipoles, int32_t s, int32_t N, int64_t n, const float* column, float* row)
{
#pragma omp parallel for schedule(static) if (N - s > 4096)
    for (int32_t t = s + 1; t <= N; ++t) {
        const Source_Ref target = Block_Source(ds, dipoles, t - 1);
        float value = 0.0f;
        if (target.used >= 1)
            for (int32_t j = 0; j < target.count; ++j) {
                const int32_t node = target.nodes[j];
                if (node >= 1 && node <= n) value = value + target.weights[j] * column[node - 1];
            }
        row[t - s - 1] = value;
    }
    return N - s;
}

} // namespace

int32_t block_save_vpot_nblk_real(Data_Set& ds, const int32_t* sources, int64_t& written, int32_t count, int32_t N)
{
    const SemiStructured& ss = ds.Semistructured;
    const int64_t n = ss.number_nodes_ss;
    const bool dipoles = ds.use_dipoles_fem > 0, complex_values = ss.ipcmplx > 0;
    Potential_Pairs& pp = ds.Model_grid.Potential_pairs;
    if (!complex_values)
        Trace_Line("Data_Set::block_save_vpot_nblk_real neqns %d nblk %d ielecn[0] %d use_dipoles_fem %d\n",
                   static_cast<int32_t>(n), count, count > 0 ? sources[0] : 0, ds.use_dipoles_fem);
    std::vector<float> row(size_t(std::max<int64_t>(n, N)) + 1), row_i(complex_values ? row.size() : 0);
    FILE* real = std::fopen(ds.v_file, "ab");
    FILE* imag = complex_values ? std::fopen(ds.v_file_i, "ab") : nullptr;
    int32_t code = 0;
    if (!real) {
        file_error(ds.v_file);
        code = Solve_File_Failed;
    } else if (complex_values && !imag) {
        file_error(ds.v_file_i);
        code = Solve_File_Failed;
    }
    for (int32_t i = 0; i < count && code == 0; ++i) {
        const int32_t s = sources[i];
        pp.offset_v[s - 1] = written;
        const int64_t length = source_row(ds, dipoles, s, N, n, ss.Blkfct.rhs_blk + int64_t(i) * n, row.data());
        if (complex_values) source_row(ds, dipoles, s, N, n, ss.Blkfct.rhs_blk_i + int64_t(i) * n, row_i.data());
        if (!complex_values && i % 128 == 0) Trace_Line("writechunk4f_ll count_vbuf %d\n", static_cast<int32_t>(length));
        if (!append(real, ds.v_file, row.data(), length) ||
            (complex_values && !append(imag, ds.v_file_i, row_i.data(), length)))
            code = Solve_File_Failed;
        written += length;
    }
    for (FILE* stream : {real, imag})
        if (stream && std::fclose(stream) != 0 && code == 0) {
            file_error(stream == real ? ds.v_file : ds.v_file_i);
            code = Solve_File_Failed;
        }
    if (!complex_values) Trace_Line("Data_Set::block_save_vpot_nblk_real end\n");
    return code;
}

int32_t Save_Node_Potentials_Block(Data_Set& ds, int32_t count, int64_t& written, const int32_t* sources)
{
    const SemiStructured& ss = ds.Semistructured;
    const int64_t n = ss.number_nodes_ss;
    Potential_Pairs& pp = ds.Model_grid.Potential_pairs;
    for (int32_t i = 0; i < count; ++i) {
        pp.offset_pot[sources[i] - 1] = written;
        written += n;
    }
    const struct {
        const char* path;
        const float* values;
    } parts[] = {{ds.potentials_nodes, ss.Blkfct.rhs_blk}, {ds.potentials_nodes_i, ss.Blkfct.rhs_blk_i}};
    for (const auto& part : parts) {
        if (part.values == ss.Blkfct.rhs_blk_i && ss.ipcmplx <= 0) break;
        FILE* stream = std::fopen(part.path, "ab");
        if (!stream) {
            file_error(part.path);
            return Solve_File_Failed;
        }
        const bool ok = append(stream, part.path, part.values, int64_t(count) * n);
        if (std::fclose(stream) != 0 && ok) {
            file_error(part.path);
            return Solve_File_Failed;
        }
        if (!ok) return Solve_File_Failed;
    }
    return 0;
}
