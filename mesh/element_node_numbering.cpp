// Node numbering of the adaptive mesh: every distinct element corner becomes one node.
//
// The generators give the elements their corner coordinates but no node numbers. Corners are
// the same node when their integer thousandths agree. Each corner gets a 64-bit position key
// ordered by z, then y, then x; the keys are sorted, repeats dropped, and node n is the n-th
// smallest distinct key, so the numbering runs layer by layer like the main mesh. Every
// element corner then finds its node by bisection over the distinct keys.
//
// The key radices are the ranges of the main mesh, widened where an element corner lies
// outside them (so no two positions can share a key, whatever the mesh), and the key space is
// checked against 64 bits before use. The corner keys live in the data set's key array
// (2 x nodes_max entries) and the node coordinates in xnode, ynode, znode (number_nodes_main
// + 1 entries); a mesh that does not fit them is refused with a message, no node numbered.
// The corner coordinates and the sort index are work arrays of this call.
#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/sorting.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// The position key of integer thousandths: digits relative to the low ends of the key space,
// z most significant.
struct Position_Key {
    int64_t x0 = 0, y0 = 0, z0 = 0; // integer thousandths of the low end in each direction
    int64_t rx = 1, ry = 1;         // radices of the x and y digits

    int64_t operator()(float x, float y, float z) const
    {
        const int64_t X = round_thousand(x) - x0;
        const int64_t Y = round_thousand(y) - y0;
        const int64_t Z = round_thousand(z) - z0;
        return (Z * ry + Y) * rx + X;
    }
};

// The key space from the main-mesh minima and ranges and the extents of the corners; false
// when it does not fit 64 bits.
bool Make_Position_Key(const Data_Set& ds, const float* cx, const float* cy, const float* cz, int64_t n,
                       Position_Key& key)
{
    int64_t xlo = ds.xmini, xhi = ds.xmini + ds.xrangei;
    int64_t ylo = ds.ymini, yhi = ds.ymini + ds.yrangei;
    int64_t zlo = ds.zmini, zhi = ds.zmini + ds.zrangi;
#pragma omp parallel for schedule(static) reduction(min : xlo, ylo, zlo) reduction(max : xhi, yhi, zhi) \
    if (n > Parallel_Loop_Minimum)
    for (int64_t c = 0; c < n; ++c) {
        const int64_t x = round_thousand(cx[c]), y = round_thousand(cy[c]), z = round_thousand(cz[c]);
        xlo = std::min(xlo, x);
        xhi = std::max(xhi, x);
        ylo = std::min(ylo, y);
        yhi = std::max(yhi, y);
        zlo = std::min(zlo, z);
        zhi = std::max(zhi, z);
    }
    key.x0 = xlo;
    key.y0 = ylo;
    key.z0 = zlo;
    key.rx = xhi - xlo + 1;
    key.ry = yhi - ylo + 1;
    const int64_t rz = zhi - zlo + 1;
    return key.ry <= INT64_MAX / key.rx && rz <= INT64_MAX / (key.rx * key.ry);
}

// True when corners with equal keys (sorted, with their 1-based positions) have the same
// coordinates to the bit.
bool Node_Corners_Agree(const int64_t* keys, const int32_t* index, const float* cx, const float* cy, const float* cz,
                        int64_t n)
{
    auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    bool agree = true;
#pragma omp parallel for schedule(static) reduction(&& : agree) if (n > Parallel_Loop_Minimum)
    for (int64_t i = 1; i < n; ++i) {
        if (keys[i] != keys[i - 1]) continue;
        const int64_t a = index[i] - 1, b = index[i - 1] - 1;
        agree = agree && same(cx[a], cx[b]) && same(cy[a], cy[b]) && same(cz[a], cz[b]);
    }
    return agree;
}

} // namespace

int64_t SemiStructured::Set_Elements_Number_Nodes()
{
    char text[256];
    std::snprintf(text, sizeof text, "Set_Elements_Number_Nodes mumber elements %d", number_elements);
    Update_Progress(text, 0);
    Trace_Line("\nSemiStructured::Set_Elements_Number_Nodes number_elements %d max_elements %lld number_nodes_ss %d\n",
               number_elements, static_cast<long long>(max_elements), number_nodes_ss);
    num_hexa = 0;
    num_tetra = 0;
    int64_t total = 0;
    if (elements && number_elements > 0) {
        int32_t hexa = 0, tetra = 0;
        // The corner total can pass the int32 range long before the element count does.
#pragma omp parallel for schedule(static) reduction(+ : hexa, tetra, total) \
    if (number_elements > Parallel_Loop_Minimum)
        for (int32_t e = 0; e < number_elements; ++e) {
            Mesh_Element& element = elements[e];
            if (element.tetra != 0) {
                element.nnodes = 4;
                ++tetra;
            } else {
                element.nnodes = 8;
                ++hexa;
            }
            total += element.nnodes;
        }
        num_hexa = hexa;
        num_tetra = tetra;
    }
    std::snprintf(text, sizeof text, "Number elements %d hexa %d tetra %d total nodes %lld", number_elements, num_hexa,
                  num_tetra, static_cast<long long>(total));
    Update_Progress(text, 0);
    Trace_Line("num_hexa %d num_tetra %d\n\n", num_hexa, num_tetra);
    return total;
}

void SemiStructured::Calculate_Mid_Point()
{
    if (!xnode || !ynode || !znode || number_nodes_ss < 1) return;
    node_xmin = find_min_max_float(number_nodes_ss, xnode, node_xmax);
    node_ymin = find_min_max_float(number_nodes_ss, ynode, node_ymax);
    node_zmin = find_min_max_float(number_nodes_ss, znode, node_zmax);
    xmid = (node_xmin + node_xmax) / 2;
    ymid = (node_ymin + node_ymax) / 2;
    vol_grid = std::fabs((double(node_ymax) - node_ymin) * (double(node_xmax) - node_xmin) *
                         (double(node_zmax) - node_zmin));
}

int32_t Data_Set::Get_Elements_Nodes_Coordinates()
{
    SemiStructured& ss = Semistructured;
    char text[512];
    int64_t* position_keys = elec_keys;
    const int64_t total = ss.Set_Elements_Number_Nodes();
    const int64_t key_capacity = 2 * int64_t(Data_lim_sys.nodes_max);
    // The sort index is int32 as well.
    if (total > key_capacity || total > INT32_MAX) {
        std::snprintf(text, sizeof text, "total_nodes_sum %lld max allowed %lld", static_cast<long long>(total),
                      static_cast<long long>(key_capacity));
        Message_Box(nullptr, text, "Memory error", Box_Ok);
        ss.number_nodes_ss = 0;
        Map_Sparse_Adaptive_to_Main_Nearest();
        return 1;
    }
    ss.number_nodes_ss = 0;
    if (total == 0) {
        Map_Sparse_Adaptive_to_Main_Nearest();
        return 0;
    }
    if (!position_keys || !ss.xnode || !ss.ynode || !ss.znode) return 1;

    float* cx = Allocate_Array<float>(static_cast<size_t>(total) + 1);
    float* cy = Allocate_Array<float>(static_cast<size_t>(total) + 1);
    float* cz = Allocate_Array<float>(static_cast<size_t>(total) + 1);
    int32_t* index = Allocate_Array<int32_t>(static_cast<size_t>(total) + 1);
    auto release = [&] {
        Release_Array(cx);
        Release_Array(cy);
        Release_Array(cz);
        Release_Array(index);
    };
    if (!cx || !cy || !cz || !index) {
        release();
        Report_Allocation_Failure("the node numbering", "corner coordinates\nsort index\n");
        Map_Sparse_Adaptive_to_Main_Nearest();
        return 1;
    }

    int64_t c = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& element = ss.elements[e];
        for (int32_t k = 0; k < element.nnodes; ++k, ++c) {
            cx[c] = element.x[k];
            cy[c] = element.y[k];
            cz[c] = element.z[k];
        }
    }

    Position_Key key;
    if (!Make_Position_Key(*this, cx, cy, cz, total, key)) {
        std::snprintf(text, sizeof text,
                      "Data_Set::Get_Elements_Nodes_Coordinates\nThe mesh is too large to number its nodes: its "
                      "positions do not fit 64-bit keys.");
        Message_Box(nullptr, text, "Memory error", Box_Ok);
        release();
        Map_Sparse_Adaptive_to_Main_Nearest();
        return 1;
    }
    auto key_corners = [&] {
#pragma omp parallel for schedule(static) if (total > Parallel_Loop_Minimum)
        for (int64_t i = 0; i < total; ++i) position_keys[i] = key(cx[i], cy[i], cz[i]);
    };
    key_corners();
    // A node takes the coordinates of the first of its corners in sorted order. When the
    // corners of every node agree bit for bit, which corner comes first cannot matter, and
    // the stable parallel sort gives the nodes the Shell sort gives; otherwise only the Shell
    // sort leaves the corners in its own order.
    sortlonglong_stable_omp(position_keys, index, total);
    if (!Node_Corners_Agree(position_keys, index, cx, cy, cz, total)) {
        key_corners();
        sortlonglong_qs_i(1, position_keys, index, total);
    }

    // Repeats dropped in place: the kept keys move to the front.
    const int64_t node_capacity = int64_t(ss.number_nodes_main) + 1;
    int64_t kept = 0;
    for (int64_t i = 0; i < total; ++i) {
        if (kept > 0 && position_keys[i] == position_keys[kept - 1]) continue;
        if (kept >= node_capacity) {
            kept = -1;
            break;
        }
        const int64_t from = index[i] - 1;
        position_keys[kept] = position_keys[i];
        ss.xnode[kept] = cx[from];
        ss.ynode[kept] = cy[from];
        ss.znode[kept] = cz[from];
        ++kept;
    }
    if (kept < 0) {
        std::snprintf(text, sizeof text,
                      "Data_Set::Get_Elements_Nodes_Coordinates\nThe mesh has more distinct nodes than the %lld "
                      "the node arrays hold.",
                      static_cast<long long>(node_capacity));
        Message_Box(nullptr, text, "Memory error", Box_Ok);
        release();
        Map_Sparse_Adaptive_to_Main_Nearest();
        return 1;
    }
    ss.number_nodes_ss = static_cast<int32_t>(kept);

    int32_t errors = 0;
    int32_t first_error = INT32_MAX;
    Mesh_Element* elements = ss.elements;
#pragma omp parallel for schedule(static) reduction(+ : errors) reduction(min : first_error) \
    if (ss.number_elements > Parallel_Loop_Minimum)
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        Mesh_Element& element = elements[e];
        for (int32_t k = 0; k < element.nnodes; ++k) {
            const int64_t at = binary_search_longlong(position_keys, 0, kept - 1,
                                                      key(element.x[k], element.y[k], element.z[k]));
            if (at < 0) {
                ++errors;
                first_error = std::min(first_error, e + 1);
                break;
            }
            element.node[k] = static_cast<int32_t>(at + 1);
        }
    }
    if (errors > 0) {
        std::snprintf(text, sizeof text, "Data_Set::Get_Elements_Nodes_Coordinates\nError at find node number %d",
                      first_error);
        Message_Box(nullptr, text, "Message", Box_Ok);
    } else {
        Update_Progress("Setting of node numbers for sparse mesh completed", 0);
    }
    // The boundary terms of the forward model place their source at the middle of this
    // node cloud, as the rectangular node generator does.
    ss.Calculate_Mid_Point();
    Map_Sparse_Adaptive_to_Main_Nearest();
    release();
    return errors > 0 ? 1 : 0;
}
