// The numerical core of the finite-element Jacobian: the potential vectors of a group of data
// and the element sensitivity kernel (jacobian/jacobian_potential_vectors.cpp,
// jacobian/element_sensitivity_kernel.cpp).
//
// By reciprocity the receiver field of a datum is the potential of unit current at its
// potential electrodes, so the sensitivity of the datum to model block j is the coupling
// S = phi_r^T K_j phi_s between the source field phi_s and the receiver field phi_r through
// the conductivity-free element matrices K_e of the block's elements ("jacobfx.tmp"). With
// sigma_j = 1 / rho_j, S / rho_j is the derivative of the potential difference with respect to
// ln rho_j.
//
// Data that share their current source are computed together (the hit classes of
// jacobian/finite_element_jacobian.h): class 0 and 1 form the element-local products
// y = K_e phi_s and use them once (0) or keep them (1, the "kept source coupling"); classes 2,
// 3 and 4 reuse the kept products for one, two or four receivers. Receiver vectors of a group
// of m data are interleaved node by node: receiver k at node p is at p x m + k.
#pragma once
#include "platform/file_io.h"

#include <cstdint>

class Data_Set;
class SemiStructured;
struct Data_Point;

// Where the node-potential rows of the sources come from: the whole "potentials_nodes.bin" in
// memory (memory_mode 1: `values`, `value_count` floats) or the open file (disk mode: each
// row is read into one of the `work_rows` rows of `work`). The row of source x (0-based
// electrode or dipole) starts at value offset_pot[x] and holds n values.
struct Node_Potential_Store {
    int32_t memory_mode = 1;
    int64_t n = 0;
    const int64_t* offset_pot = nullptr;
    int64_t offset_count = 0;           // entries of offset_pot
    const float* values = nullptr;
    int64_t value_count = 0;
    File_Handle file = No_File;
    float* work = nullptr;
    int32_t work_rows = 0;
};

// The potential vectors of the group that starts at datum `first` (hit class `hit_class`):
// the source vector (classes 0 and 1 only) phi(C1), or phi(C1) - phi(C2) for four electrodes;
// the receivers of the group's 1, 2 (class 3) or 4 (class 4) data, phi(P1) or
// phi(P1) - phi(P2) for three or four electrodes; for vector arrays (array2 16, at least
// three electrodes) the second receivers phi(P1) - phi(P3), else receivers_b is untouched.
// With dipole sources the rows of the datum's current and potential dipoles, without
// differences and without second receivers. 0; 1 when a row lies outside the store (an
// index beyond the offsets, an offset beyond the values held, a short read of the file): the
// vectors are then incomplete and the caller reports the failed read.
int32_t Set_Potentials_Second_Electrode(const Data_Set& ds, const Data_Point* records, int32_t hit_class,
                                        int32_t first, const Node_Potential_Store& store, float* source,
                                        float* receivers, float* receivers_b);
// The same for a complex system: real parts from `real` ("potentials_nodes.bin"), imaginary
// parts from `imag` ("potentials_nodes_i.bin") at the same offsets.
int32_t Set_Potentials_Second_Electrode_Cmplx(const Data_Set& ds, const Data_Point* records, int32_t hit_class,
                                              int32_t first, const Node_Potential_Store& real,
                                              const Node_Potential_Store& imag, float* source, float* source_i,
                                              float* receivers, float* receivers_i, float* receivers_b,
                                              float* receivers_b_i);

// What the kernel reads for every group of a run: the model blocks' element lists
// (Jacobian_ia / Jacobian_ja of the mesh, 1-based, entries of 0 or less skipped), the start
// s_j of every block's entries in the kept source coupling (nmodel + 1 values, the total T
// last), the coefficient offsets and the coefficients of "jacobfx.tmp", and the element table
// (9 ints per element: node count, then the 0-based nodes).
struct Element_Kernel_Input {
    const int32_t* Jacobian_ia = nullptr;
    const int32_t* Jacobian_ja = nullptr;
    const int64_t* block_starts = nullptr;
    const int64_t* vtemp_start = nullptr;
    const float* vtemp = nullptr;
    const int32_t* element_table = nullptr;
    int32_t nmodel = 0;
};

// The data quantities of the rows (per datum, indexed by datum number).
struct Row_Factor_Input {
    int32_t appres_inv = 0;
    int32_t data_error_present = 0;
    float sp = 1.0f;
    const float* rm = nullptr;                 // calculated values
    const float* gfacm = nullptr;              // geometric terms, single precision
    const float* data_error_vector = nullptr;
    const float* data_value_weight = nullptr;  // weights of data used directly (appres_inv 1, 2)
};

// The factor that turns S / rho_j into the derivative of datum i's data quantity: 1 / (gfacm
// rm) for logarithmic data (appres_inv 0), 2 / (gfacm rm) for squared ratios (3), weight x sp
// for resistances (1), weight / gfacm otherwise; divided by the datum's error when errors are
// used. Single precision.
float Array_Type_Factor(int32_t appres_inv, int32_t data_error_present, int32_t i, const float* gfacm,
                        const float* rm, const float* data_error_vector, float sp, const float* data_value_weight);

// The rows of the group that starts at datum `first` (class `hit_class`) into rows b ... of
// `rows` (row_offset = b x nmodel), in parallel over the model blocks. Row value at block j:
// S_k / rho_j^2 with array code 16 (the vector components, derivatives with respect to rho_j),
// else S_k F_k / rho_j. Classes 0 and 1 read `source`; class 1 fills the block's range of
// `coupling` (T + 16 values), classes 2 to 4 read it.
void Calculate_Element_Jacobian_Rows(const Element_Kernel_Input& mesh, int32_t array_code, int64_t row_offset,
                                     int32_t first, int32_t hit_class, const Row_Factor_Input& factors,
                                     const float* rt, const float* source, const float* receivers, float* coupling,
                                     float* rows);
// One group of a batch: its first datum, hit class, row offset (b x nmodel) and its own
// potential vectors.
struct Element_Group {
    int32_t first = 0;
    int32_t hit_class = 0;
    int64_t row_offset = 0;
    const float* source = nullptr;
    const float* receivers = nullptr;
};
// The rows of `count` consecutive groups at once, in one parallel loop over the model blocks
// that takes the groups in order for every block; the rows are those of one call of
// Calculate_Element_Jacobian_Rows per group, in order.
void Calculate_Element_Jacobian_Groups(const Element_Kernel_Input& mesh, int32_t array_code,
                                       const Element_Group* groups, int32_t count, const Row_Factor_Input& factors,
                                       const float* rt, float* coupling, float* rows);
// The complex variant: potentials and the kept coupling complex (separate real and imaginary
// arrays), the element matrices real, plain products without conjugation; -Re(S_k) goes to
// `rows` and -Im(S_k) to `rows_i`, without factor and without the division by rho_j.
void Calculate_Element_Jacobian_Rows_Cmplx(const Element_Kernel_Input& mesh, int64_t row_offset, int32_t hit_class,
                                           const float* source, const float* source_i, const float* receivers,
                                           const float* receivers_i, float* coupling, float* coupling_i,
                                           float* rows, float* rows_i);
