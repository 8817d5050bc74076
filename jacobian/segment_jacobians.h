// The Jacobians of a grid in segments.
//
// Every segment writes short rows (its own data over its own blocks) into "gradsplice.bin",
// segment after segment. After the last segment the resort reads each datum's row back through
// the segment row index (row_offset in floats, row_length values, block_map_start into the
// block map of main blocks), scatters it over the main grid's blocks, gives the blocks outside
// the segment their half-space values and compresses the full rows block by block into the
// compressed-Jacobian files.
#pragma once
#include <cstdint>
#include <cstdio>

class Data_Set;

// Appends the rows of the segment's "grrowt" ("grrowtip" with the IP flag) to "gradsplice.bin"
// ("gradsplice_ip.bin"), which the segment run creates anew before its first segment; deletes
// "grrowt" (and "grrowtip").
// 0; 1 after a box when a file cannot be opened or a row cannot be read or written.
int32_t Merge_Jacobian_Files_Segment(Data_Set& segment, int32_t index, int32_t count, int32_t ip_flag);

// Expands and compresses the segment rows of all mdata data of the main data set (with
// complex_flag the imaginary rows of "gradsplice_ip.bin" beside the real ones). 0; 1 after a
// box when a file cannot be opened, read or written, or the work blocks cannot be had; the
// compressed files are then not to be used.
int32_t Resort_Compress_Jacobian_Files_Segments(Data_Set& data_set, int32_t complex_flag, const int64_t* row_offset,
                                                const int32_t* block_map_start, const int32_t* row_length,
                                                const int32_t* block_map, const float* rd);

// The block compressors: `count` rows (stride nmodel_blocks) starting at row `first_row` of
// `total_rows`, appended to the open values and positions files, the row offsets into
// numwave (numwave_ip for the IP member and for the table member with `table_flag` 1), the
// running total advanced. The resistivity and table members add the diagonal sums (cleared at
// row 0). 0; 1 after a box when the files cannot take the rows or a work array cannot be had.
int32_t Compress_Jacobian_File_Block_Inv(Data_Set& data_set, FILE* values_file, FILE* positions_file,
                                         int64_t& running_total, int64_t first_row, int64_t count,
                                         int64_t total_rows, const float* rows, const float* weights);
int32_t Compress_Jacobian_File_Block_Inv_IP(Data_Set& data_set, FILE* values_file, FILE* positions_file,
                                            int64_t& running_total, int64_t first_row, int64_t count,
                                            int64_t total_rows, const float* rows, const float* weights);
int32_t Compress_Jacobian_File_Block_Inv_Table(Data_Set& data_set, int32_t table_flag, FILE* values_file,
                                               FILE* positions_file, int64_t& running_total, int64_t first_row,
                                               int64_t count, int64_t total_rows, const float* rows,
                                               const float* weights);
