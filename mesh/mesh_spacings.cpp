// Spacings and node lines of the rectangular mesh under every finite-element mesh.
//
// Each grid interval in x and y is cut into nenodes (4) equal mesh spacings, each layer into
// one to four mesh intervals, and buffer zones of growing spacings surround the grid at the
// sides and below it. delx[s] is the distance between mesh lines s + 1 and s + 2 (1-based
// lines) and xmesh[s] the position of line s + 1 measured from line 1; y and z likewise.
// Tank models put node lines on the tank walls and bottom and mark the cells outside.
//
// Set_Mesh_Point_Electrodes refuses (result 1, after a "Model Data Error" box) a level with
// more nodes than max_nodes_layer or more node lines than the mesh arrays hold; nothing else
// here can fail.
#include "core/model_grid.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The buffer spacing k (1-based, outwards) after the spacing `e` before it: the first `held`
// keep the edge spacing, the rest grow by `factor` up to `maxspac`.
float Grown_Spacing(float e, int32_t k, int32_t held, float factor, float maxspac)
{
    return k > held ? std::min(maxspac, e * factor) : e;
}

// How far a side buffer of `first` - 1 spacings reaches beyond the grid from the edge spacing
// `edge`, laid as Buffer_Spacings lays them outside a tank.
double Buffer_Reach(float edge, int32_t first, int32_t held, float factor, float maxspac)
{
    double reach = 0;
    float e = edge;
    for (int32_t k = 1; k <= first - 1; ++k) {
        e = Grown_Spacing(e, k, held, factor, maxspac);
        reach += e;
    }
    return reach;
}

// Low-side and high-side buffer spacings of one direction. `first` is the 1-based mesh line
// of the first grid line, `count` the number of node lines; the `held` spacings next to the
// grid keep the edge spacing before the buffer grows.
void Buffer_Spacings(float* del, int32_t first, int32_t count, bool tank, int32_t held, float factor, float maxspac,
                     const char* low_trace, const char* high_trace)
{
    float e = del[first - 1];
    Trace_Line(low_trace, e, first);
    for (int32_t k = 1; k <= first - 1; ++k) {
        if (tank) {
            // The three spacings next to a tank wall stay equal to the edge spacing.
            del[first - 1 - k] = e;
            if (k > 2) e = e * factor;
            e = std::min(maxspac, e);
        } else {
            e = Grown_Spacing(e, k, held, factor, maxspac);
            del[first - 1 - k] = e;
        }
    }
    const int32_t last_inside = count - first - 1;
    e = del[last_inside];
    Trace_Line(high_trace, e);
    for (int32_t k = 1; k <= first - 1; ++k) {
        if (tank) {
            del[last_inside + k] = e;
            if (k > 2) e = e * factor;
            e = std::min(maxspac, e);
        } else {
            e = Grown_Spacing(e, k, held, factor, maxspac);
            del[last_inside + k] = e;
        }
    }
}

// Index of the position nearest to `value` among positions[0 .. count - 1]; the first wins ties.
int32_t Nearest_Position(const double* positions, int32_t count, double value)
{
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i)
        if (std::fabs(positions[i] - value) < std::fabs(positions[best] - value)) best = i;
    return best;
}

// Moves the lines nearest to the two walls onto them when either is off by more than 0.001,
// and recomputes the spacings from the positions.
void Lines_On_Walls(float* del, int32_t count, int32_t first, double low_wall, double high_wall)
{
    if (count < 2) return;
    double* p = new double[count];
    p[0] = 0;
    for (int32_t s = 0; s + 1 < count; ++s) p[s + 1] = p[s] + del[s];
    const double g = p[first - 1] + low_wall, o = p[first - 1] + high_wall;
    const int32_t a = Nearest_Position(p, count, g), b = Nearest_Position(p, count, o);
    if (std::fabs(p[a] - g) > 0.001 || std::fabs(p[b] - o) > 0.001) {
        p[a] = g;
        p[b] = o;
        for (int32_t s = 0; s + 1 < count; ++s) del[s] = static_cast<float>(p[s + 1] - p[s]);
    }
    delete[] p;
}

} // namespace

double Model_Grid::Narrowest_Interval(const double* lines, int32_t count)
{
    double narrowest = 0;
    for (int32_t i = 0; lines && i + 1 < count; ++i) {
        const double w = lines[i + 1] - lines[i];
        if (w > 0 && (narrowest == 0 || w < narrowest)) narrowest = w;
    }
    return narrowest;
}

// The horizontal node spacing of the model cells: the narrowest grid interval, in x or y,
// over the mesh intervals of a cell side; 0 without a grid.
float Model_Grid::Model_Cell_Node_Spacing() const
{
    const double x = Narrowest_Interval(xgrid, ngridx), y = Narrowest_Interval(ygrid, ngridy);
    const double narrowest = x > 0 && y > 0 ? std::min(x, y) : std::max(x, y);
    return nenodes > 0 ? static_cast<float>(narrowest / nenodes) : 0.0f;
}

// A direction of two grid lines has no inner line: every electrode stands on or beside the
// edge of the grid, where the buffer spacings start to grow, so the current leaving it sideways
// meets coarse cells at once. The mesh there keeps the grid's spacing for two more grid
// intervals on each side, the same neighbourhood an electrode line has in the middle of five
// grid lines, and the growing buffer follows with its usual count beyond them. A grid of
// three or more lines keeps its mesh.
int32_t Model_Grid::Narrow_Grid_Buffer_Nodes(int32_t lines) const
{
    return tank.model == 0 && lines == 2 ? 2 * nenodes : 0;
}

int32_t Model_Grid::Narrow_Grid_Held_Spacings(int32_t lines, int32_t first, int32_t normal) const
{
    // Only the nodes the buffer has beyond its normal count are held, so the growing part
    // never shrinks below the count the user set.
    return std::clamp(first - normal, 0, Narrow_Grid_Buffer_Nodes(lines));
}

// The side buffers have one node count in x and y, and each grows from its own edge spacing.
// The program's unit of length is the x spacing (the layers and the depth scale with it); where
// the y grid lines lie much closer together than the x lines (a line of electrodes 1 m apart on
// y lines 0.5 m apart), the y buffer would end within a few metres of electrodes whose current
// spreads as far as the arrays are long, and the long arrays read several per cent off. The y
// buffer then takes as many more growing spacings as reach as far as the x buffer does; grids
// whose y lines are as far apart as the x lines, or farther, keep their mesh.
int32_t Model_Grid::Side_Buffer_First(int32_t direction) const
{
    const int32_t x_held = Narrow_Grid_Buffer_Nodes(ngridx), y_held = Narrow_Grid_Buffer_Nodes(ngridy);
    const int32_t x_first = ixfirst_normal + x_held, y_first = jyfirst_normal + y_held;
    if (direction == 0) return x_first;
    // Each buffer grows from the narrower of its two edge spacings.
    auto edge = [&](const double* grid, int32_t lines) {
        if (!grid || lines < 2 || nenodes < 1) return 0.0f;
        return static_cast<float>(std::min(grid[1] - grid[0], grid[lines - 1] - grid[lines - 2]) / nenodes);
    };
    const float x_edge = edge(xgrid, ngridx), y_edge = edge(ygrid, ngridy);
    if (tank.model != 0 || !(x_edge > 0) || !(y_edge > 0) || y_edge >= x_edge) return y_first;
    // The cap on a buffer spacing, as Set_Mesh_Spacings_Rectangular_Grid sets it.
    const float cap = std::min(Model_Cell_Node_Spacing() * 1200.0f, 2.0f * maxspac_base);
    const double wanted = Buffer_Reach(x_edge, x_first, x_held, buffer_factor_normal, cap);
    int32_t n = y_first;
    for (int32_t more = 0; more < 64 && Buffer_Reach(y_edge, n, y_held, buffer_factor_normal, cap) < wanted; ++more) ++n;
    return n;
}

int32_t Model_Grid::Set_Mesh_Point_Electrodes(float spacing_ratio_yx, int32_t use_dense_rect_mesh)
{
    Update_Progress("Set mesh for point electrodes", 0.0f);
    Trace_Line("Set_Mesh_Point_Electrodes spacing_ratio_yx %.3f use_dense_rect_mesh %d\n", spacing_ratio_yx,
               use_dense_rect_mesh);
    if (tank.model == 0) {
        ixfirst = Side_Buffer_First(0);
        jyfirst = Side_Buffer_First(1);
        nbot_buf = nbot_buf_base;
        buffer_factor = buffer_factor_normal;
        maxspac = maxspac_base;
    } else {
        ixfirst = jyfirst = xyfirst_tank;
        buffer_factor = buffer_factor_tank;
    }
    Set_Mesh_Node_Counts();

    char text[400];
    const int64_t level = int64_t(lx) * ly;
    if (level > max_nodes_layer) {
        Message_Beep(Beep_Default);
        std::snprintf(text, sizeof text,
                      "Mesh grid size is too large!\nNumber of nodes in x direction is %d.\nNumber of nodes in x "
                      "direction is %d.\nTotal number of nodes in one mesh layer is %lld\nThis is more than the "
                      "maximum allowed of %lld.",
                      lx, ly, static_cast<long long>(level), static_cast<long long>(max_nodes_layer));
        Message_Box(nullptr, text, "Model Data Error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    // The wider side buffers of a tank can make more node lines than the line arrays hold.
    const int32_t line_room = mesh_xy_capacity - 1;
    if (lx > line_room || ly > line_room || !surface_z) {
        Message_Beep(Beep_Default);
        std::snprintf(text, sizeof text,
                      "Mesh grid size is too large!\nNumber of nodes in x direction is %d.\nNumber of nodes in y "
                      "direction is %d.\nThe mesh arrays hold at most %d nodes in each direction.",
                      lx, ly, std::max(line_room, 0));
        Message_Box(nullptr, text, "Model Data Error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }

    if (Topography.type != 0)
        Set_Surface_Mesh_Topography();
    else
        std::fill(surface_z, surface_z + level, 0.0f);
    return 0;
}

void Model_Grid::Set_Mesh_Spacings_Rectangular_Grid(int32_t use_dense_rect_mesh, int32_t type_ss_mesh,
                                                    int32_t mesh_option)
{
    Trace_Line("Model_Grid::Set_Mesh_Spacings_Rectangular_Grid() tank.model %d use_dense_rect_mesh %d spac_buffer "
               "%8.5f\n",
               tank.model, use_dense_rect_mesh, 1.0);
    Trace_Line("type_ss_mesh %d mesh option %d\n", type_ss_mesh, mesh_option);

    float smallest = 0;
    bool any = false;
    for (const auto& [grid, n] : {std::pair<const double*, int32_t>{xgrid, ngridx}, {ygrid, ngridy}})
        for (int32_t i = 0; i + 1 < n; ++i) {
            const float w = static_cast<float>(grid[i + 1] - grid[i]);
            if (!any || w < smallest) smallest = w;
            any = true;
        }
    if (any) minspac = smallest;
    maxspac = std::min(minspac * 1200.0f / nenodes, 2.0f * maxspac_base);

    const bool in_tank = tank.model == 1;
    for (int32_t i = 0; i + 1 < ngridx; ++i) {
        const float w = static_cast<float>(xgrid[i + 1] - xgrid[i]);
        for (int32_t m = 0; m < nenodes; ++m) delx[i * nenodes + ixfirst - 1 + m] = w * 0.25f;
    }
    Buffer_Spacings(delx, ixfirst, lx, in_tank, Narrow_Grid_Held_Spacings(ngridx, ixfirst, ixfirst_normal),
                    buffer_factor, maxspac, "spac xL %7.2f ixfirst %d\n   i   delx[]\n", "spac xR %7.2f\n");
    Trace_Line("set dely %d\n", ly);
    for (int32_t j = 0; j + 1 < ngridy; ++j) {
        const float w = static_cast<float>(ygrid[j + 1] - ygrid[j]);
        for (int32_t m = 0; m < nenodes; ++m) dely[j * nenodes + jyfirst - 1 + m] = w * 0.25f;
    }
    Buffer_Spacings(dely, jyfirst, ly, in_tank, Narrow_Grid_Held_Spacings(ngridy, jyfirst, jyfirst_normal),
                    buffer_factor, maxspac, "spac YL %7.2f jyfirst %d\n   i   dely[]\n", "spac xR %7.2f\n");
}

void Model_Mesh::Set_delz()
{
    Trace_Line("Model_Mesh::Set_delz lz1 %d\n  i    delz[]  z\n", lz1);
    const int32_t room = std::min(lz1, mesh_z_capacity - 1);
    int32_t s = 0;
    auto put = [&](float value) {
        if (s < room) delz[s] = value;
        ++s;
    };
    if (!borehole_levels.empty()) {
        // The levels of the buried electrodes, then the buffer as below the layers.
        for (size_t k = 0; k + 1 < borehole_levels.size(); ++k) put(borehole_levels[k + 1] - borehole_levels[k]);
        float step = static_cast<float>(Borehole_Buffer_Step());
        for (; s < room && s > 0; ++s) delz[s] = step = std::min(maxspac, step * buffer_factor);
    } else if (uniform_z != 1) {
        const int32_t setting = std::clamp(meshz, 0, 3);
        const float d1 = zdepth[1];
        if (setting <= 1) {
            put(d1 * 0.3f / 0.7f);
            put(d1 * 0.4f / 0.7f);
        } else if (setting == 2) {
            for (int m = 0; m < 3; ++m) put(d1 / 3.0f);
        } else {
            for (int m = 0; m < 4; ++m) put(d1 * 0.25f);
        }
        for (int32_t l = 1; l < nlayers; ++l) {
            const float d = zdepth[l + 1] - zdepth[l];
            if (setting == 0) {
                put(d);
            } else if (setting == 1) {
                put(d * 0.5f);
                put(d * 0.5f);
            } else if (setting == 2) {
                put(d / 3.0f);
                put(d / 3.0f);
                put(d - 2.0f * (d / 3.0f));
            } else {
                for (int m = 0; m < 3; ++m) put(d * 0.25f);
                put(d - 3.0f * (d * 0.25f));
            }
        }
        for (; s < room && s > 0; ++s) delz[s] = std::min(maxspac, delz[s - 1] * buffer_factor);
    } else {
        const float d1 = zdepth[1];
        for (int32_t m = 0; m < uniform_z_first; ++m) put(d1 / uniform_z_first);
        for (int32_t l = 1; l < nlayers; ++l) {
            const float d = zdepth[l + 1] - zdepth[l];
            for (int32_t m = 0; m < uniform_z_layer; ++m) put(d / uniform_z_layer);
        }
        for (int32_t below = 0; s < room && s > 0; ++s, ++below)
            delz[s] = std::min(maxspac, delz[s - 1] * (below < 2 ? 1.25f : 1.45f));
    }
    float z = 0;
    for (int32_t i = 0; i < room; ++i) {
        Trace_Line("%3d %8.4f %8.4f\n", i, delz[i], z);
        z += delz[i];
    }
}

void Model_Grid::Set_Node_Coordinates_Rect()
{
    if (tank.model != 1 || tank.place_walls != 1) return;
    // The walls are measured from the first grid line, which sits on mesh line ixfirst.
    Lines_On_Walls(delx, lx, ixfirst, tank.x_low - xgrid[0], tank.x_high - xgrid[0]);
    Lines_On_Walls(dely, ly, jyfirst, tank.y_low - ygrid[0], tank.y_high - ygrid[0]);

    if (lz < 2) return;
    double* p = new double[lz];
    p[0] = 0;
    for (int32_t s = 0; s + 1 < lz; ++s) p[s + 1] = p[s] + delz[s];
    const int32_t b = Nearest_Position(p, lz, tank.z_bottom);
    if (std::fabs(p[b] - tank.z_bottom) > 0.001) {
        p[b] = tank.z_bottom;
        for (int32_t s = 0; s + 1 < lz; ++s) delz[s] = static_cast<float>(p[s + 1] - p[s]);
    }
    delete[] p;
}

void Model_Grid::Set_Mesh_XYZ()
{
    Trace_Line("Model_Grid::Set_Mesh_XYZ() ixfirst %d jyfirst %d nbot_buf %d lx %d ly %d lz %d  nodes %d\n", ixfirst,
               jyfirst, nbot_buf, lx, ly, lz, lx * ly * lz);
    const struct {
        const float* del;
        float* mesh;
        int32_t intervals;
        const char* head;
    } axes[3] = {{delx, xmesh, lx1, "  i    delx[]  xmesh[]\n"},
                 {dely, ymesh, ly1, "  i    dely[]  ymesh[]\n"},
                 {delz, zmesh, lz1, "  i    delz[]  zmesh[]\n"}};
    for (const auto& a : axes) {
        Trace_Line("%s", a.head);
        a.mesh[0] = 0;
        for (int32_t s = 0; s < a.intervals; ++s) {
            a.mesh[s + 1] = a.mesh[s] + a.del[s];
            Trace_Line("%3d %8.4f %8.4f\n", s, a.del[s], a.mesh[s + 1]);
        }
    }
}

void Model_Grid::Set_Tank_Wall_Offsets()
{
    if (tank.model != 1 || tank.place_walls != 1) return;
    const int32_t last_x = ixfirst + nenodes * (ngridx - 1), last_y = jyfirst + nenodes * (ngridy - 1);
    const double xl = xmesh[ixfirst - 1] - tank.wall_x_low, xr = xmesh[last_x - 1] + tank.wall_x_high;
    const double yl = ymesh[jyfirst - 1] - tank.wall_y_low, yr = ymesh[last_y - 1] + tank.wall_y_high;
    const double bottom = tank.z_bottom;
    int64_t cell = 0;
    for (int32_t k = 0; k + 1 < lz; ++k) {
        const double zc = zmesh[k] + 0.5 * delz[k];
        for (int32_t j = 0; j + 1 < ly; ++j) {
            const double yc = ymesh[j] + 0.5 * dely[j];
            for (int32_t i = 0; i + 1 < lx; ++i, ++cell) {
                const double xc = xmesh[i] + 0.5 * delx[i];
                if (xc < xl || xc > xr || yc < yl || yc > yr || zc > bottom) {
                    cell_flag[cell] = 0;
                    cell_value[cell] = tank.outside_conductivity;
                    grad_fix = 1;
                }
            }
        }
    }
}
