// The raw Jacobian matrix file: m x n floats in the order of the buffer, no header.
#pragma once
#include <cstdint>

enum : int { Jacobian_File_Write_Error = 1, Jacobian_File_Not_Created = 2 };

// Writes the matrix to `file_name`, replacing any earlier file whole, and moves it to the
// storage device. 0 when every byte was written. On failure the user is told in a box
// captioned "Jacobian Matrix Save" and the result is Jacobian_File_Not_Created (the file
// could not be created) or Jacobian_File_Write_Error (fewer bytes than 4 m n were written).
int Save_Jacobian_Matrix_File(const char* file_name, const float* data, int64_t m, int64_t n);
