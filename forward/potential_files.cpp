// The potential files of a forward solve and their writers (see potential_files.h).
#include "forward/potential_files.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <cstdio>

namespace {

// Turns solved potential vectors into binary float files that other code can index by source. A
// solve first has its files created empty; then, for each block of solutions, one writer appends a
// row of weighted target values per source and the other, when the Jacobian is wanted, appends the
// full node vectors. The four row functions are instances of one template, chosen by real or
// complex system and by point or dipole targets. The running float counters passed by reference
// tie the offset tables to the file contents, so blocks have to be written one after another in
// file order. Failures are shown in a box and passed up as non-zero results.
void File_Error_Box(const char* what, const char* path)
{
    char text[1200];
    std::snprintf(text, sizeof text, "Error in %s potentials file\n%s", what, path);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "File Error", Box_Ok | Box_Icon_Exclamation);
}

// Appends n floats to the open stream of `path`; 0, or 1 after a box when it takes fewer.
int32_t Write_Floats(FILE* stream, const char* path, const float* values, int64_t n)
{
    // With n of zero or less the expected count is 0, so the empty row of the last source (s = N)
    // counts as written. The stream's error flag is tested as well as the count.
    if (write_floats_chunked(stream, values, n) == (n > 0 ? n : 0) && !std::ferror(stream)) return 0;
    File_Error_Box("writing", path);
    return 1;
}

// Opens `path` for appending; null after a box when it cannot be opened.
FILE* Open_For_Appending(const char* path)
{
    // Append mode puts the data behind what earlier blocks wrote, and binary mode keeps bytes that
    // look like line ends from being translated.
    FILE* stream = std::fopen(path, "ab");
    if (!stream) File_Error_Box("opening", path);
    return stream;
}

// Closes a stream opened for appending; 0, or 1 after a box when the last data did not reach
// the file.
int32_t Close_Appended(FILE* stream, const char* path)
{
    // fclose flushes what is still buffered, so a full disk may show up only here. A null stream
    // gives 0 because its failed opening has already been reported.
    if (!stream || std::fclose(stream) == 0) return 0;
    File_Error_Box("writing", path);
    return 1;
}

// Appends n floats to the file at `path`; 0, or 1 after a box.
int32_t Append_Floats(const char* path, const float* values, int64_t n)
{
    FILE* stream = Open_For_Appending(path);
    if (!stream) return 1;
    const int32_t failed = Write_Floats(stream, path, values, n);
    // The bitwise or makes the close run even after a failed write, so the stream is not leaked.
    return Close_Appended(stream, path) | failed;
}

// One target's value: sum of weight x solution over `count` nodes; a node outside 1 ... n
// adds nothing and is counted in `bad`.
template <bool Complex>
void Weighted_Sum(int32_t count, const int32_t* nodes, const float* weights, int64_t n, const float* u, double& re,
                  double& im, int32_t& bad)
{
    // Sums are kept in double and narrowed to float only when the row is stored, which limits
    // rounding when positive and negative weights nearly cancel.
    re = im = 0;
    bad = 0;
    for (int32_t k = 0; k < count; ++k) {
        // Held in 64 bits so that the doubled index of the complex case cannot overflow for a
        // large mesh.
        const int64_t v = nodes[k];
        if (v < 1 || v > n) {
            ++bad;
            continue;
        }
        if constexpr (Complex) {
            // Node numbers start at 1 and complex values lie as (real, imaginary) pairs: node 3
            // reads u[4] and u[5], while in the real case it reads u[2].
            re += double(weights[k]) * u[2 * (v - 1)];
            im += double(weights[k]) * u[2 * (v - 1) + 1];
        } else {
            re += double(weights[k]) * u[v - 1];
        }
    }
}

// The row of source s: the values at targets s + 1 ... N, in parallel over the targets.
template <bool Complex, bool Dipoles>
int32_t Source_Row(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v, int32_t s, int64_t& count,
                   float* row, float* row_i, const float* u, int32_t N)
{
    // Must be taken before count moves on. With N = 4, count starting at 0 and sources 1, 2, 3
    // solved in that order, the offsets are 0, 3 and 5 and count ends at 6.
    offset_v[s - 1] = count;
    const SemiStructured& ss = ds.Semistructured;
    int32_t errors = 0;
    // Short rows cost more to share out among threads than to compute.
#pragma omp parallel for schedule(static) reduction(+ : errors) if (N - s > 2048)
    for (int32_t t = s + 1; t <= N; ++t) {
        double re = 0, im = 0;
        int32_t bad = 0;
        if constexpr (Dipoles) {
            const Dipole_Record& a = ds.dipole_list[s - 1];
            const Dipole_Record& d = ds.dipole_list[t - 1];
            // All four pairings are compared, so the order of the electrodes within a dipole does
            // not matter: source (3, 7) and target (7, 9) share electrode 7.
            const bool shared = d.elec1 == a.elec1 || d.elec1 == a.elec2 || d.elec2 == a.elec1 || d.elec2 == a.elec2;
            // A target that is skipped keeps re, im and bad at 0, so its slot in the row is still
            // filled and later targets keep their places.
            if (d.valid > 0 && !shared) Weighted_Sum<Complex>(d.number_nodes, d.nodes, d.weights, n, u, re, im, bad);
            errors += bad > 0 ? 1 : 0;
        } else {
            // The range test comes first, so a target beyond the electrode table is never looked
            // up in point_elec or elec_nodes.
            const bool used = t - 1 < ss.nelectot && ds.point_elec[t - 1].used_flag >= 1;
            if (used) {
                const Electrode_Nodes& e = ss.elec_nodes[t - 1];
                Weighted_Sum<Complex>(e.elec_number_nodes, e.nodes, e.weights, n, u, re, im, bad);
            }
            // Unlike the dipole branch, this adds every bad node, so one electrode can raise the
            // count by more than one.
            errors += bad;
        }
        // Target s + 1 goes to slot 0 and target N to slot N - s - 1. Each iteration writes only
        // its own slot, so the threads need no lock.
        row[t - s - 1] = float(re);
        // row_i is null in the real instances; the compile-time test keeps this store out of them.
        if constexpr (Complex) row_i[t - s - 1] = float(im);
    }
    row_length = N - s;
    count += N - s;
    // Reported once per row after the parallel loop, so the threads never open boxes themselves.
    if (errors > 0) {
        char text[160];
        if (Dipoles) {
            std::snprintf(text, sizeof text, "There were %d errors in setting the node number for dipoles", errors);
            Message_Box(nullptr, text, "Error Message 2", Box_Ok | Box_Icon_Exclamation);
        } else {
            std::snprintf(text, sizeof text, "There were %d error in setting the node number for electrodes", errors);
            Message_Box(nullptr, text, "Error Message 1", Box_Ok | Box_Icon_Exclamation);
        }
        Trace_Line("seq_save_vpot_fem_mkl_ss error %d\n", errors);
    }
    return errors;
}

} // namespace

int32_t seq_save_vpot_fem_mkl_ss_real(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v, int32_t s,
                                      int64_t& count, float* row, const float* u, int32_t N)
{
    return Source_Row<false, false>(ds, n, row_length, offset_v, s, count, row, nullptr, u, N);
}

// u_cmplx is one source's column of n pairs, 2n floats, and both row and row_i need room for N - s
// values.
int32_t seq_save_vpot_fem_mkl_ss(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v, int32_t s,
                                 int64_t& count, float* row, float* row_i, const float* u_cmplx, int32_t N)
{
    return Source_Row<true, false>(ds, n, row_length, offset_v, s, count, row, row_i, u_cmplx, N);
}

// Here s and N count entries of dipole_list, not electrodes, and offset_v is indexed by dipole
// number.
int32_t seq_save_vpot_fem_mkl_ss_dp_real(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v,
                                         int32_t s, int64_t& count, float* row, const float* u, int32_t N)
{
    return Source_Row<false, true>(ds, n, row_length, offset_v, s, count, row, nullptr, u, N);
}

int32_t seq_save_vpot_fem_mkl_ss_dp(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v, int32_t s,
                                    int64_t& count, float* row, float* row_i, const float* u_cmplx, int32_t N)
{
    return Source_Row<true, true>(ds, n, row_length, offset_v, s, count, row, row_i, u_cmplx, N);
}

// Has to run before the first block of a solve: the writers only append, so rows left from an
// earlier solve would push the new ones away from their offsets.
int32_t Create_Potential_Files(Data_Set& ds, int32_t jacob)
{
    const bool cmplx = ds.Semistructured.ipcmplx > 0;
    // A null entry marks a file this solve does not need, and the loop passes over it.
    const char* names[4] = {ds.v_file, cmplx ? ds.v_file_i : nullptr, jacob ? ds.potentials_nodes : nullptr,
                            jacob && cmplx ? ds.potentials_nodes_i : nullptr};
    for (const char* name : names) {
        if (!name) continue;
        Delete_File(name);
        if (!Create_Test_File(name)) {
            File_Error_Box("creating", name);
            return 1;
        }
    }
    return 0;
}

int32_t seq_save_vpot_nblk_mkl_ss(Data_Set& ds, int64_t n, int64_t* offset_v, const int32_t* sources,
                                  int64_t& count, int32_t m, const float* x, const float* x_cmplx, int32_t N)
{
    const bool cmplx = ds.Semistructured.ipcmplx > 0;
    const bool dipoles = ds.use_dipoles_fem > 0;
    Trace_Line("seq_save_vpot_nblk_mkl_ss start nblk %d nelec %d ielecn[] %d %d use_dipoles_fem %d "
               "Semistructured.ipcmplx %d kpot %lld\n",
               m, N, m > 0 ? sources[0] : 0, m > 0 ? sources[m - 1] : 0, ds.use_dipoles_fem,
               ds.Semistructured.ipcmplx, static_cast<long long>(count));
    // The longest row, that of source 1, takes N - 1 floats, so this is ample; the extra element
    // keeps the request above zero when N is 0.
    float* row = Allocate_Array<float>(2 * size_t(N) + 1);
    float* row_i = Allocate_Array<float>(2 * size_t(N) + 1);
    if (!row || !row_i) {
        Release_Array(row);
        Release_Array(row_i);
        Message_Box(nullptr, "Error in allocating v and vi", "Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    FILE* real_file = Open_For_Appending(ds.v_file);
    // Not tried when the real file failed to open, so the user sees one box for the failure rather
    // than two.
    FILE* imag_file = cmplx && real_file ? Open_For_Appending(ds.v_file_i) : nullptr;
    int32_t errors = !real_file || (cmplx && !imag_file) ? 1 : 0;
    for (int32_t j = 0; j < m && real_file && (imag_file || !cmplx); ++j) {
        const int32_t s = sources[j];
        // s indexes offset_v and the source's dipole record, so it is checked before any use. Rows
        // of earlier sources in the block stay in the file.
        if (s < 1 || s > N) {
            char text[120];
            std::snprintf(text, sizeof text, "Error in ielec i %d ielec %d", j, s);
            Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
            ++errors;
            break;
        }
        int64_t length = 0;
        if (cmplx) {
            // Columns are n pairs long: with n = 1000, column 2 starts at float 4000, against 2000
            // in the real case. The cast keeps the product in 64 bits.
            const float* u = x_cmplx + 2 * int64_t(j) * n;
            errors += dipoles ? seq_save_vpot_fem_mkl_ss_dp(ds, n, length, offset_v, s, count, row, row_i, u, N)
                              : seq_save_vpot_fem_mkl_ss(ds, n, length, offset_v, s, count, row, row_i, u, N);
        } else {
            const float* u = x + int64_t(j) * n;
            errors += dipoles ? seq_save_vpot_fem_mkl_ss_dp_real(ds, n, length, offset_v, s, count, row, u, N)
                              : seq_save_vpot_fem_mkl_ss_real(ds, n, length, offset_v, s, count, row, u, N);
        }
        // The row is written even with bad nodes, so the file keeps its layout.
        if (Write_Floats(real_file, ds.v_file, row, length) ||
            (cmplx && Write_Floats(imag_file, ds.v_file_i, row_i, length))) {
            ++errors;
            break;
        }
    }
    errors += Close_Appended(real_file, ds.v_file);
    // In a real solve this stream is null and adds no error.
    errors += Close_Appended(imag_file, ds.v_file_i);
    Release_Array(row);
    Release_Array(row_i);
    Trace_Line("seq_save_vpot_nblk_mkl_ss end\n");
    return errors;
}

int32_t Save_Pot_Jacob_mkl(Data_Set& ds, int32_t cmplx, int32_t jacob, int32_t m, int64_t n, int64_t* offset_pot,
                           int64_t& offset, const int32_t* sources, const float* x, const float* x_cmplx,
                           Window* window)
{
    Trace_Line("Save_Pot_Jacob_mkl ss ipcmplx %d jacob %d nblk %d neqns %lld\n", cmplx, jacob, m,
               static_cast<long long>(n));
    if (jacob == 0) return 0;
    const int64_t capacity = ds.Model_grid.Potential_pairs.offset_capacity;
    for (int32_t j = 0; j < m; ++j)
        if (sources[j] < 1 || sources[j] > capacity) {
            // A vector without its offset would shift every later source's offset.
            char text[120];
            std::snprintf(text, sizeof text, "Error in ielec i %d ielec %d", j, sources[j]);
            Message_Box(window, text, "Message", Box_Ok | Box_Icon_Exclamation);
            return 1;
        }
    // Formed in 64 bits because m x n can pass the 32-bit range: 16 sources on 200 million nodes
    // make 3.2 billion values.
    const int64_t values = int64_t(m) * n;
    int32_t result = 0;
    if (cmplx == 0) {
        // The m columns lie one after another in x, so the whole block goes out in a single write.
        result = Append_Floats(ds.potentials_nodes, x, values);
    } else {
        // One buffer of m x n floats serves both parts in turn: the real parts are picked out and
        // written, then overwritten by the imaginary parts.
        float* part = Allocate_Array<float>(size_t(values) + 1);
        if (!part) {
            Report_Allocation_Failure("Save_Pot_Jacob_mkl", "node potentials work array");
            return 1;
        }
        for (int64_t i = 0; i < values; ++i) part[i] = x_cmplx[2 * i];
        result = Append_Floats(ds.potentials_nodes, part, values);
        for (int64_t i = 0; i < values && result == 0; ++i) part[i] = x_cmplx[2 * i + 1];
        if (result == 0) result = Append_Floats(ds.potentials_nodes_i, part, values);
        Release_Array(part);
    }
    // Offsets are recorded only after every file of the block has been written, so a failure
    // leaves offset_pot and offset unchanged.
    if (result) return result;
    for (int32_t j = 0; j < m; ++j) {
        // The real and imaginary files share these offsets. With n = 1000, offset 0 and sources 5
        // and 2, offset_pot[4] becomes 0, offset_pot[1] becomes 1000 and offset ends at 2000.
        offset_pot[sources[j] - 1] = offset;
        offset += n;
    }
    Trace_Line("Save_Pot_Jacob_mkl end\n");
    return 0;
}
