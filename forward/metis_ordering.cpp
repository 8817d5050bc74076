// The fill-reducing ordering of the block solver: nested dissection of the node graph by
// the ordering library, on a 0-based copy of the graph.
#include "forward/block_solver.h"

#include "core/system_helpers.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/metis_adapter.h"

// Turns a 1-based compressed node graph into a 0-based copy, has METIS order it, and hands back
// the permutation and its inverse. The copy step validates sizes and allocates the graph arrays;
// the ordering step owns them afterwards and frees them. The caller's graph is only read.
int32_t ReadGraph_Copy(Metis_Graph& graph, const int32_t* xadj, const int32_t* adjncy, int64_t n, int32_t& numbering)
{
    numbering = 0;
    graph.nvtxs = static_cast<int32_t>(n > 2000000000 ? 0 : n);
    // The 1-based end pointer less one counts the entries, and each edge is stored from both ends:
    // xadj[n] = 9 gives 8 entries, 4 edges.
    const int64_t edges = n >= 1 ? (int64_t(xadj[n]) - 1) / 2 : 0;
    if (n < 3 || edges < 3) {
        beep_asterisk();
        return Ordering_Too_Small;
    }
    if (n > 2000000000) return Ordering_Too_Many_Vertices;
    graph.nedges = static_cast<int32_t>(edges);
    const int64_t entries = 2 * edges;
    graph.xadj = Allocate_Array<int32_t>(static_cast<size_t>(n + 1));
    graph.adjncy = Allocate_Array<int32_t>(static_cast<size_t>(entries + 1));
    // Every failing return leaves the graph without arrays, so the caller can return at once.
    if (!graph.xadj || !graph.adjncy) {
        Release_Array(graph.xadj);
        Release_Array(graph.adjncy);
        return Ordering_No_Memory;
    }
    // Pointers and neighbours both shift by one: row starts 1, 4 become 0, 3.
    for (int64_t i = 0; i <= n; ++i) graph.xadj[i] = xadj[i] - 1;
    for (int64_t k = 0; k < entries; ++k) graph.adjncy[k] = adjncy[k] - 1;
    if (adjncy[entries - 1] < 1) {
        Release_Array(graph.xadj);
        Release_Array(graph.adjncy);
        return Ordering_Bad_Neighbour;
    }
    return 0;
}

int32_t Metis_Ordering(const int32_t* xadj, const int32_t* adjncy, int64_t n, int32_t* perm, int32_t* invp)
{
    Trace_Line("mnd_adj %d ReadGraph_Copy\n", static_cast<int32_t>(n));
    Metis_Graph graph;
    int32_t numbering = 0;
    const int32_t code = ReadGraph_Copy(graph, xadj, adjncy, n, numbering);
    if (code != 0) return code;
    // A zero first option selects the METIS 4 defaults.
    int32_t options[10] = {0};
    int32_t* new_to_old = Allocate_Array<int32_t>(static_cast<size_t>(n));
    int32_t* old_to_new = Allocate_Array<int32_t>(static_cast<size_t>(n));
    int32_t result = Ordering_No_Memory;
    if (new_to_old && old_to_new) {
        Trace_Line("METIS_NodeND\n");
        const int32_t status = METIS_NodeND_v4(graph.nvtxs, graph.xadj, graph.adjncy, numbering, options, new_to_old,
                                               old_to_new);
        result = status == Metis_Status_Ok ? 0 : Ordering_Library_Failed;
        // The outputs are written only on success, and stay 0-based although the input graph is
        // 1-based.
        if (result == 0) {
            Trace_Line("Copy perm\n");
            for (int64_t i = 0; i < n; ++i) {
                perm[i] = new_to_old[i];
                invp[i] = old_to_new[i];
            }
        }
    }
    Trace_Line("Free graph\n");
    // Also reached when an ordering array could not be allocated.
    Release_Array(graph.xadj);
    Release_Array(graph.adjncy);
    Release_Array(new_to_old);
    Release_Array(old_to_new);
    return result;
}
