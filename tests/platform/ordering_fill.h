// The graph of a matrix pattern as the ordering takes it, and the size of the Cholesky factor a
// fill-reducing order gives, counted independently of the solvers: the elimination tree (with
// path compression), then every row's subtree walked once, one step per entry of L.
#pragma once
#include "platform/nested_dissection.h"

#include <cstdint>
#include <vector>

// A graph with 0-based xadj / adjncy, every edge both ways.
struct Graph {
    int32_t n = 0;
    std::vector<int32_t> xadj, adjncy;
};

// The graph of an upper-triangle pattern in 1-based compressed rows, without the diagonal.
inline Graph Graph_Of_Pattern(int64_t n, const int64_t* ia, const int64_t* ja)
{
    Graph g;
    g.n = int32_t(n);
    Graph_Of_Upper_Pattern(n, ia, ja, g.xadj, g.adjncy);
    return g;
}

struct Factor_Fill {
    int64_t entries = 0; // entries of L, the diagonal included
    double flops = 0;    // sum over the columns of L of the squared column length
};

// The graph (0-based xadj / adjncy, every edge both ways) eliminated in the order perm
// (perm[k] = the vertex at position k, 0-based).
inline Factor_Fill Fill_Of_Order(int32_t n, const int32_t* xadj, const int32_t* adjncy, const int32_t* perm)
{
    std::vector<int32_t> position(static_cast<size_t>(n)), parent(size_t(n), -1), ancestor(size_t(n), -1), mark(size_t(n), -1);
    std::vector<int64_t> column(size_t(n), 1);
    for (int32_t k = 0; k < n; ++k) position[size_t(perm[k])] = k;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = perm[i];
        for (int32_t e = xadj[v]; e < xadj[v + 1]; ++e) {
            for (int32_t j = position[size_t(adjncy[e])]; j >= 0 && j < i;) {
                const int32_t next = ancestor[size_t(j)];
                ancestor[size_t(j)] = i;
                if (next < 0) parent[size_t(j)] = i;
                j = next;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        mark[size_t(i)] = i;
        const int32_t v = perm[i];
        for (int32_t e = xadj[v]; e < xadj[v + 1]; ++e)
            for (int32_t j = position[size_t(adjncy[e])]; j < i && mark[size_t(j)] != i; j = parent[size_t(j)]) {
                mark[size_t(j)] = i;
                ++column[size_t(j)];
            }
    }
    Factor_Fill f;
    for (int64_t c : column) {
        f.entries += c;
        f.flops += double(c) * double(c);
    }
    return f;
}
