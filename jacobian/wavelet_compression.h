// Wavelet compression of Jacobian rows.
//
// A row (one sensitivity per model block) is put into serpentine order, so that neighbouring
// positions are face-neighbouring blocks, padded to the power of two n2, transformed with the
// Daubechies-4 wavelet (periodic wrap-around) and cut to the coefficients whose magnitude
// exceeds cut_off times the row's largest. The kept coefficients go to "gradcomp.bin" (float
// values) and "gradcomp_i.bin" (int32 positions below n2), row after row, ascending position
// within a row; the offsets of the rows stay in memory in LS_Method::numwave.
//
// The transform is orthogonal, so the inverse is its transpose: a product of a compressed row
// with a model vector x is the sum of value x X[position], X the transform of the permuted,
// padded x.
#pragma once
#include <cstdint>

class Data_Set;
class LS_Method;

// Daubechies-4 coefficients.
constexpr double Wavelet_C0 = 0.4829629131445341;
constexpr double Wavelet_C1 = 0.8365163037378077;
constexpr double Wavelet_C2 = 0.2241438680420134;
constexpr double Wavelet_C3 = -0.12940952255126034;

// Coefficient records of the vectorised steps: eight floats, 16-byte aligned.
struct alignas(16) Wavelet_Record {
    float r[8];
};
// Forward: C0, C1, C2, C3, C3, -C2, C1, -C0. Inverse: C2, C0, C1, C3, C3, C1, -C0, -C2.
Wavelet_Record Wavelet_Forward_Record();
Wavelet_Record Wavelet_Inverse_Record();

// ---- The transform (jacobian/wavelet_transform.cpp) ----
// One level on the first n values (n at least 4), in double precision with every output
// rounded to single; `work` holds n floats.
void Wavelet_D4_Forward_Step(float* a, int32_t n, float* work);
void Wavelet_D4_Inverse_Step(float* a, int32_t n, float* work);
// All levels in place with the plain steps: direction 0 forward (n, n/2, ... down to 4), 1
// inverse (4, 8, ... up to n). A length below 4 is left alone.
void Wavelet_Transform_D4(float* a, int32_t n, int32_t direction);
// Forward transform of a row with the vectorised step (when `vectorised` is 1 and the
// processor has it) or the plain one.
void Wavelet_Transform_Row(int32_t vectorised, float* row, int32_t n, const Wavelet_Record& forward);
// The inverse of a row with the FMA inverse when the processor has it, else the plain steps.
void Wavelet_Inverse_Row(int32_t vectorised, float* row, int32_t n);
// Whether the processor runs the vectorised forward step (SSE) and the vectorised inverse
// (AVX2 with FMA); both follow the processor probe's level, so a capped level turns them off.
bool Wavelet_Forward_Simd_Available();
bool Wavelet_Inverse_Simd_Available();

// The vectorised kernels, one file per instruction set: one forward level in single
// precision (jacobian/wavelet_steps_sse.cpp) and the whole inverse with fused multiply-adds
// (jacobian/wavelet_steps_avx2.cpp). `work` holds n floats.
void wave_d4_step_simd(float* a, int32_t n, float* work, const float* record);
void wave_d4_inverse_simd(const float* record, float* a, int32_t n, float* work);

// ---- Serpentine order (jacobian/wavelet_order.cpp) ----
// wave_index[i] = model block at wave position i; positions from nmodel_blocks to n2 - 1 map
// to themselves. The grid's wave_nx, wave_ny, wave_nz must be set (Set_Wave_Model_Grid).
void Set_Wavelet_Index(Data_Set& data_set);
// In place: the first nmodel_blocks values in model order become n2 values in wave order,
// padded with zeros or (wave_pad_decay 1) a tail falling by 0.55 per position.
void Wavelet_Gather_Row(const Data_Set& data_set, float* row);
// Rebuilds a compressed row into `out` (nmodel_blocks values in model order) from its
// `count` kept positions and values, by the plain inverse or (vectorised 1) the FMA one;
// `wave` holds n2 + 2 floats of work. 0, or 1 when a position is not below n2 (out is then
// left unset).
int32_t Expand_Compressed_Row(const Data_Set& data_set, int64_t count, const int32_t* positions, const float* values,
                              float* wave, float* out, int32_t vectorised = 0);

// ---- Compressing a Jacobian file (jacobian/jacobian_compression.cpp) ----
// Shows the compression, then Compress_Jacobian_File_One_Inv.
int32_t Compress_Jacobian_Data(Data_Set& data_set, int64_t rows, const char* jacobian_file, const float* rd);
// Compresses the first `rows` rows of the Jacobian file into the compressed files and
// numwave[0 .. rows]; fills LS_Method::diagonal (incomplete_solve 2 with scale_cg 1) and,
// unless sens_sum_off is 1, Sens_reso.sens_reso. 0; 1 after a box when the Jacobian file is
// missing or short, a compressed file cannot be created or written, numwave has no room for
// the rows, or a work array cannot be had.
int32_t Compress_Jacobian_File_One_Inv(Data_Set& data_set, int64_t rows, const char* jacobian_file, const float* rd);
// Adds one raw row's squares (weighted by rd[row_number - 1] when `weighted` is non-zero) into
// LS_Method::diagonal; row number 1 first clears it. Nothing unless incomplete_solve is 2 and
// scale_cg 1.
void Calculate_Jacobian_Square_Sums(Data_Set& data_set, int64_t row_number, const float* row, const float* rd,
                                    int32_t weighted);
// Truncates "gradcomp.bin", then "gradcomp_i.bin"; 1 when either cannot be created.
int32_t Create_Compressed_Jacobian_Files(Data_Set& data_set);
// Appends count values to "gradcomp.bin" and their positions to "gradcomp_i.bin". 0; 1 after
// a box naming the file that could not be opened or written.
int32_t Append_Compressed_Jacobian_Block(Data_Set& data_set, int64_t count, const int32_t* positions,
                                         const float* values);
// The largest number of kept coefficients of any of `rows` rows; 0 for no rows.
int64_t Max_Wavelet_Coefs(int64_t rows, const int64_t* numwave);
