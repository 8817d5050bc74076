// The potential files of a forward solve and their writers (forward/potential_files.cpp).
//
// "v_file.tmp" (and "v_file_i.tmp" for a complex system) holds, for every solved source s in
// the order solved, one row of N - s floats: the value at targets s + 1 ... N (N sources in
// all: point electrodes, or the distinct dipoles). Row s starts at float offset_v[s - 1].
// With the Jacobian, "potentials_nodes.bin" (and "potentials_nodes_i.bin") holds the n node
// potentials of every solved source, source s from float offset_pot[s - 1] on. All four are
// headerless little-endian floats.
//
// A point target's value is the weighted sum of the solution at the mesh nodes of its
// electrode; a dipole target's is the weighted sum over the nodes of both its electrodes
// (second electrode negated), and 0 when it shares an electrode with the source dipole.
// Targets no datum uses get 0. A target node outside 1 ... n adds nothing and counts as one
// error (a dipole counts once however many of its nodes are bad).
//
// Every writer returns 0 on success and non-zero on any failure: the error count of the
// rows, or 1 when a buffer, a file or a source number fails (after a box saying which).
#pragma once
#include <cstdint>

class Data_Set;
struct Window;

// Deletes the potential files of the last solve and creates them empty: "v_file.tmp", with a
// complex system "v_file_i.tmp", and with `jacob` the node-potential file(s). 0, or 1 after a
// box when one cannot be created.
int32_t Create_Potential_Files(Data_Set& ds, int32_t jacob);

// One block of m solved sources (numbers `sources`, solution column j at entry j x n of `x`,
// or pair j x n of `x_cmplx`): appends each source's row and sets its offset_v; `count` is
// the running float count of the file. Returns the total error count of the block's rows, or
// 1 when a buffer, a file or a source number fails.
int32_t seq_save_vpot_nblk_mkl_ss(Data_Set& ds, int64_t n, int64_t* offset_v, const int32_t* sources,
                                  int64_t& count, int32_t m, const float* x, const float* x_cmplx, int32_t N);

// The row of source s into `row` (and `row_i`) from its solution column; sets offset_v[s - 1],
// the row length N - s and advances `count`. Returns the row's error count (after a box).
int32_t seq_save_vpot_fem_mkl_ss_real(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v, int32_t s,
                                      int64_t& count, float* row, const float* u, int32_t N);
int32_t seq_save_vpot_fem_mkl_ss(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v, int32_t s,
                                 int64_t& count, float* row, float* row_i, const float* u_cmplx, int32_t N);
int32_t seq_save_vpot_fem_mkl_ss_dp_real(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v,
                                         int32_t s, int64_t& count, float* row, const float* u, int32_t N);
int32_t seq_save_vpot_fem_mkl_ss_dp(Data_Set& ds, int64_t n, int64_t& row_length, int64_t* offset_v, int32_t s,
                                    int64_t& count, float* row, float* row_i, const float* u_cmplx, int32_t N);

// With `jacob`, appends the block's m node-potential vectors and records offset_pot of each
// source from the running `offset` (in floats). 0; 1 (nothing written) when a source number
// lies outside 1 ... the offset table, or after a box when the work array or a file fails.
int32_t Save_Pot_Jacob_mkl(Data_Set& ds, int32_t cmplx, int32_t jacob, int32_t m, int64_t n, int64_t* offset_pot,
                           int64_t& offset, const int32_t* sources, const float* x, const float* x_cmplx,
                           Window* window);
