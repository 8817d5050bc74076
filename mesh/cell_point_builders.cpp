// Point lists of the transition cells of the adaptive mesh (see cell_point_builders.h).
//
// Positions are computed in single precision from the corner a run starts at or from the
// first line of a grid, the same way the hexahedral division computes its lines, so that the
// same point seen from two neighbouring blocks agrees to the thousandth.
#include "mesh/cell_point_builders.h"

#include "core/trace_file.h"
#include "platform/message_box.h"

#include <cstdio>

namespace {

bool Points_Fit(int32_t count, int64_t n)
{
    if (count >= 0 && int64_t(count) + n <= Cell_Points_Room) return true;
    char text[192];
    std::snprintf(text, sizeof text,
                  "Too many points for a transition cell: %d listed, %lld more needed, room for %d\n", count,
                  static_cast<long long>(n), Cell_Points_Room);
    Trace_Line("%s", text);
    Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
    return false;
}

// Positions along a run, the start excluded; `along` says which coordinate varies.
int32_t Side_Run(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start, float end, int along,
                 float across, float z)
{
    // A marked run needs s points; checking that first keeps `run` within its room.
    if (mark > 0 && !Points_Fit(count, s)) return 1;
    float run[Cell_Points_Room + 1];
    int32_t n = 0;
    if (mark > 0) {
        for (int32_t m = 1; m < s; ++m) run[n++] = start + (end - start) * m / s;
    } else if (s == 4) {
        run[n++] = start + (end - start) * 2 / s;
    }
    run[n++] = end;
    if (!Points_Fit(count, n)) return 1;
    for (int32_t m = 0; m < n; ++m) {
        float* p = points[count++];
        p[along] = run[m];
        p[1 - along] = across;
        p[2] = z;
    }
    return 0;
}

// One regular grid of division d at depth z, rows of constant y in turn.
void Grid(float (*points)[3], int32_t& count, int32_t d, float x1, float x2, float y1, float y2, float z)
{
    const float dx = (x2 - x1) / d;
    const float dy = (y2 - y1) / d;
    for (int32_t q = 0; q <= d; ++q)
        for (int32_t p = 0; p <= d; ++p) {
            float* point = points[count++];
            point[0] = x1 + p * dx;
            point[1] = y1 + q * dy;
            point[2] = z;
        }
}

} // namespace

int32_t Cell_Points_Side_X_Up(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_x,
                              float end_x, float y, float z)
{
    return Side_Run(points, count, mark, s, start_x, end_x, 0, y, z);
}

int32_t Cell_Points_Side_X_Down(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_x,
                                float end_x, float y, float z)
{
    return Side_Run(points, count, mark, s, start_x, end_x, 0, y, z);
}

int32_t Cell_Points_Side_Y_Up(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_y,
                              float end_y, float x, float z)
{
    return Side_Run(points, count, mark, s, start_y, end_y, 1, x, z);
}

int32_t Cell_Points_Side_Y_Down(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_y,
                                float end_y, float x, float z)
{
    return Side_Run(points, count, mark, s, start_y, end_y, 1, x, z);
}

int32_t Cell_Points_Two_Grids(float (*points)[3], int32_t& count, int32_t s, float x1, float x2, float y1,
                              float y2, float z1, float z2)
{
    if (s < 2) {
        // A division below 2 has no half division for the lower grid.
        char text[128];
        std::snprintf(text, sizeof text, "Division %d of a transition cell: at least 2 expected\n", s);
        Trace_Line("%s", text);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return -1;
    }
    const int32_t t = s / 2;
    if (!Points_Fit(count, (int64_t(s) + 1) * (int64_t(s) + 1) + (int64_t(t) + 1) * (int64_t(t) + 1))) return -1;
    Grid(points, count, s, x1, x2, y1, y2, z1);
    Grid(points, count, t, x1, x2, y1, y2, z2);
    return count;
}

int32_t Cell_Points_Copy_Lower(float (*points)[3], int32_t& count, float zl)
{
    if (!Points_Fit(count, count)) return 1;
    const int32_t n = count;
    for (int32_t m = 0; m < n; ++m) {
        points[count][0] = points[m][0];
        points[count][1] = points[m][1];
        points[count][2] = zl;
        ++count;
    }
    return 0;
}
