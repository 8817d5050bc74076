// Assembly of the capacitance matrix of the semi-structured mesh into the slot store, in two
// parallel passes over the mesh levels, and the Jacobian's element coefficients
// ("jacobfx.tmp").
//
// Elements of level l use only the node planes l and l + 1, so levels of the same parity
// share no node and, an entry landing in the row of its smaller node, write disjoint rows:
// the odd levels run in parallel first, then the even ones, one level per thread, without
// locks. Each row therefore receives its entries in the same order whatever the thread
// count, and the assembled matrix is bit for bit the same. The few elements that span more
// levels (far from buried electrodes) go in a third pass of their own, in element order.
//
// "jacobfx.tmp" holds, for every element in element order from vtemp_start[e], its
// conductivity-free coefficients as 4-byte floats: the ten K_pq of a tetrahedron or the 32
// K_pq / 2 of a hexahedron, in the entry order of forward/element_matrices.h. The element
// matrix of the forward model is the element's conductivity times these values; the boundary
// terms are part of the file only for data with remote electrodes (remote_electrode_jacobian),
// whose values feel the outer faces.
#include "forward/element_matrices.h"

#include "core/chunked_file_io.h"
#include "core/progress.h"
#include "core/semi_structured.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>

namespace {

void Memory_Box(Window* window, const char* what, long long entries, long long bytes)
{
    char text[256];
    std::snprintf(text, sizeof text, "Cannot allocate memory for the %s.\n%lld entries, %lld bytes.", what,
                  entries, bytes);
    Trace_Line("%s\n", text);
    Message_Box(window, text, "Memory error", Box_Ok | Box_Icon_Exclamation);
}

} // namespace

int32_t SemiStructured::Set_Up_Cap_Matrix_MKL_Blk(int32_t jacob, const float* real, const float* imag,
                                                  const char* jacobfx_file, Window* window)
{
    CooMatrix64& m = coomatrix64;
    m.cmplx = ipcmplx == 1 ? 1 : 0;
    m.mtype = m.cmplx ? 6 : 2;
    Copy_Conductivity(real, imag);
    Set_Mesh_Cell_Cond_ss();

    m.nx = lx;
    m.ny = ly;
    m.nz = lzw;
    Trace_Line("SemiStructured::Set_Up_Cap_Matrix_MKL_Blk n %d elements %d cmplx %d jacob %d\n", number_nodes_ss,
               number_elements, m.cmplx, jacob);
    if (m.Allocate_Slots(number_nodes_ss, m.cmplx) != 0) {
        const long long slots = 37LL * number_nodes_ss + 1;
        Memory_Box(window, "capacitance matrix", slots, slots * (m.cmplx ? 24 : 16));
        return 1;
    }
    return Calculate_FEM_Cap_Matrix_mkl_Fix_OMP(jacob, jacobfx_file, window);
}

int32_t SemiStructured::Calculate_FEM_Cap_Matrix_mkl_Fix_OMP(int32_t jacob, const char* jacobfx_file,
                                                             Window* window)
{
    const int32_t levels = lz + nwater - 1;
    if (!elements || !level_first_element || number_elements < 1 || levels < 1) {
        Message_Box(window, "Error in calculating capacitence matrix\nThe mesh has no elements.", "Message Fix OMP",
                    Box_Ok | Box_Icon_Exclamation);
        return 1;
    }

    // Offsets of the elements' coefficients, sized for this mesh's elements.
    float* coefficients = nullptr;
    if (jacob == 1) {
        Release_Array(vtemp_start);
        vtemp_start = Allocate_Array<int64_t>(size_t(number_elements) + 1);
        if (!vtemp_start) {
            Memory_Box(window, "element coefficient offsets", number_elements + 1LL, 8LL * (number_elements + 1));
            size_vtemp = 0;
            return 1;
        }
        vtemp_start[0] = 0;
        for (int32_t e = 0; e < number_elements; ++e)
            vtemp_start[e + 1] = vtemp_start[e] + (elements[e].tetra ? Tetrahedron_Entries : Hexahedron_Entries);
        size_vtemp = vtemp_start[number_elements];
        coefficients = Allocate_Array<float>(size_t(size_vtemp) + 1);
        if (!coefficients) {
            Memory_Box(window, "element coefficients", size_vtemp + 1LL, 4LL * (size_vtemp + 1));
            return 1;
        }
    }

    Update_Progress("Calculating capacitence matrix semistructured 1", 0.0f);
    const int32_t refused_odd = Assemble_Level_Pass(1, jacob, coefficients);
    Update_Progress("Calculating capacitence matrix semistructured 2", 0.5f);
    const int32_t refused_even = Assemble_Level_Pass(2, jacob, coefficients);
    const int32_t refused_tall = Assemble_Level_Pass(0, jacob, coefficients);
    Trace_Line("Calculate_FEM_Cap_Matrix_mkl_Fix_OMP levels %d refused %d %d overflow %d\n", levels, refused_odd,
               refused_even, coomatrix64.overflow);

    int32_t result = refused_odd + refused_even + refused_tall;
    if (result != 0) {
        Message_Box(window, "Error in calculating capacitence matrix", "Message Fix OMP",
                    Box_Ok | Box_Icon_Exclamation);
    } else if (jacob == 1) {
        Update_Progress("Saving capacitence matrix semistructured", 1.0f);
        if (FILE* file = std::fopen(jacobfx_file, "wb")) {
            write_floats_chunked(file, coefficients, size_vtemp);
            std::fclose(file);
        } else {
            // The Jacobian reports the missing file when it needs it.
            Message_Beep(Beep_Exclamation);
            char text[1200];
            std::snprintf(text, sizeof text, "Unable to create the file %s", jacobfx_file);
            Message_Box(window, text, "Message", Box_Ok | Box_Icon_Exclamation);
        }
        Update_Progress("Calculating capacitence matrix semistructured completed", 1.0f);
    }
    Release_Array(coefficients);
    return result;
}

int32_t SemiStructured::Assemble_Level_Pass(int32_t first_level, int32_t jacob, float* coefficients)
{
    const int32_t levels = lz + nwater - 1;
    const bool complex_model = ipcmplx >= 1;
    // Pass 0: the elements spanning more levels, alone and in order.
    const bool spanning = first_level == 0;
    const int32_t step = spanning ? 1 : 2, from = spanning ? 1 : first_level, to = spanning ? 1 : levels;
    int32_t refused = 0;
#pragma omp parallel for schedule(static, 1) reduction(+ : refused) if (!spanning)
    for (int32_t l = from; l <= to; l += step) {
        const int32_t begin = spanning ? 0 : std::max(level_first_element[l - 1] - 1, 0);
        const int32_t end = spanning ? number_elements : std::min(level_first_element[l] - 1, number_elements);
        for (int32_t e = begin; e < end; ++e) {
            const Mesh_Element& el = elements[e];
            if ((el.levels > 0) != spanning) continue;
            const float sigma = el.cond, sigma_i = complex_model ? el.cond_i : 0.0f;
            int64_t offset = jacob == 1 ? vtemp_start[e] : 0;
            if (el.tetra) {
                refused +=
                    Tetrahedron_Element_Matrix(sigma, sigma_i, el.node, el.x, el.y, el.z, jacob, offset, coefficients);
            } else {
                refused +=
                    Hexahedron_Element_Matrix(sigma, sigma_i, el.node, el.x, el.y, el.z, jacob, offset, coefficients);
                if (el.side_flags != 0) {
                    refused += Boundary_Face_Matrices(e, el.side_flags, el.node, sigma, sigma_i, el.x, el.y, el.z);
                    if (jacob == 1 && remote_electrode_jacobian == 1)
                        Boundary_Face_Coefficients(el.side_flags, el.x, el.y, el.z, coefficients + vtemp_start[e]);
                }
            }
        }
    }
    return refused;
}
