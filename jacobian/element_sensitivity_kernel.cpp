// The element sensitivity kernel of the finite-element Jacobian (see element_sensitivity.h):
// the start of every model block's kept source coupling, the row factors and the rows of one
// group of data, real and complex.
//
// Each model block is handled by one thread, which writes only its own column of the groups'
// rows and only its own range s_j ... s_{j+1} - 1 of the kept source coupling, so the loop
// takes no lock and the rows do not depend on the thread count. Sums are single precision.
// A real run hands the kernel a batch of groups at once: one parallel region then carries
// the work of many data, where a region per group left most threads waiting at its end.
#include "jacobian/element_sensitivity.h"

#include "core/parallel_loops.h"
#include "core/semi_structured.h"
#include "core/trace_file.h"
#include "forward/element_matrices.h"

#include <omp.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include <xmmintrin.h>


int64_t SemiStructured::Calculate_Finite_Element_Jacobian_ksort_block_ss(int32_t nmodel, int64_t* starts) const
{
    Trace_Line("SemiStructured::Calculate_Finite_Element_Jacobian_ksort_block_ss() nmodel %d\n", nmodel);
    int64_t total = 0;
    for (int32_t j = 0; j < nmodel; ++j) {
        starts[j] = total;
        if (!Jacobian_ia || !Jacobian_ja) continue;
        for (int32_t p = Jacobian_ia[j] - 1; p < Jacobian_ia[j + 1] - 1; ++p) {
            const int32_t e = Jacobian_ja[p];
            if (e > 0) total += elements[e - 1].tetra ? 4 : 8;
        }
    }
    starts[nmodel] = total;
    Trace_Line("ksort max %lld\n", static_cast<long long>(total));
    return total;
}

float Array_Type_Factor(int32_t appres_inv, int32_t data_error_present, int32_t i, const float* gfacm,
                        const float* rm, const float* data_error_vector, float sp, const float* data_value_weight)
{
    float f;
    if (appres_inv == 0)
        f = 1.0f / (gfacm[i] * rm[i]);
    else if (appres_inv == 3)
        f = 2.0f / (gfacm[i] * rm[i]);
    else if (appres_inv == 1)
        f = data_value_weight[i] * sp;
    else
        f = data_value_weight[i] / gfacm[i];
    if (data_error_present > 0) f /= data_error_vector[i];
    return f;
}

namespace {

// A complex single-precision value with the plain product: the library's complex product
// guards against infinities through a slow call on every multiplication.
struct Complex_Float {
    float re = 0, im = 0;
    Complex_Float() = default;
    constexpr Complex_Float(float r, float i = 0) : re(r), im(i) {}
    Complex_Float& operator+=(Complex_Float b)
    {
        re += b.re;
        im += b.im;
        return *this;
    }
};
inline Complex_Float operator*(Complex_Float a, Complex_Float b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex_Float operator*(float k, Complex_Float b)
{
    return {k * b.re, k * b.im};
}

int32_t Rows_Of_Class(int32_t hit_class)
{
    return hit_class == 4 ? 4 : hit_class == 3 ? 2 : 1;
}

// y = K_e u over the element's NN nodes from its stored upper-triangle entries k (the pairs
// of forward/element_matrices.h). T is float, or Complex_Float (K_e is real). The loops are
// unrolled whole so that the pair table folds into the code and y stays in registers: with
// the pairs read at run time every sum went through memory, one dependent store and load
// after another, and this product was two fifths of the Jacobian's time. Each y[a] still
// adds its terms in pair order.
template <int NN, int NE, class T>
inline void Element_Product(const float* k, const int32_t (&pairs)[NE][2], const T (&u)[NN], T (&y)[NN])
{
#pragma GCC unroll 8
    for (int a = 0; a < NN; ++a) y[a] = T(0);
#pragma GCC unroll 64
    for (int q = 0; q < NE; ++q) {
        const int a = pairs[q][0], b = pairs[q][1];
        if (a == b) {
            y[a] += k[q] * u[a];
        } else {
            y[a] += k[q] * u[b];
            y[b] += k[q] * u[a];
        }
    }
}

// Node values of a real or complex vector pair.
struct Real_Vector {
    const float* v;
    float operator[](int64_t p) const { return v[p]; }
};
struct Complex_Vector {
    const float* re;
    const float* im;
    Complex_Float operator[](int64_t p) const { return {re[p], im[p]}; }
};

// The kept source coupling, real or complex.
struct Real_Coupling {
    float* v;
    float get(int64_t q) const { return v[q]; }
    void set(int64_t q, float y) const { v[q] = y; }
};
struct Complex_Coupling {
    float* re;
    float* im;
    Complex_Float get(int64_t q) const { return {re[q], im[q]}; }
    void set(int64_t q, Complex_Float y) const
    {
        re[q] = y.re;
        im[q] = y.im;
    }
};

// Classes 0 and 1 for one element of NN nodes: y = K_e phi_s, S_0 += y . phi_r; class 1
// (KEEP) stores y at q.
template <int NN, int NE, bool KEEP, class T, class Vector, class Coupling>
inline void Source_Element(const float* k, const int32_t (&pairs)[NE][2], const int32_t* nodes, const Vector& source,
                           const Vector& receivers, const Coupling& coupling, int64_t q, T& sum)
{
    T u[NN], y[NN];
#pragma GCC unroll 8
    for (int a = 0; a < NN; ++a) u[a] = source[nodes[a]];
    Element_Product<NN, NE>(k, pairs, u, y);
    T s = T(0);
#pragma GCC unroll 8
    for (int a = 0; a < NN; ++a) s += y[a] * receivers[nodes[a]];
    sum += s;
    if constexpr (KEEP) {
#pragma GCC unroll 8
        for (int a = 0; a < NN; ++a) coupling.set(q + a, y[a]);
    }
}

// Classes 2 to 4 for one element of NN nodes: S_k += sum over a of C(q + a) phi_r(node_a, k)
// for the M receivers. The element's own sum is formed first and then added, so the
// elements' sums do not wait on each other: added into S_k node by node, every product
// queued behind the one before and the loop ran at the latency of one addition per node.
template <int NN, int M, class T, class Vector, class Coupling>
inline void Kept_Element(const int32_t* nodes, const Vector& receivers, const Coupling& coupling, int64_t q,
                         T (&S)[4])
{
    if constexpr (M > 1 && std::is_same_v<T, float> && std::is_same_v<Vector, Real_Vector> &&
                  std::is_same_v<Coupling, Real_Coupling>) {
        // The M receivers of a node lie side by side: one vector product per node, each lane
        // the multiply and the add of the loop below, in the same order, so the same sums.
        const float* r = receivers.v;
        __m128 p = _mm_setzero_ps();
#pragma GCC unroll 8
        for (int a = 0; a < NN; ++a) {
            const float* at = r + int64_t(nodes[a]) * M;
            const __m128 values =
                M == 4 ? _mm_loadu_ps(at) : _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at));
            p = _mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(coupling.v[q + a]), values));
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, p);
#pragma GCC unroll 4
        for (int k = 0; k < M; ++k) S[k] += lanes[k];
        return;
    }
    T p[M];
#pragma GCC unroll 4
    for (int k = 0; k < M; ++k) p[k] = T(0);
#pragma GCC unroll 8
    for (int a = 0; a < NN; ++a) {
        const T c = coupling.get(q + a);
        const int64_t at = int64_t(nodes[a]) * M;
#pragma GCC unroll 4
        for (int k = 0; k < M; ++k) p[k] += c * receivers[at + k];
    }
#pragma GCC unroll 4
    for (int k = 0; k < M; ++k) S[k] += p[k];
}

// The kernel for model block j: the sums S_k of the group's M receivers. CLASS 0 and 1 use
// the source vector (M 1); 2, 3 and 4 reuse the kept coupling for M = 1, 2 and 4 receivers.
template <int CLASS, class T, class Vector, class Coupling>
inline void Get_Element_Jacobian(const Element_Kernel_Input& mesh, int32_t j, const Vector& source,
                                 const Vector& receivers, const Coupling& coupling, T (&S)[4])
{
    constexpr int M = CLASS == 4 ? 4 : CLASS == 3 ? 2 : 1;
    int64_t q = mesh.block_starts[j];
    for (int32_t p = mesh.Jacobian_ia[j] - 1; p < mesh.Jacobian_ia[j + 1] - 1; ++p) {
        const int32_t e = mesh.Jacobian_ja[p];
        if (e <= 0) continue;
        const int32_t* row = mesh.element_table + int64_t(9) * (e - 1);
        const int32_t nn = row[0];
        const int32_t* nodes = row + 1;
        if constexpr (CLASS <= 1) {
            const float* k = mesh.vtemp + mesh.vtemp_start[e - 1];
            if (nn == 8)
                Source_Element<8, Hexahedron_Entries, CLASS == 1>(k, Hexahedron_Entry_Pairs, nodes, source, receivers,
                                                                  coupling, q, S[0]);
            else
                Source_Element<4, Tetrahedron_Entries, CLASS == 1>(k, Tetrahedron_Entry_Pairs, nodes, source,
                                                                   receivers, coupling, q, S[0]);
        } else if (nn == 8) {
            Kept_Element<8, M>(nodes, receivers, coupling, q, S);
        } else {
            Kept_Element<4, M>(nodes, receivers, coupling, q, S);
        }
        q += nn;
    }
}

// The parallel loop over the model blocks; `store(j, S)` writes block j's column.
template <int CLASS, class T, class Vector, class Coupling, class Store>
void Block_Loop(const Element_Kernel_Input& mesh, const Vector& source, const Vector& receivers,
                const Coupling& coupling, Store store)
{
    const bool parallel = mesh.block_starts[mesh.nmodel] > Parallel_Loop_Minimum;
#pragma omp parallel for schedule(static) if (parallel)
    for (int32_t j = 0; j < mesh.nmodel; ++j) {
        T S[4] = {T(0), T(0), T(0), T(0)};
        Get_Element_Jacobian<CLASS, T>(mesh, j, source, receivers, coupling, S);
        store(j, S);
    }
}

template <class T, class Vector, class Coupling, class Store>
void Class_Loop(int32_t hit_class, const Element_Kernel_Input& mesh, const Vector& source, const Vector& receivers,
                const Coupling& coupling, Store store)
{
    switch (hit_class) {
    case 0: Block_Loop<0, T>(mesh, source, receivers, coupling, store); break;
    case 1: Block_Loop<1, T>(mesh, source, receivers, coupling, store); break;
    case 2: Block_Loop<2, T>(mesh, source, receivers, coupling, store); break;
    case 3: Block_Loop<3, T>(mesh, source, receivers, coupling, store); break;
    default: Block_Loop<4, T>(mesh, source, receivers, coupling, store); break;
    }
}

// One group's rows over blocks j0 .. j1 - 1: S_k / rho_j^2 with array code 16, else
// S_k F_k / rho_j (F_k in f).
template <int CLASS>
void Group_Run(const Element_Kernel_Input& mesh, const Element_Group& g, int32_t j0, int32_t j1,
               const Real_Coupling& kept, const float* rt, int32_t array_code, const double* f, float* rows)
{
    constexpr int M = CLASS == 4 ? 4 : CLASS == 3 ? 2 : 1;
    const int64_t nmodel = mesh.nmodel;
    const Real_Vector source{g.source}, receivers{g.receivers};
    float* out = rows + g.row_offset;
    for (int32_t j = j0; j < j1; ++j) {
        float S[4] = {0, 0, 0, 0};
        Get_Element_Jacobian<CLASS, float>(mesh, j, source, receivers, kept, S);
        const float rho = rt[j];
        const float inverse = float(1.0 / double(rho));
        const float h = inverse * inverse;
        for (int k = 0; k < M; ++k)
            out[k * nmodel + j] = array_code == 16 ? S[k] * h : float(double(S[k] * h * rho) * f[k]);
    }
}

} // namespace

void Calculate_Element_Jacobian_Groups(const Element_Kernel_Input& mesh, int32_t array_code,
                                       const Element_Group* groups, int32_t count, const Row_Factor_Input& factors,
                                       const float* rt, float* coupling, float* rows)
{
    if (count < 1) return;
    // The row factors of every datum of the batch, before the loop.
    std::vector<double> F(size_t(count) * 4);
    for (int32_t g = 0; g < count; ++g)
        for (int32_t k = 0; k < 4; ++k)
            F[4 * g + k] = array_code != 16 && k < Rows_Of_Class(groups[g].hit_class)
                               ? Array_Type_Factor(factors.appres_inv, factors.data_error_present,
                                                   groups[g].first + k, factors.gfacm, factors.rm,
                                                   factors.data_error_vector, factors.sp, factors.data_value_weight)
                               : 1.0;
    const Real_Coupling kept{coupling};
    // The blocks are taken in runs: a thread takes a run and gives it every group in order,
    // each group sweeping the run's blocks, so a group's vectors are read in node order as
    // when it ran alone. Block j's column of every group is written by the thread that has
    // j, and j's range of the kept coupling is written and read in the order of the groups,
    // so the batch gives the rows one group at a time gives.
    const int32_t run = std::clamp(mesh.nmodel / (8 * omp_get_max_threads()), 8, 128);
    const int32_t runs = (mesh.nmodel + run - 1) / run;
    const bool parallel = mesh.block_starts[mesh.nmodel] * count > Parallel_Loop_Minimum;
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (int32_t r = 0; r < runs; ++r) {
        const int32_t j0 = r * run, j1 = std::min(mesh.nmodel, j0 + run);
        for (int32_t g = 0; g < count; ++g) {
            const double* f = F.data() + 4 * size_t(g);
            switch (groups[g].hit_class) {
            case 0: Group_Run<0>(mesh, groups[g], j0, j1, kept, rt, array_code, f, rows); break;
            case 1: Group_Run<1>(mesh, groups[g], j0, j1, kept, rt, array_code, f, rows); break;
            case 2: Group_Run<2>(mesh, groups[g], j0, j1, kept, rt, array_code, f, rows); break;
            case 3: Group_Run<3>(mesh, groups[g], j0, j1, kept, rt, array_code, f, rows); break;
            default: Group_Run<4>(mesh, groups[g], j0, j1, kept, rt, array_code, f, rows); break;
            }
        }
    }
}

void Calculate_Element_Jacobian_Rows(const Element_Kernel_Input& mesh, int32_t array_code, int64_t row_offset,
                                     int32_t first, int32_t hit_class, const Row_Factor_Input& factors,
                                     const float* rt, const float* source, const float* receivers, float* coupling,
                                     float* rows)
{
    const Element_Group group{first, hit_class, row_offset, source, receivers};
    Calculate_Element_Jacobian_Groups(mesh, array_code, &group, 1, factors, rt, coupling, rows);
}

void Calculate_Element_Jacobian_Rows_Cmplx(const Element_Kernel_Input& mesh, int64_t row_offset, int32_t hit_class,
                                           const float* source, const float* source_i, const float* receivers,
                                           const float* receivers_i, float* coupling, float* coupling_i,
                                           float* rows, float* rows_i)
{
    const int32_t m = Rows_Of_Class(hit_class);
    const int64_t nmodel = mesh.nmodel;
    float* out = rows + row_offset;
    float* out_i = rows_i + row_offset;
    auto store = [&](int32_t j, const Complex_Float (&S)[4]) {
        for (int32_t k = 0; k < m; ++k) {
            out[k * nmodel + j] = -S[k].re;
            out_i[k * nmodel + j] = -S[k].im;
        }
    };
    Class_Loop<Complex_Float>(hit_class, mesh, Complex_Vector{source, source_i},
                                    Complex_Vector{receivers, receivers_i}, Complex_Coupling{coupling, coupling_i},
                                    store);
}
