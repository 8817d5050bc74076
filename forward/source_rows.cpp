// The sources of the block solve placed in the row order of the factor: the permuted row
// of each of their nodes, their first non-zero row and the row down to which their back
// substitution must run, and the order in which they are solved.
//
// A used source with a node outside the mesh cannot be solved: its current would go into
// a wrong row. The check reports it and the solve stops.
#include "forward/block_solver.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/sorting.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Gives dipoles and point electrodes one common view, so that the later passes need only one loop
// for both. Block_Source returns pointers into the record itself, so whatever is written through a
// Source_Ref changes the data set, and it clamps the node count to the array length so that loops
// over the nodes stay inside the record. Set_Electrodes_Number_Nodes_Low fills the rows pass by
// pass, each reading what the one before it left: rows of nodes, then first rows, then stop rows,
// then the check. Resort_Electrodes sorts by those first rows and therefore has to run afterwards.
Source_Ref Block_Source(Data_Set& ds, bool dipoles, int64_t k)
{
    if (dipoles) {
        Dipole_Record& d = ds.dipole_list[k];
        constexpr int32_t slots = static_cast<int32_t>(sizeof d.invp_node / sizeof d.invp_node[0]);
        return {d.valid, std::clamp(d.number_nodes, 0, slots), d.nodes, d.weights, d.invp_node, &d.node_ss_low,
                &d.invp_node_low, &d.invp_pot_low};
    }
    Point_Electrode& p = ds.point_elec[k];
    Electrode_Nodes& e = p.elec_int;
    return {p.used_flag, std::clamp(e.elec_number_nodes, 0, 16), e.nodes, e.weights, e.invp_node, &e.node_ss_low,
            &e.invp_node_low, &e.invp_pot_low};
}

namespace {
// The format must take exactly one int32_t; text beyond 199 characters is cut off.
void progress_count(const char* format, int32_t count)
{
    char line[200];
    std::snprintf(line, sizeof line, format, count);
    Update_Progress(line, 0.0f);
}
} // namespace

int32_t Set_Electrodes_Number_Nodes_Low(Data_Set& ds)
{
    const bool dipoles = ds.use_dipoles_fem > 0;
    const int32_t N = dipoles ? ds.num_cp_dipoles : ds.num_point_elecs;
    const int64_t n = ds.Semistructured.number_nodes_ss;
    const int64_t* invp = ds.Semistructured.Blkfct.invp;
    Trace_Line("Set_Electrodes_Number_Nodes_Low nelecs %d neqns %3d use_fem_dipoles %d\n", N, static_cast<int32_t>(n),
               ds.use_dipoles_fem);
    progress_count(dipoles ? "Setting dipole low node numbers %d" : "Setting electrodes low node numbers %d", N);
    auto in_range = [&](int64_t v) { return v >= 1 && v <= n; };
    for (int64_t k = 0; k < N; ++k) {
        Source_Ref s = Block_Source(ds, dipoles, k);
        for (int32_t j = 0; j < s.count; ++j) s.invp_node[j] = 1;
        *s.node_ss_low = *s.invp_node_low = 1;
    }
    // The spare records get first row 1. The stop-row pass reads record N as the successor of the
    // last source, which makes that source's stop row 1.
    for (int64_t k = N; k < N + 4; ++k) {
        Source_Ref s = Block_Source(ds, dipoles, k);
        s.invp_node[0] = 1;
        *s.node_ss_low = *s.invp_node_low = 1;
    }
    Trace_Line("Calculate invp electrodes %d neqns %d\n", N, static_cast<int32_t>(n));
    int32_t errors = 0, last_error = 0;
    for (int64_t k = 0; k < N; ++k) {
        Source_Ref s = Block_Source(ds, dipoles, k);
        for (int32_t j = 0; j < s.count; ++j) {
            if (!dipoles && s.used < 1) {
                // A row near the end keeps an unused electrode from pulling down the minima taken
                // below.
                s.invp_node[j] = static_cast<int32_t>(n - 1);
            } else if (!in_range(s.nodes[j])) {
                s.invp_node[j] = static_cast<int32_t>(n - 1);
                if (!dipoles || s.used > 0) {
                    ++errors;
                    last_error = static_cast<int32_t>(k + 1);
                }
            } else {
                // Nodes and rows both count from 1 while the array starts at 0, so node 7 reads
                // invp[6].
                s.invp_node[j] = static_cast<int32_t>(invp[s.nodes[j] - 1]);
            }
        }
    }
    char text[300];
    if (errors > 0) {
        Trace_Line("Error electrodes %d kerr %d\n", errors, last_error);
        if (dipoles)
            std::snprintf(text, sizeof text, "Error in low node numbers for %d dipoles\n", errors);
        else
            std::snprintf(text, sizeof text, "Error in setting invp low node numbers for %d electrodes", errors);
        Message_Box(nullptr, text, dipoles ? "Dipoles Nodes Error" : "Inverse permutation nodes error",
                    Box_Ok | Box_Icon_Exclamation);
    }
    progress_count(dipoles ? "Setting dipoles %d" : "Setting lowest inverse permutation node number for electrodes %d",
                   N);
#pragma omp parallel for schedule(static) if (N > 4096)
    // Each iteration writes only to its own record, so the threads need no locking.
    for (int64_t k = 0; k < N; ++k) {
        Source_Ref s = Block_Source(ds, dipoles, k);
        // A source without nodes still offers slot 0, so min_element never gets an empty range.
        const int32_t slots = std::max(s.count, 1);
        *s.node_ss_low = *std::min_element(s.nodes, s.nodes + slots);
        *s.invp_node_low = *std::min_element(s.invp_node, s.invp_node + slots);
        *s.invp_pot_low = 1;
    }
    Blkfct_Solver& f = ds.Semistructured.Blkfct;
    if (ds.LS_method.jacob != 1) {
        progress_count(dipoles ? "Setting potential dipoles %d" : "Setting potential electrodes %d", N);
        // Starting at n + 1, outside the valid rows, lets an empty source list fall through to row
        // 1.
        int64_t lowest = n + 1;
        for (int64_t k = 0; k < N; ++k) lowest = std::min<int64_t>(lowest, *Block_Source(ds, dipoles, k).invp_node_low);
        f.invp_pot_low = static_cast<int32_t>(in_range(lowest) ? lowest : 1);
        progress_count(dipoles ? "Setting potential dipole electrodes low %d"
                               : "Setting potential electrodes low node numbers %d",
                       N);
        // Stop row of record b: the smallest first row of record b + 1 and of every used
        // record after it (the record after the last is a spare with first row 1).
        std::vector<int64_t> later_used(static_cast<size_t>(N + 2), n + 1);
        // Running backwards gives every suffix minimum in one pass; an unused record counts as n +
        // 1 and so never lowers it.
        for (int64_t k = N - 1; k >= 0; --k) {
            const Source_Ref s = Block_Source(ds, dipoles, k);
            later_used[k] = std::min<int64_t>(later_used[k + 1], s.used >= 1 ? *s.invp_node_low : n + 1);
        }
        // With n = 100 and used sources whose first rows are 40, 70, 20, 50, the stop rows become
        // 20, 20, 50, 1. The direct successor counts even when it is unused; sources further on
        // count only when used.
        for (int64_t b = 0; b < N; ++b) {
            const int64_t next = *Block_Source(ds, dipoles, b + 1).invp_node_low;
            const int64_t stop = std::min(next, later_used[b + 2 <= N ? b + 2 : N]);
            *Block_Source(ds, dipoles, b).invp_pot_low = static_cast<int32_t>(in_range(stop) ? stop : f.invp_pot_low);
        }
    }
    Update_Progress(dipoles ? "Check dipole electrodes nodes" : "Check electrodes nodes", 0.0f);
    int32_t failed = 0;
    for (int64_t k = 0; k < N && failed == 0; ++k) {
        const Source_Ref s = Block_Source(ds, dipoles, k);
        if (s.used < 1) continue;
        int32_t bad = -1;
        // The nodes are tested as well as the rows, because the row n - 1 put in for a bad node
        // can itself lie in range. The last failing slot is the one reported.
        for (int32_t j = 0; j < s.count; ++j)
            if (!in_range(s.invp_node[j]) || !in_range(s.nodes[j])) bad = j;
        if (bad < 0 && in_range(*s.node_ss_low) && in_range(*s.invp_node_low)) continue;
        failed = 1;
        const int32_t slot = bad < 0 ? 0 : bad;
        std::snprintf(text, sizeof text, "Error in electrode %d node numbers.\ni_node %d k %d node low %d i_node low %d",
                      static_cast<int32_t>(k + 1), s.invp_node[slot], slot, *s.node_ss_low, *s.invp_node_low);
        Message_Box(nullptr, text, "Set_Electrodes_Number_Nodes_Low Error", Box_Ok | Box_Icon_Exclamation);
    }
    progress_count(dipoles ? "Setting dipoles low node numbers end %d" : "Setting electrodes low node numbers end %d",
                   N);
    return std::max(failed, errors > 0 ? 1 : 0);
}

// Reorders array so that entry i becomes the old entry index[i], counted from 1: {30, 10, 20} with
// index {2, 3, 1} gives {10, 20, 30}. The copy back is a second loop because writing in place
// would overwrite entries still to be read; temporary needs room for count entries.
void permuteint_openmp(int32_t* array, int32_t* temporary, const int32_t* index, int32_t count)
{
#pragma omp parallel for schedule(static) if (count > 65536)
    for (int32_t i = 0; i < count; ++i) temporary[i] = array[index[i] - 1];
#pragma omp parallel for schedule(static) if (count > 65536)
    for (int32_t i = 0; i < count; ++i) array[i] = temporary[i];
}

// Reorders list, which holds record numbers counted from 1, by descending first row.
void Resort_Electrodes(Data_Set& ds, int32_t count, int32_t* list)
{
    if (count < 1) return;
    const bool dipoles = ds.use_dipoles_fem > 0;
    Update_Progress("Start resort electrodes", 0.0f);
    std::vector<int32_t> keys(static_cast<size_t>(count)), index(static_cast<size_t>(count)),
        temporary(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Negated keys turn an ascending sort into a descending one: first rows 20, 70, 40 give
        // keys -20, -70, -40 and the index order 2, 3, 1.
        keys[i] = -*Block_Source(ds, dipoles, list[i] - 1).invp_node_low;
        index[i] = i + 1;
    }
    Update_Progress("Sorting electrodes nodes", 0.0f);
    quicksort_int_i(keys.data(), index.data(), 0, count - 1);
    Update_Progress("Permuting electrodes", 0.0f);
    permuteint_openmp(list, temporary.data(), index.data(), count);
    Update_Progress("End resort electrodes", 0.0f);
    Trace_Line("Resort electrodes\n  i  nd  invp_node_low\n");
    // Only the first five and last four entries are traced, which keeps the output short for long
    // lists.
    for (int32_t i = 0; i < count; ++i)
        if (i < 5 || i >= count - 4)
            Trace_Line("%5d %5d %5d\n", i, index[i], *Block_Source(ds, dipoles, list[i] - 1).invp_node_low);
}
