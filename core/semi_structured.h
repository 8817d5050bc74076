// The finite-element mesh actually solved, with its two solver members: the capacitance
// matrix and the block Cholesky factor. Methods live in mesh/ and forward/.
#pragma once
#include <cstdint>

class CooMatrix64 {
public:
    int64_t mtype = 2;
    int64_t error = 0;
    int64_t msglvl = 0;
    int64_t nrhs = 8;
    int64_t maxfct = 1;
    int64_t mnum = 1;
    int64_t iparm[64] = {};
    void* pt[64] = {};
    char file_name[512] = {};
};

class Blkfct_Solver {
public:
    int64_t neqns_ll = 0;
    int64_t nofsub = 0;
    int64_t nofnz = 0;
};

class SemiStructured {
public:
    CooMatrix64 coomatrix64;
    Blkfct_Solver Blkfct;
    int32_t number_nodes_ss = 0;
    int32_t number_elements = 0;
    int32_t max_elements = 0;
    int32_t type_ss_mesh = 1;
    int32_t use_dense_rect_mesh = 0;
    int32_t nmeshz4 = 5;
    int32_t edge_dense = 0;           // 4-node cells left on the border of the grid
    int32_t number_nodes_main = 0;    // nodes of the rectangular main mesh
    int32_t number_elements_main = 0;
    char permute_file[512] = {};
    char nodes_file[512] = {};
    char nodes_1_file[1024] = {};
    char nodes_2_file[1024] = {};

    // --- Settings kept in inversion-parameter files (until the full mesh object lands) ---
    int32_t level_second_transition = 8; // mesh level of the second transition
    int32_t type_ss_ver = 1;             // generator version of the adaptive mesh
    int32_t adjust_buffer_nodes = 0;     // adjust the buffer nodes of the extended adaptive mesh
};
