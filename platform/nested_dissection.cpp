// Nested dissection with the parts ordered side by side in child processes; see
// nested_dissection.h.
#include "platform/nested_dissection.h"

#include "platform/forked_work.h"

#include <metis.h>

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

static_assert(sizeof(idx_t) == sizeof(int32_t), "the ordering library must use 32-bit indices");

namespace {

// Results inside the dissection; a child process ends with one of them.
constexpr int Done = 0, No_Memory = 1, Library_Failed = 2;

// Parts below this size are not split further: a separator of a few hundred vertices gains
// nothing over METIS_NodeND's own.
constexpr idx_t Min_Split_Vertices = 1000;

// The graph of some of the vertices, numbered from 0 here; `vertex` gives each one's number
// in the whole graph (0-based).
struct Part_Graph {
    std::vector<idx_t> xadj, adjncy, vertex;
    idx_t Size() const { return idx_t(vertex.size()); }
    idx_t Edge_Ends() const { return xadj.empty() ? 0 : xadj.back(); }
};

// The whole graph, renumbered from 0.
Part_Graph Whole_Graph(int32_t n, const int32_t* xadj, const int32_t* adjncy, int32_t numbering)
{
    Part_Graph g;
    g.xadj.resize(size_t(n) + 1);
    for (int32_t v = 0; v <= n; ++v) g.xadj[v] = xadj[v] - numbering;
    g.adjncy.resize(size_t(g.xadj[n]));
    for (idx_t k = 0; k < g.xadj[n]; ++k) g.adjncy[k] = adjncy[k] - numbering;
    g.vertex.resize(size_t(n));
    for (int32_t v = 0; v < n; ++v) g.vertex[v] = v;
    return g;
}

// The vertices of `g` on one side of a dissection (`where` = side) with the edges among them,
// in their order in `g`.
Part_Graph Side_Of(const Part_Graph& g, const std::vector<idx_t>& where, idx_t side)
{
    std::vector<idx_t> local(size_t(g.Size()), -1);
    Part_Graph p;
    for (idx_t v = 0; v < g.Size(); ++v)
        if (where[v] == side) {
            local[v] = p.Size();
            p.vertex.push_back(g.vertex[v]);
        }
    p.xadj.reserve(p.vertex.size() + 1);
    p.xadj.push_back(0);
    for (idx_t v = 0; v < g.Size(); ++v) {
        if (where[v] != side) continue;
        for (idx_t k = g.xadj[v]; k < g.xadj[v + 1]; ++k)
            if (local[g.adjncy[k]] >= 0) p.adjncy.push_back(local[g.adjncy[k]]);
        p.xadj.push_back(idx_t(p.adjncy.size()));
    }
    return p;
}

// Orders the part by METIS_NodeND into order[0 .. size - 1] (the vertex of each position).
int Order_Part(Part_Graph& g, int32_t* order)
{
    idx_t n = g.Size();
    if (g.Edge_Ends() == 0) {
        std::copy(g.vertex.begin(), g.vertex.end(), order);
        return Done;
    }
    std::vector<idx_t> perm(static_cast<size_t>(n)), iperm(static_cast<size_t>(n));
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    const int status = METIS_NodeND(&n, g.xadj.data(), g.adjncy.data(), nullptr, options, perm.data(), iperm.data());
    if (status != METIS_OK) return status == METIS_ERROR_MEMORY ? No_Memory : Library_Failed;
    for (idx_t k = 0; k < n; ++k) order[k] = g.vertex[perm[k]];
    return Done;
}

template <class Work> int Guarded(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return No_Memory;
    }
}

// Orders the part into order[0 .. size - 1]: below the last level, its separator goes last and
// its two halves before it, each dissected in turn, the second in a child process while this
// one takes the first when `processes` allows two or more.
int Dissect(Part_Graph& g, int32_t* order, int level, int processes)
{
    if (level == Dissection_Levels || g.Size() < Min_Split_Vertices || g.Edge_Ends() == 0)
        return Order_Part(g, order);
    std::vector<idx_t> where(static_cast<size_t>(g.Size()));
    idx_t n = g.Size(), separator = 0;
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    const int status = METIS_ComputeVertexSeparator(&n, g.xadj.data(), g.adjncy.data(), nullptr, options, &separator,
                                                    where.data());
    if (status != METIS_OK) return status == METIS_ERROR_MEMORY ? No_Memory : Library_Failed;
    const idx_t first = idx_t(std::count(where.begin(), where.end(), 0));
    const idx_t second = idx_t(std::count(where.begin(), where.end(), 1));
    int32_t* last = order + first + second;
    for (idx_t v = 0; v < g.Size(); ++v)
        if (where[v] == 2) *last++ = g.vertex[v];

    const int beside = processes / 2;
    auto second_half = [&](int with) {
        return Guarded([&] {
            Part_Graph half = Side_Of(g, where, 1);
            return Dissect(half, order + first, level + 1, with);
        });
    };
    const pid_t child = beside > 0 ? Start_Child([&] { return second_half(beside); }) : -1;
    const int result = Guarded([&] {
        Part_Graph half = Side_Of(g, where, 0);
        return Dissect(half, order, level + 1, processes - beside);
    });
    int other = child > 0 ? Wait_For_Child(child) : -1;
    if (other != Done) other = second_half(std::max(beside, 1));
    return result != Done ? result : other;
}

} // namespace

int32_t Nested_Dissection_Order(int32_t n, const int32_t* xadj, const int32_t* adjncy, int32_t numbering,
                                int processes, int32_t* perm, int32_t* iperm)
{
    if (n < Dissection_Min_Vertices) {
        idx_t vertices = n;
        idx_t options[METIS_NOPTIONS];
        METIS_SetDefaultOptions(options);
        options[METIS_OPTION_NUMBERING] = numbering == 1 ? 1 : 0;
        return METIS_NodeND(&vertices, const_cast<idx_t*>(xadj), const_cast<idx_t*>(adjncy), nullptr, options, perm,
                            iperm);
    }
    // The vertex of every position, written by this process and its children.
    const size_t bytes = size_t(n) * sizeof(int32_t);
    int32_t* order = static_cast<int32_t*>(Map_Shared(bytes));
    std::vector<int32_t> own;
    int result = No_Memory;
    try {
        if (!order) {
            own.resize(size_t(n));
            processes = 1;
        }
        Part_Graph whole = Whole_Graph(n, xadj, adjncy, numbering);
        result = Dissect(whole, order ? order : own.data(), 0, std::max(processes, 1));
    } catch (const std::bad_alloc&) {
        result = No_Memory;
    }
    if (result == Done) {
        const int32_t* o = order ? order : own.data();
        for (int32_t k = 0; k < n; ++k) {
            perm[k] = o[k] + numbering;
            iperm[o[k]] = k + numbering;
        }
    }
    Unmap_Shared(order, bytes);
    return result == Done ? METIS_OK : result == No_Memory ? METIS_ERROR_MEMORY : METIS_ERROR;
}

bool Graph_Of_Upper_Pattern(int64_t n, const int64_t* ia, const int64_t* ja, std::vector<int32_t>& xadj,
                            std::vector<int32_t>& adjncy)
{
    xadj.assign(size_t(n) + 1, 0);
    adjncy.clear();
    int64_t ends = 0;
    for (int64_t r = 0; r < n; ++r)
        for (int64_t p = ia[r] - 1; p < ia[r + 1] - 1; ++p) {
            const int64_t c = ja[p] - 1;
            if (c == r) continue;
            ++xadj[size_t(r) + 1];
            ++xadj[size_t(c) + 1];
            ends += 2;
        }
    if (ends > INT32_MAX) {
        xadj.clear();
        return false;
    }
    for (int64_t r = 0; r < n; ++r) xadj[size_t(r) + 1] += xadj[size_t(r)];
    adjncy.resize(size_t(ends));
    std::vector<int32_t> fill(xadj.begin(), xadj.end() - 1);
    for (int64_t r = 0; r < n; ++r)
        for (int64_t p = ia[r] - 1; p < ia[r + 1] - 1; ++p) {
            const int64_t c = ja[p] - 1;
            if (c == r) continue;
            adjncy[size_t(fill[size_t(r)]++)] = int32_t(c);
            adjncy[size_t(fill[size_t(c)]++)] = int32_t(r);
        }
    return true;
}
