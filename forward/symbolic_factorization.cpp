// Symbolic factorisation of the block solver: from the ordering and the node graph to the
// whole structure of L before any value is known.
//
// Elimination tree with path compression, postorder, column counts by the disjoint-set
// method of Gilbert, Ng and Peyton, children reordered by column count and postordered
// again, fundamental supernodes, the supernodal row structure by merging child structures,
// the size of the numeric update buffer and the column blocks that fit the cache. All of it
// is integer work on one thread, in 1-based indices.
//
// Inputs: the 32-bit 1-based permutations and graph of the road. Outputs: the fields of
// Blkfct_Solver listed in blkfct_solver.h (lindx is allocated here). The temporaries xadj,
// adjncy, col_count and work live only during the call. symbolic_flag reports a failure
// (-1 work too small, -2 inconsistent structure, -3 no memory); the structure is then not
// usable.
#include "core/blkfct_solver.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A 1-based view of a 0-based array.
struct One {
    int64_t* p;
    int64_t& operator[](int64_t i) const { return p[i - 1]; }
};

// Depth-first postorder of the forest given by first-child and brother lists, starting at
// node n (roots are chained after n through brother). invpos[node] = its postorder number.
void postorder(int64_t n, One fchild, One brother, One stack, One invpos)
{
    int64_t num = 0, top = 0, node = n;
    while (true) {
        while (node > 0) {
            stack[++top] = node;
            node = fchild[node];
        }
        while (top > 0) {
            node = stack[top--];
            invpos[node] = ++num;
            node = brother[node];
            if (node > 0) break;
        }
        if (node <= 0) break;
    }
}

// Renumbers the tree and carries the renumbering into the permutations (and an optional
// per-node array): new number of node v is invpos[v].
void apply_postorder(int64_t n, One parent, One invpos, One scratch, One perm, One invp, One carried)
{
    for (int64_t v = 1; v <= n; ++v) scratch[invpos[v]] = parent[v] > 0 ? invpos[parent[v]] : 0;
    for (int64_t v = 1; v <= n; ++v) parent[v] = scratch[v];
    if (carried.p) {
        for (int64_t v = 1; v <= n; ++v) scratch[invpos[v]] = carried[v];
        for (int64_t v = 1; v <= n; ++v) carried[v] = scratch[v];
    }
    for (int64_t u = 1; u <= n; ++u) {
        invp[u] = invpos[invp[u]];
        perm[invp[u]] = u;
    }
}

} // namespace

// Steps 2 and 3: elimination tree of the permuted matrix, then its first postorder.
static void etree_postorder_ll(int64_t n, One xadj, One adjncy, One perm, One invp, One parent, One w1, One w2,
                               One w3, One w4)
{
    One ancestor = w1;
    for (int64_t i = 1; i <= n; ++i) {
        parent[i] = 0;
        ancestor[i] = 0;
        const int64_t node = perm[i];
        for (int64_t p = xadj[node]; p < xadj[node + 1]; ++p) {
            int64_t r = invp[adjncy[p]];
            if (r >= i) continue;
            while (true) {
                const int64_t next = ancestor[r];
                if (next == i) break;
                ancestor[r] = i;
                if (next == 0) {
                    parent[r] = i;
                    break;
                }
                r = next;
            }
        }
    }
    One fchild = w1, brother = w2, stack = w3, invpos = w4;
    for (int64_t v = 1; v <= n; ++v) fchild[v] = brother[v] = 0;
    int64_t lroot = n;
    for (int64_t node = n - 1; node >= 1; --node) {
        const int64_t p = parent[node];
        if (p == 0) {
            brother[lroot] = node;
            lroot = node;
        } else {
            brother[node] = fchild[p];
            fchild[p] = node;
        }
    }
    postorder(n, fchild, brother, stack, invpos);
    apply_postorder(n, parent, invpos, w1, perm, invp, One{nullptr});
}

// Step 4: column counts of L (diagonal included) over the postordered tree.
static int64_t column_counts_ll(int64_t n, One xadj, One adjncy, One perm, One invp, One parent, One count, One first,
                                One maxfirst, One prevleaf, One ancestor)
{
    for (int64_t k = 1; k <= n; ++k) first[k] = 0;
    for (int64_t k = 1; k <= n; ++k) {
        count[k] = first[k] == 0 ? 1 : 0;
        for (int64_t j = k; j != 0 && first[j] == 0; j = parent[j]) first[j] = k;
    }
    for (int64_t i = 1; i <= n; ++i) {
        maxfirst[i] = 0;
        prevleaf[i] = 0;
        ancestor[i] = i;
    }
    for (int64_t j = 1; j <= n; ++j) {
        if (parent[j] != 0) --count[parent[j]];
        const int64_t node = perm[j];
        for (int64_t p = xadj[node]; p < xadj[node + 1]; ++p) {
            const int64_t i = invp[adjncy[p]];
            if (i <= j || first[j] <= maxfirst[i]) continue;
            maxfirst[i] = first[j];
            const int64_t jprev = prevleaf[i];
            prevleaf[i] = j;
            ++count[j];
            if (jprev == 0) continue;
            int64_t q = jprev;
            while (q != ancestor[q]) q = ancestor[q];
            for (int64_t s = jprev; s != q;) {
                const int64_t up = ancestor[s];
                ancestor[s] = q;
                s = up;
            }
            --count[q];
        }
        if (parent[j] != 0) ancestor[j] = parent[j];
    }
    int64_t total = 0;
    for (int64_t j = 1; j <= n; ++j) {
        if (parent[j] != 0) count[parent[j]] += count[j];
        total += count[j];
    }
    return total;
}

// Step 5: children reordered so the child with the largest column count comes first (ties
// to the front), then postordered again.
static void child_order_ll(int64_t n, One parent, One count, One perm, One invp, One w1, One w2, One w3, One w4,
                           One w5)
{
    One fchild = w1, brother = w2, lchild = w3;
    for (int64_t v = 1; v <= n; ++v) fchild[v] = brother[v] = lchild[v] = 0;
    int64_t lroot = n;
    for (int64_t node = n - 1; node >= 1; --node) {
        const int64_t p = parent[node];
        if (p == 0) {
            brother[lroot] = node;
            lroot = node;
        } else if (fchild[p] == 0) {
            fchild[p] = lchild[p] = node;
        } else if (count[node] >= count[lchild[p]]) {
            brother[node] = fchild[p];
            fchild[p] = node;
        } else {
            brother[lchild[p]] = node;
            lchild[p] = node;
        }
    }
    postorder(n, fchild, brother, w4, w5);
    apply_postorder(n, parent, w5, w1, perm, invp, count);
}

// Step 7: row structure of every supernode by merging its children's structures, then the
// rows of its first column. Returns 0 or -2.
static int32_t supernode_structure_ll(int64_t n, int64_t nsuper, One xadj, One adjncy, One perm, One invp,
                                      One count, One super_first, One col_super, One lindx_start, One lindx,
                                      One link, One mrglnk, One marker, One next_row)
{
    for (int64_t s = 1; s <= nsuper; ++s) mrglnk[s] = 0;
    for (int64_t r = 1; r <= n; ++r) marker[r] = 0;
    const int64_t tail = n + 1;
    std::vector<int64_t> extra;
    // next_row is the sorted list: next_row[0] (kept in link[nsuper+1]) is the head.
    for (int64_t s = 1; s <= nsuper; ++s) {
        const int64_t f = super_first[s];
        const int64_t width = super_first[s + 1] - f;
        const int64_t expected = count[f];
        int64_t head = tail, size = 0;
        // Inserts row r into the sorted list, searching from `prev` (0 = before the head);
        // callers insert ascending rows, so each search goes on where the last one ended.
        auto insert = [&](int64_t& prev, int64_t r) {
            int64_t at = prev == 0 ? head : next_row[prev];
            while (at < r) {
                prev = at;
                at = next_row[at];
            }
            next_row[r] = at;
            if (prev == 0)
                head = r;
            else
                next_row[prev] = r;
            marker[r] = s;
            prev = r;
            ++size;
        };
        auto merge = [&](int64_t from, int64_t to) {
            int64_t prev = 0;
            for (int64_t q = from; q <= to; ++q)
                if (marker[lindx[q]] != s) insert(prev, lindx[q]);
        };
        for (int64_t c = mrglnk[s]; c != 0 && (c == mrglnk[s] || size < expected); c = link[c]) {
            const int64_t cw = super_first[c + 1] - super_first[c];
            merge(lindx_start[c] + cw, lindx_start[c + 1] - 1);
        }
        if (size < expected) {
            extra.clear();
            const int64_t node = perm[f];
            for (int64_t p = xadj[node]; p < xadj[node + 1]; ++p) {
                const int64_t k = invp[adjncy[p]];
                if (k > f && marker[k] != s) extra.push_back(k);
            }
            std::sort(extra.begin(), extra.end());
            extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
            int64_t prev = 0;
            for (int64_t r : extra) insert(prev, r);
        }
        if (marker[f] != s) {
            next_row[f] = head;
            head = f;
            marker[f] = s;
            ++size;
        }
        if (lindx_start[s] + size != lindx_start[s + 1]) return -2;
        int64_t q = lindx_start[s];
        for (int64_t r = head; r != tail; r = next_row[r]) lindx[q++] = r;
        if (expected > width) {
            const int64_t parent_super = col_super[lindx[lindx_start[s] + width]];
            link[s] = mrglnk[parent_super];
            mrglnk[parent_super] = s;
        }
    }
    return 0;
}

// Steps 8 and 9: size of the update buffer, and the cache blocks of every supernode.
static void block_partition_ll(int64_t n, int64_t nsuper, int64_t cache_kb, One super_first, One col_super,
                               One lindx_start, One lindx, One block_cols, int64_t& temp_size)
{
    auto rows_of = [&](int64_t t) { return lindx_start[t + 1] - lindx_start[t]; };
    temp_size = 0;
    for (int64_t s = nsuper; s >= 1; --s) {
        const int64_t width = super_first[s + 1] - super_first[s];
        int64_t L = rows_of(s) - width;
        if (L < 1 || L * (L + 1) / 2 <= temp_size) continue;
        const int64_t first = lindx_start[s] + width, last = lindx_start[s + 1] - 1;
        int64_t W = 0, t = col_super[lindx[first]], T = rows_of(t);
        for (int64_t q = first; q <= last; ++q) {
            const int64_t owner = col_super[lindx[q]];
            if (owner == t) {
                ++W;
                if (q == last && T > L) temp_size = std::max(temp_size, L * W - (W - 1) * W / 2);
            } else {
                if (T > L) temp_size = std::max(temp_size, L * W - (W - 1) * W / 2);
                L -= W;
                if (L * (L + 1) / 2 <= temp_size) break;
                W = 1;
                t = owner;
                T = rows_of(t);
            }
        }
    }

    const float capacity_f = static_cast<float>(static_cast<double>(std::max<int64_t>(cache_kb, 1024)) * 0.8 * 1024.0 * 0.25);
    const int64_t capacity = static_cast<int64_t>(std::round(capacity_f));
    for (int64_t q = 1; q <= n; ++q) block_cols[q] = 0;
    for (int64_t s = 1; s <= nsuper; ++s) {
        const int64_t f = super_first[s], l = super_first[s + 1] - 1;
        int64_t h = rows_of(s), column = f, entry = f;
        while (column <= l) {
            int64_t taken, used;
            if (l - column + 1 >= 2) {
                taken = 2;
                used = 4 * h - 3;
                h -= 2;
            } else {
                taken = 1;
                used = 3 * h - 1;
                h -= 1;
            }
            while (used < capacity && column + taken <= l) {
                h -= 1;
                used += h;
                ++taken;
            }
            block_cols[entry++] = taken;
            column += taken;
        }
    }
}

int64_t Blkfct_Solver::Symbolic_Factorization(int64_t cache_kb, const int32_t* perm_in, const int32_t* invp_in,
                                              int64_t n, const int32_t* xadj_in, const int32_t* adjncy_in)
{
    symbolic_flag = 0;
    nsuper = nofnz = nofsub = temp_size = 0;
    const int64_t used = n >= 1 ? int64_t(xadj_in[n]) - 1 : 0;
    // The graph copy holds exactly the used neighbour lists; capacity is what the road sized.
    if (adj_size < used) adj_size = used;
    work_size = adj_size + 4;
    xadj = Allocate_Array<int64_t>(static_cast<size_t>(n + 1));
    adjncy = Allocate_Array<int64_t>(static_cast<size_t>(used + 1));
    work = Allocate_Array<int64_t>(static_cast<size_t>(std::max<int64_t>(work_size, 7 * n + 3)));
    col_count = Allocate_Array<int64_t>(static_cast<size_t>(n + 1));
    auto release = [&]() {
        Release_Array(col_count);
        Release_Array(work);
        Release_Array(adjncy);
        Release_Array(xadj);
    };
    if (!xadj || !adjncy || !work || !col_count || !perm || !invp || !lnz_start || !sub_start || !block_cols ||
        !lindx_start || !col_super || !super_first || n < 1) {
        symbolic_flag = -3;
        release();
        return 0;
    }
    for (int64_t i = 0; i < n; ++i) {
        perm[i] = perm_in[i];
        invp[i] = invp_in[i];
    }
    for (int64_t i = 0; i <= n; ++i) xadj[i] = xadj_in[i];
    for (int64_t k = 0; k < used; ++k) adjncy[k] = adjncy_in[k];

    One P{perm}, IP{invp}, X{xadj}, A{adjncy}, C{col_count};
    One parent{work}, w1{work + n}, w2{work + 2 * n}, w3{work + 3 * n}, w4{work + 4 * n}, w5{work + 5 * n};
    if (work_size < 7 * n + 3) {
        symbolic_flag = -1;
        release();
        return 0;
    }
    etree_postorder_ll(n, X, A, P, IP, parent, w1, w2, w3, w4);
    nofnz = column_counts_ll(n, X, A, P, IP, parent, C, w1, w2, w3, w4);
    child_order_ll(n, parent, C, P, IP, w1, w2, w3, w4, w5);

    // Step 6: fundamental supernodes.
    One CS{col_super}, SF{super_first};
    nsuper = 1;
    CS[1] = 1;
    nofsub = C[1];
    for (int64_t k = 2; k <= n; ++k) {
        if (!(parent[k - 1] == k && C[k - 1] == C[k] + 1)) {
            ++nsuper;
            nofsub += C[k];
        }
        CS[k] = nsuper;
    }
    int64_t last_seen = nsuper + 1;
    for (int64_t q = n; q >= 1; --q)
        if (CS[q] != last_seen) {
            last_seen = CS[q];
            SF[last_seen + 1] = q + 1;
        }
    SF[1] = 1;
    SF[nsuper + 1] = n + 1;

    // Step 7.
    lindx = Allocate_Array<int64_t>(static_cast<size_t>(nofsub + 1));
    if (!lindx) {
        symbolic_flag = -3;
        release();
        return 0;
    }
    One LZ{lnz_start}, LS{lindx_start}, LX{lindx};
    LZ[1] = 1;
    for (int64_t j = 1; j <= n; ++j) LZ[j + 1] = LZ[j] + C[j];
    LS[1] = 1;
    for (int64_t s = 1; s <= nsuper; ++s) LS[s + 1] = LS[s] + C[SF[s]];
    if (work_size < 2 * n + nsuper + 1) {
        symbolic_flag = -1;
    } else {
        // link and mrglnk per supernode, marker and the sorted list per row.
        One link{work}, mrglnk{work + (nsuper + 2)}, marker{work + 2 * (nsuper + 2)},
            next_row{work + 2 * (nsuper + 2) + n};
        symbolic_flag = supernode_structure_ll(n, nsuper, X, A, P, IP, C, SF, CS, LS, LX, link, mrglnk, marker,
                                               next_row);
    }
    if (symbolic_flag == 0) {
        block_partition_ll(n, nsuper, cache_kb, SF, CS, LS, LX, One{block_cols}, temp_size);
        One SS{sub_start};
        for (int64_t s = 1; s <= nsuper; ++s)
            for (int64_t q = SF[s], k = 0; q < SF[s + 1]; ++q, ++k) SS[q] = LS[s] + k + 1;
    }
    Trace_Line("Symbolic_Factorization neqns_ll %lld nnza %lld nofnz %lld nofsub %lld\n", static_cast<long long>(n),
               static_cast<long long>(xadj[n]), static_cast<long long>(nofnz), static_cast<long long>(nofsub));
    release();
    return nofnz + 2 * nofsub + 18 * n;
}
