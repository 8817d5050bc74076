// The semi-structured mesh object: construction with its template set, allocation of the
// mesh arrays for the present grid, their release and the element volume.
//
// Array sizes are computed in 64 bits: the element capacity can reach two thousand million
// records of well over a hundred bytes, far beyond what a 32-bit product holds. Such a
// request is simply refused by the page allocator and reported.
#include "core/data_set.h"
#include "core/semi_structured.h"
#include "core/trace_file.h"
#include "mesh/tetrahedral_templates.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Local nodes and tetrahedra of the seven templates, slot n for template n.
constexpr int32_t template_sizes[8][2] = {{0, 0}, {13, 14}, {10, 9}, {11, 10}, {9, 8}, {13, 13}, {16, 18}, {34, 56}};

// Entries for a count that may be unset (negative) plus the spare ones.
size_t Entries(int64_t count, int64_t extra)
{
    return static_cast<size_t>(std::max<int64_t>(count, 0) + extra);
}

template <class T>
void allocate_named(T*& pointer, size_t count, const char* name, std::string& failed)
{
    Release_Array(pointer);
    pointer = Allocate_Array<T>(count);
    if (!pointer) failed += std::string(name) + "\n";
}

} // namespace

SemiStructured::SemiStructured()
{
    // The set lives as long as the object, so a failed allocation here only leaves that
    // template empty.
    for (int32_t n = 1; n <= 7; ++n) {
        Tet_Template& t = tet_templates[n];
        t.num_nodes = template_sizes[n][0];
        t.num_tets = template_sizes[n][1];
        t.corners = Allocate_Array<int32_t>(4 * static_cast<size_t>(t.num_tets));
    }
    Fill_Tet_Templates(tet_templates);
}

SemiStructured::~SemiStructured()
{
    n_final = 1;
    Free_Arrays_ss();
    for (Tet_Template& t : tet_templates) Release_Array(t.corners);
    // The capacitance matrix releases its own arrays as a member.
}

int32_t SemiStructured::Allocate_Arrays_ss(int32_t num_splice, int32_t lx_in, int32_t ly_in, int32_t lz_in,
                                           int32_t nwater_in, int32_t ngridx_in, int32_t ngridy_in,
                                           int32_t ixfirst_in, int32_t jyfirst_in, int32_t nenodes_in,
                                           int32_t ipcmplx_in, int32_t grid_count_in, int32_t electrode_count,
                                           int32_t nlayers_in, const Model_Block* blocks, int32_t reduceside_in)
{
    int32_t ierr = 0;
    Trace_Line("\n\nSemiStructured::Allocate_Arrays_ss enter nelectotm %d number_nodes_main %d max_elements %d "
               "ipcmplxm %d  lxm %d lym %d lzm %d   lx %d ly %d lz %d  num_splice_xy %d\n",
               electrode_count, number_nodes_main, max_elements, ipcmplx_in, lx_in, ly_in, lz_in, lx, ly, lz,
               num_splice);
    Trace_Line("Allocate_Arrays_ss n_alloc %d n_free %d n_final %d n_splice %d n_splice_call %d  sssssssssss\n",
               n_alloc, n_free, n_final, n_splice, n_splice_call);

    // A mesh left from an earlier build is given back first, so a second allocation
    // without a release in between cannot leak it.
    Release_Mesh_Arrays();

    lx = lx_in;
    ly = ly_in;
    lz = lz_in;
    nwater = nwater_in;
    lzw = lz + nwater;
    lx1 = lx - 1;
    ly1 = ly - 1;
    lz1 = lz - 1;
    lzw1 = lzw - 1;
    ngridx = ngridx_in;
    ngridy = ngridy_in;
    ixfirst = ixfirst_in;
    jyfirst = jyfirst_in;
    nenodes = nenodes_in;
    ipcmplx = ipcmplx_in;
    grid_count = grid_count_in;
    nelectot = electrode_count;
    nlayers = nlayers_in;
    reduceside = reduceside_in;
    ngridz = lz - 2;
    const int64_t blocks_per_layer = int64_t(ngridx - 1) * (ngridy - 1);
    const int64_t blocks_mesh = blocks_per_layer * lz;
    const int64_t cxyz = int64_t(lx) * ly * lzw;
    nblocks_mesh = static_cast<int32_t>(blocks_mesh);
    num_cxyz = static_cast<int32_t>(cxyz);
    Trace_Line("Copy_parameters_ss lx %d ly %d lzw %d max_elements %d number_elements_main %d num_cxyz %d end\n", lx,
               ly, lzw, max_elements, number_elements_main, num_cxyz);

    const int64_t m = number_nodes_main;
    std::string failed;
    allocate_named(main_node_work, Entries(m, 1), "main node work records", failed);

    std::string element_failed;
    allocate_named(elements, Entries(max_elements, 1), "elements", element_failed);
    if (!elements) {
        char text[256];
        const long long bytes = static_cast<long long>(Entries(max_elements, 1) * sizeof(Mesh_Element));
        std::snprintf(text, sizeof text, "Error in allocating Element max_elements %d mem %lld\n", max_elements,
                      bytes);
        Trace_Line("%s", text);
        Message_Box(nullptr, text, "Allocate_Arrays_ss", Box_Ok | Box_Icon_Exclamation);
        ierr = 1;
    }

    Trace_Line("Allocate node_main_ss\n");
    allocate_named(node_main_ss, Entries(m, 1), "node_main_ss", failed);
    allocate_named(xnode, Entries(m, 1), "xnode", failed);
    allocate_named(ynode, Entries(m, 1), "ynode", failed);
    allocate_named(znode, Entries(m, 1), "znode", failed);
    allocate_named(node_ss_level1, Entries(lzw, 1), "node_ss_level1", failed);
    allocate_named(number_y_lines, Entries(lzw, 1), "number_y_lines", failed);
    allocate_named(level_start_y_line1, Entries(lzw, 1), "level_start_y_line1", failed);
    allocate_named(level_first_element, Entries(lzw, 1), "level_first_element", failed);
    const int64_t y_lines = std::max<int64_t>(lzw, 0) * std::max<int64_t>(ly, 0);
    allocate_named(start_y_line1, Entries(y_lines, 1), "start_y_line1", failed);
    allocate_named(num_nodes_y_line, Entries(y_lines, 1), "num_nodes_y_line", failed);

    allocate_named(elec_nodes, Entries(electrode_count, 2), "electrode nodes", failed);
    allocate_named(elec_node_ss, Entries(electrode_count, 2), "electrode mesh nodes", failed);
    if (elec_nodes)
        for (size_t e = 0; e < Entries(electrode_count, 2); ++e) elec_nodes[e].elec_number_nodes = 1;

    allocate_named(block_layer_map, Entries(blocks_mesh, 1), "block_layer_map", failed);
    allocate_named(Jacobian_ia, Entries(blocks_mesh, 1), "Jacobian_ia", failed);
    allocate_named(layer_k1, Entries(nlayers, 1), "layer limits", failed);
    allocate_named(layer_k2, Entries(nlayers, 1), "layer limits", failed);
    if (blocks && layer_k1 && layer_k2 && nlayers > 0 && blocks_per_layer > 0) {
        for (int32_t l = 0; l < nlayers; ++l) {
            const Model_Block& first = blocks[l * blocks_per_layer];
            layer_k1[l] = first.k1;
            layer_k2[l] = first.k2;
        }
        zn1_last_layer = layer_k1[nlayers - 1];
    }

    allocate_named(Jacobian_ja, Entries(2 * m, 1), "Jacobian_ja", failed);
    // vtemp_start is sized by the assembly, which knows the element count.
    allocate_named(node_pairs_b, Entries(2 * m, 1), "node pair tables", failed);
    allocate_named(xgrid_line, Entries(lx, 1), "xgrid_line", failed);
    allocate_named(ygrid_line, Entries(ly, 1), "ygrid_line", failed);
    Trace_Line("Allocate_Arrays_ss cxyzr %d %d %d %d\n", lx, ly, lzw, num_cxyz);

    allocate_named(cxyzr, Entries(cxyz, 1), "cxyzr", failed);
    if (ipcmplx >= 1) allocate_named(cxyzi, Entries(cxyz, 1), "cxyzi", failed);

    if (!failed.empty()) {
        // The generators would write into these arrays: refuse the mesh instead.
        Trace_Line("SemiStructured::Allocate_Arrays_ss failed\n%s", failed.c_str());
        Report_Allocation_Failure("the mesh allocation", failed.c_str());
        ierr = 1;
    }

    if (trace_file.enabled) {
        ++n_alloc;
        Trace_Line("Allocate_Arrays_ss nblocks_mesh %d number_nodes_main %d num_cxyz %d n_alloc %d n_splice %d "
                   "ierr %d\n",
                   nblocks_mesh, number_nodes_main, num_cxyz, n_alloc, n_splice, ierr);
    }
    return ierr;
}

double SemiStructured::Element_Volume(int64_t n) const
{
    const Mesh_Element& e = elements[n];
    if (e.tetra) {
        double c[4][3];
        for (int i = 0; i < 4; ++i) {
            c[i][0] = e.x[i];
            c[i][1] = e.y[i];
            c[i][2] = e.z[i];
        }
        return tetrahedron_volume(c[0], c[1], c[2], c[3]);
    }
    return std::fabs((double(e.y[4]) - e.y[0]) * (double(e.x[3]) - e.x[0]) * (double(e.z[1]) - e.z[0]));
}
