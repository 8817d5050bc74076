// Electrodes on the nodes of the rectangular mesh.
//
// Every point electrode is tied to the mesh nodes around it with interpolation weights that
// sum to 1 and reproduce its position: one node when it sits on a node, two along a mesh
// line, four around a surface cell, up to eight around a buried position. With the nudge
// option the nearest surface node is moved onto the electrode instead (its neighbours follow
// part of the way) and the electrode is tied to that node alone.
//
// Positions are in mesh coordinates: measured from mesh line 1, with the first grid line on
// mesh line ixfirst (jyfirst in y); the surface node positions are the ones in surface_x and
// surface_y, which the nudge may have moved. Results go into the electrode's node indices,
// node distance and elec_int. Nothing here can fail.
//
// A nudged node is pinned: later nudges leave it where it is, so every electrode tied to one
// node stays exactly on it whatever the order of the electrodes.
#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/model_grid.h"
#include "core/parallel_loops.h"
#include "core/trace_file.h"
#include "mesh/electrode_weights.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// 1-based mesh line nearest to `value` among lines[0 .. count - 1]; the first wins ties.
int32_t Nearest_Line(const float* lines, int32_t count, double value)
{
    return nearest_line_index(lines, count, value) + 1;
}

// The neighbour line on the electrode's side; the other side at the mesh edge.
int32_t Side_Line(int32_t i, double offset, int32_t count)
{
    int32_t s = offset < 0 ? i - 1 : i + 1;
    if (s < 1) s = i + 1;
    if (s > count) s = i - 1;
    return s;
}

// Mesh position of an electrode: the grid origin sits on mesh line `first`.
double Mesh_Position(const float* lines, int32_t first, double grid_origin, double position)
{
    return lines[first - 1] + (position - grid_origin);
}

// Ties the electrode record to the box corners `c` names; node(corner) numbers a corner.
template <class Corner_Node>
void Tie_Box_Corners(Electrode_Nodes& t, const Corner_Weights& c, Corner_Node node)
{
    t.elec_number_nodes = c.count;
    for (int32_t q = 0; q < c.count; ++q) {
        t.nodes[q] = node(c.corner[q]);
        t.weights[q] = c.weight[q];
    }
    t.smallest_node = *std::min_element(t.nodes, t.nodes + c.count);
}

} // namespace

void Model_Grid::get_node_ijk(int64_t node, int32_t& i, int32_t& j, int32_t& k) const
{
    node_ijk_from_index(lx, ly, lz, node, i, j, k);
}

void Data_Set::Check_Two_Electrodes_Nudge_Same_Node_Nearest_Surface(const float* xmesh, const float* ymesh)
{
    Model_Grid& g = Model_grid;
    Trace_Line("Check_Two_Electrodes_Nudge_Same_Node_Nearest_Surface nudge_point_elec %d  num_point_elecs %d\n",
               g.nudge_point_elec, num_point_elecs);
    if (g.nudge_point_elec != 1) return;
    const int32_t n = num_point_elecs;
    Trace_Line("dcheck check subsurface elecs\n");
    int32_t dcheck = 0;
    for (int32_t e = 0; e < n; ++e) dcheck += point_elec[e].dloc > 0;
    Trace_Line("dcheck %d\n", dcheck);
    if (dcheck > 0) {
        g.nudge_point_elec = 0;
        Trace_Line("Check_Two_Electrodes_Nudge_Same_Node_Nearest_Surface end  dcheck %d  nudge_point_elec %d\n",
                   dcheck, g.nudge_point_elec);
        return;
    }

    std::vector<int32_t> ibor(n), jbor(n);
    std::vector<double> dist(n);
    if (g.lx >= 32 && g.ly >= 32)
        Trace_Line("check nearest mesh lines x[] %.2f %.2f %.2f %.2f   x[] %.2f %.2f %.2f %.2f\n   i  ibor  jbor\n",
                   xmesh[0], xmesh[1], xmesh[30], xmesh[31], ymesh[0], ymesh[1], ymesh[30], ymesh[31]);
#pragma omp parallel for schedule(static) if (n > Parallel_Loop_Minimum)
    for (int32_t e = 0; e < n; ++e) {
        const double x = Mesh_Position(xmesh, g.ixfirst, g.xgrid[0], point_elec[e].xloc);
        const double y = Mesh_Position(ymesh, g.jyfirst, g.ygrid[0], point_elec[e].yloc);
        ibor[e] = Nearest_Line(xmesh, g.lx, x);
        jbor[e] = Nearest_Line(ymesh, g.ly, y);
        const double dx = x - xmesh[ibor[e] - 1], dy = y - ymesh[jbor[e] - 1];
        dist[e] = dx * dx + dy * dy;
    }

    Trace_Line("initialise ij[]\n");
    for (int32_t e = 0; e < n; ++e) point_elec[e].flag = 0;
    Trace_Line("set ij[]\n");
    int32_t same_node = 0;
    double distmax = 0;
    for (int32_t a = 0; a < n; ++a) {
        distmax = std::max(distmax, dist[a]);
        for (int32_t b = a + 1; b < n; ++b) {
            const bool close = std::abs(ibor[a] - ibor[b]) <= 2 && std::abs(jbor[a] - jbor[b]) <= 2;
            // Two electrodes with one nearest node cannot both sit on it, however near they are.
            const bool shared = ibor[a] == ibor[b] && jbor[a] == jbor[b];
            if ((close && dist[a] > 0.009 && dist[b] > 0.009) || shared) {
                point_elec[a].flag = 1;
                point_elec[b].flag = 1;
            }
        }
    }
    Trace_Line("set same_node\n");
    for (int32_t e = 0; e < n; ++e)
        if (point_elec[e].flag) {
            if (same_node < 10) Trace_Line("Electrode number near_flag_point %d\n", e + 1);
            ++same_node;
        }
    Trace_Line("same_node %d distmax %.4f\n", same_node, distmax);
    if (same_node > 0) {
        std::snprintf(message_text, sizeof message_text,
                      "Number of electrodes with same nearest node is %d.Option to nudge nearest node cannot be used\n",
                      same_node);
        Message_Box(nullptr, message_text, "Message", Box_Ok | Box_Icon_Exclamation);
        g.nudge_point_elec = 0;
    }
    Trace_Line("Check_Two_Electrodes_Nudge_Same_Node_Nearest_Surface end  dcheck %d  nudge_point_elec %d\n", dcheck,
               g.nudge_point_elec);
}

namespace {

// Ties electrode n to its mesh nodes. The nearest lines come from the mesh lines; the weights
// from the surface node positions, which are measured from (surface_x0, surface_y0) of the
// mesh-line frame. `nudge` lets the electrode move its nearest surface node.
void Tie_Point_Electrode(Data_Set& ds, int32_t n, const float* xmesh, const float* ymesh, const float* zmesh,
                         double surface_x0, double surface_y0, bool nudge)
{
    Model_Grid& g = ds.Model_grid;
    Point_Electrode& e = ds.point_elec[n];
    const bool traced = n < 2;
    if (traced)
        Trace_Line("Calculate_One_Point_Electrode_Nodes_Numbers %d %d xifirst %d jyfirst %d\n", n, ds.num_point_elecs,
                   g.ixfirst, g.jyfirst);
    const double x = Mesh_Position(xmesh, g.ixfirst, g.xgrid[0], e.xloc);
    const double y = Mesh_Position(ymesh, g.jyfirst, g.ygrid[0], e.yloc);
    const int32_t i = Nearest_Line(xmesh, g.lx, x);
    if (traced) Trace_Line("nearest ibor %d\n", i);
    const int32_t j = Nearest_Line(ymesh, g.ly, y);
    if (traced) Trace_Line("nearest jbor %d\n", j);
    const double d = std::hypot(x - xmesh[i - 1], y - ymesh[j - 1]);
    if (n == 0) Trace_Line("x-y distance %.2f\n", d);
    const double xs = x - surface_x0, ys = y - surface_y0;

    int32_t k = 0;
    if (e.dloc > 0) {
        k = Nearest_Line(zmesh, g.lz, e.dloc) + g.nwater;
        e.elec_int.first_node = static_cast<int32_t>(node_index_ijk(i, j, k, g.lx, g.ly) + 1);
        ds.Set_Electrode_Nodes_Weights_3D(n, i, j, k, xs, ys, e.dloc);
    } else {
        // Every used electrode takes part in the nudge, whatever number of data points use it.
        if (nudge && e.used_flag >= 1) g.Shift_Nearest_Surface_Node(n, d, i, j, x, y);
        k = g.nwater + 1;
        e.elec_int.first_node = static_cast<int32_t>(node_index_ijk(i, j, k, g.lx, g.ly) + 1);
        if (g.nudge_point_elec == 1) {
            Electrode_Nodes& t = e.elec_int;
            std::fill(std::begin(t.weights), std::end(t.weights), 0.0f);
            t.elec_number_nodes = 1;
            t.nodes[0] = t.first_node;
            t.smallest_node = t.first_node;
            t.weights[0] = 1.0f;
            e.node_distance = d;
        } else {
            if (traced) Trace_Line("Finding nodes and weights surface node\n");
            ds.Set_Electrode_Nodes_Weights_Surface(n, i, j, k, xs, ys);
        }
        if (traced) {
            Trace_Line("Number of nodes %d\n  Node   Weight\n", e.elec_int.elec_number_nodes);
            for (int32_t q = 0; q < e.elec_int.elec_number_nodes; ++q)
                Trace_Line("%8d %6.3f\n", e.elec_int.nodes[q], e.elec_int.weights[q]);
        }
    }
    if (traced) Trace_Line("Set i_grid\n");
    e.node_i = i;
    e.node_j = j;
    e.node_k = k;
    if (traced) Trace_Line("End Calculate_One_Point_Electrode_Nodes_Numbers\n");
}

} // namespace

void Data_Set::Calculate_One_Point_Electrode_Nodes_Numbers(int32_t n, const float* xmesh, const float* ymesh,
                                                           const float* zmesh)
{
    Tie_Point_Electrode(*this, n, xmesh, ymesh, zmesh, 0.0, 0.0, true);
}

// Once the mesh is built its surface positions are measured from the first grid line (mesh
// line ixfirst, jyfirst), and the surface nodes are the mesh's own: a moved electrode must not
// move them.
int32_t Data_Set::Calculate_One_Point_Electrode_Nodes_Numbers_Shift(int32_t n, const float* xmesh,
                                                                    const float* ymesh, const float* zmesh)
{
    const Model_Grid& g = Model_grid;
    Tie_Point_Electrode(*this, n, xmesh, ymesh, zmesh, xmesh[g.ixfirst - 1], ymesh[g.jyfirst - 1], false);
    return set_elec_positions_node_semistructured_shift(n);
}

void Model_Grid::Shift_Nearest_Surface_Node(int32_t n, double distance, int32_t i, int32_t j, double x, double y)
{
    if (nudge_point_elec != 1) return;
    const int64_t centre = int64_t(j - 1) * lx + (i - 1);
    // A node another electrode sits on stays there (the nudge check refuses shared nodes).
    if (surface_node_pinned[centre]) return;
    const double dx = x - surface_x[centre], dy = y - surface_y[centre];
    if (distance > 0.01) {
        Trace_Line("Shift_Nearest_Surface_Node point_elec_number %d diffx %.3f diffy %.3f ftemp %.2f\nNode %7lld xnode "
                   "%8.4f ynode %8.4f center original mesh lines %3d %3d\n",
                   n, dx, dy, distance, static_cast<long long>(centre + 1), surface_x[centre], surface_y[centre], i,
                   j);
        const struct {
            int32_t di, dj;
            double share;
        } moves[8] = {{0, -1, 0.725}, {-1, 0, 0.725}, {0, 1, 0.725}, {1, 0, 0.725},
                      {-1, -1, 0.725 * 0.725}, {-1, 1, 0.725 * 0.725}, {1, 1, 0.725 * 0.725}, {1, -1, 0.725 * 0.725}};
        for (const auto& m : moves) {
            const int32_t a = i + m.di, b = j + m.dj;
            if (a < 1 || a > lx || b < 1 || b > ly) continue;
            const int64_t s = int64_t(b - 1) * lx + (a - 1);
            if (surface_node_pinned[s]) continue;
            Trace_Line("Node %7lld xnode %8.4f ynode %8.4f original mesh lines %3d %3d\n", static_cast<long long>(s + 1),
                       surface_x[s], surface_y[s], a, b);
            surface_x[s] = static_cast<float>(surface_x[s] + m.share * dx);
            surface_y[s] = static_cast<float>(surface_y[s] + m.share * dy);
            Trace_Line("Node %7lld xnode %8.4f ynode %8.4f shifted\n", static_cast<long long>(s + 1), surface_x[s],
                       surface_y[s]);
        }
    }
    // The node is put exactly on the electrode even when it was already near: an earlier
    // nudge may have moved it as a neighbour.
    surface_x[centre] = static_cast<float>(x);
    surface_y[centre] = static_cast<float>(y);
    surface_node_pinned[centre] = 1;
    Trace_Line("Node %7lld xnode %8.4f ynode %8.4f center shift\n", static_cast<long long>(centre + 1),
               surface_x[centre], surface_y[centre]);
}

void Data_Set::Set_Electrode_Nodes_Weights_Surface(int32_t n, int32_t i, int32_t j, int32_t k, double x, double y)
{
    Model_Grid& g = Model_grid;
    Point_Electrode& e = point_elec[n];
    Electrode_Nodes& t = e.elec_int;
    auto node = [&](int32_t a, int32_t b) { return static_cast<int32_t>(node_index_ijk(a, b, k, g.lx, g.ly) + 1); };
    auto sx = [&](int32_t a, int32_t b) { return double(g.surface_x[int64_t(b - 1) * g.lx + (a - 1)]); };
    auto sy = [&](int32_t a, int32_t b) { return double(g.surface_y[int64_t(b - 1) * g.lx + (a - 1)]); };

    e.node_i = i;
    e.node_j = j;
    e.node_k = k;
    t.nodes[0] = node(i, j);
    t.smallest_node = t.nodes[0];
    std::fill(std::begin(t.weights), std::begin(t.weights) + 8, 0.0f);
    const double x0 = sx(i, j), y0 = sy(i, j);
    const double u = x - x0, v = y - y0, s = u * u + v * v;
    if (n == 0)
        Trace_Line("i1 %d snode1 %d i,j,k-bor %d,%d,%d  x,y-bor %8.4f,%8.4f  x,y-node %8.4f,%8.4f x,y-distx "
                   "%8.4f,%8.4f dist1 %8.4f\n",
                   n, t.nodes[0], i, j, k, x, y, x0, y0, u, v, s);
    const int32_t i2 = Side_Line(i, u, g.lx), j2 = Side_Line(j, v, g.ly);
    const Corner_Weights c = Surface_Corner_Weights(u, v, sx(i2, j2) - x0, sy(i2, j2) - y0,
                                                    std::hypot(x - sx(i2, j), y - sy(i2, j)),
                                                    std::hypot(x - sx(i, j2), y - sy(i, j2)));
    if (c.count == 4) Trace_Line("4 nodes\n");
    if (c.count == 2) Trace_Line(c.corner[1] == 1 ? "2 nodes x\n" : "2 nodes y\n");
    Tie_Box_Corners(t, c, [&](int32_t corner) { return node(corner & 1 ? i2 : i, corner & 2 ? j2 : j); });
    e.node_distance = c.count == 1 ? s : std::sqrt(s);
}

void Data_Set::Set_Electrode_Nodes_Weights_3D(int32_t n, int32_t i, int32_t j, int32_t k, double x, double y,
                                              double z)
{
    Model_Grid& g = Model_grid;
    Point_Electrode& e = point_elec[n];
    Electrode_Nodes& t = e.elec_int;
    auto node = [&](int32_t a, int32_t b, int32_t c) {
        return static_cast<int32_t>(node_index_ijk(a, b, c, g.lx, g.ly) + 1);
    };
    auto sx = [&](int32_t a, int32_t b) { return double(g.surface_x[int64_t(b - 1) * g.lx + (a - 1)]); };
    auto sy = [&](int32_t a, int32_t b) { return double(g.surface_y[int64_t(b - 1) * g.lx + (a - 1)]); };
    // Level k counts the water levels; zmesh counts the ground levels from the surface.
    auto level_z = [&](int32_t level) { return double(g.zmesh[level - g.nwater - 1]); };

    e.node_i = i;
    e.node_j = j;
    e.node_k = k;
    t.nodes[0] = node(i, j, k);
    t.smallest_node = t.nodes[0];
    std::fill(std::begin(t.weights), std::end(t.weights), 0.0f);
    const double x0 = sx(i, j), y0 = sy(i, j), z0 = level_z(k);
    const double u = x - x0, v = y - y0, w = z - z0, s = u * u + v * v + w * w;
    const int32_t i2 = Side_Line(i, u, g.lx), j2 = Side_Line(j, v, g.ly);
    const int32_t k2 = Side_Line(k - g.nwater, w, g.lz) + g.nwater;
    const Corner_Weights c = Buried_Corner_Weights(u, v, w, sx(i2, j2) - x0, sy(i2, j2) - y0,
                                                   std::fabs(z - level_z(k2)));
    Tie_Box_Corners(t, c, [&](int32_t corner) {
        return node(corner & 1 ? i2 : i, corner & 2 ? j2 : j, corner & 4 ? k2 : k);
    });
    e.node_distance = c.count == 1 ? s : std::sqrt(s);
}
