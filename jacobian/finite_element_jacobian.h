// The finite-element Jacobian of a real forward model (jacobian/finite_element_jacobian.cpp)
// and its helpers: the hit classes that group data by current source, progress, the reading
// of the node potentials and the conversion of vector-array rows.
//
// After a real solve with the Jacobian wanted, "jacobfx.tmp" holds the conductivity-free
// element coefficients and "potentials_nodes.bin" the node potentials of every source. The
// Jacobian turns them into the rows of all data by the adjoint method (jacobian/
// element_sensitivity.h), writes them to "grrowt" (or appends them to "gradsplice.bin" in the
// segment mode), the direction rows of vector arrays to "grrowt_b" and then behind the
// amplitude rows of "grrowt", fills the diagonal of J^T J and deletes both input files.
#pragma once
#include <cstdint>

class Data_Set;
struct Data_Point;
struct Vector_Datum;
struct Window;

// The Jacobian of the data set's data from datum `first` (always 0) on, for the model rt and
// the calculated values rm. 0, or 1 after a box (or, in batch mode, a progress text) naming
// the failure; the output then holds the rows written so far.
int32_t Finite_Element_Jacobian_Real_data_ss(Data_Set& ds, int32_t first, const float* rt, const float* rm,
                                             Window* window);

// Hit classes: two data share their current source when their electrode counts and C1 agree,
// and for four electrodes C2 too. Class 1 opens a run of data of one source, 3 continues it
// (4 when the three data after it share the source as well), 2 ends it, 0 stands alone;
// vector arrays (array2 16) have no class 0 (it becomes 1). Fills one class per datum and
// returns the number of class-4 data; the counts of the classes go to the trace.
int32_t Check_Data_Electrode_Hits(const Data_Set& ds, const Data_Point* records, int32_t* classes);

// Progress is shown for every group whose counter AND this mask is 0: 63 below 500,000
// nodes, halving at 1, 2, 4 and 8 million nodes down to 1.
int32_t Progress_Mask_By_Nodes(int64_t nodes);

// "Calculating FEM partial derivatives ..." with the percentage, the class and the node count,
// " D" in disk mode and " S %d/%d " with segments; fraction datum / count.
void Display_FEM_Jacobian_Progress(Data_Set& ds, int32_t datum, int32_t count, int32_t hit_class,
                                   int32_t memory_mode, int64_t nodes);

// Reads the first rows x row_length values of a node-potentials file into `destination`, in
// blocks of 128 down to 4 rows (fewer rows for longer rows) with a progress step per block.
// 0; 1 after a box when the file cannot be opened (tried twice, 30 ms apart), or 1 without a
// box when it holds fewer values (the caller reports the failed read).
int32_t Read_Potentials_For_Jacobian(const char* file_name, float* destination, int64_t rows, int64_t row_length,
                                     const char* prefix);

// Turns the two component rows of each of the `rows` data from datum `first` on (the rows
// b ... of a_rows and b_rows, derivatives of the two potential differences with respect to
// the block resistivities) into the amplitude row (in a_rows: the derivative of the logarithm
// of the calculated value, divided by the error when errors are used) and the direction row
// (in b_rows: the derivative of volt_a / volt_ab), both with respect to ln rho.
void Convert_Vector_Jacobian_Rows(const Vector_Datum* records, int32_t rows, int32_t nmodel, int32_t first,
                                  int32_t data_error_present, const float* rt, const float* rm,
                                  const float* data_error_vector, float* a_rows, float* b_rows);
