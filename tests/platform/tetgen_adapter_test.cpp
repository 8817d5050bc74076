#include "platform/tetgen_adapter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Points {
    std::vector<double> x, y, z;
    void Add(double a, double b, double c)
    {
        x.push_back(a);
        y.push_back(b);
        z.push_back(c);
    }
    int32_t Count() const { return static_cast<int32_t>(x.size()); }
};

// Eight corners of the box [0, a] x [0, b] x [0, c].
Points Box(double a = 1, double b = 1, double c = 1)
{
    Points p;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) p.Add(i * a, j * b, k * c);
    return p;
}

// Grid of division s over the unit square at depth z.
void Grid(Points& p, int s, double z)
{
    for (int q = 0; q <= s; ++q)
        for (int r = 0; r <= s; ++r) p.Add(double(r) / s, double(q) / s, z);
}

struct Result {
    int32_t code = -1;
    int32_t count = -1;
    std::vector<std::array<int32_t, 4>> tets;
};

Result Tetrahedralize(const Points& p, int32_t room = Tetgen_Tetrahedron_Room)
{
    Result r;
    r.tets.resize(room);
    r.code = Tetgen_Tetrahedralize(p.Count(), p.x.data(), p.y.data(), p.z.data(), room,
                                   reinterpret_cast<int32_t(*)[4]>(r.tets.data()), &r.count);
    if (r.count >= 0) r.tets.resize(r.count);
    return r;
}

// Signed volume of a tetrahedron of 1-based corners.
double Signed_Volume(const Points& p, const std::array<int32_t, 4>& t)
{
    double e[3][3];
    for (int c = 1; c < 4; ++c) {
        e[c - 1][0] = p.x[t[c] - 1] - p.x[t[0] - 1];
        e[c - 1][1] = p.y[t[c] - 1] - p.y[t[0] - 1];
        e[c - 1][2] = p.z[t[c] - 1] - p.z[t[0] - 1];
    }
    return (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
            e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0])) /
           6;
}

// The tetrahedra use only given points (1-based), none is flat, all have one orientation,
// and together they fill the hull of volume `volume`.
void Expect_Fill(const Points& p, const Result& r, double volume)
{
    ASSERT_EQ(r.code, Tetgen_Ok);
    ASSERT_GT(r.count, 0);
    double sum = 0;
    int sign = 0;
    for (const auto& t : r.tets) {
        for (int32_t c : t) {
            EXPECT_GE(c, 1);
            EXPECT_LE(c, p.Count());
        }
        const double v = Signed_Volume(p, t);
        EXPECT_GT(std::fabs(v), 1e-12 * volume);
        const int s = v > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        EXPECT_EQ(s, sign) << "tetrahedra of both orientations";
        sum += std::fabs(v);
    }
    EXPECT_NEAR(sum, volume, 1e-12 * volume);
}

TEST(Tetgen_Adapter, Unit_Cube_Corners_Fill_The_Cube)
{
    const Points p = Box();
    Expect_Fill(p, Tetrahedralize(p), 1.0);
}

TEST(Tetgen_Adapter, Box_With_Mid_Edge_Points_Fills_The_Box_And_Uses_Every_Point)
{
    Points p = Box(2, 1, 0.5);
    const Points corners = p;
    // The twelve mid-edge points.
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b) {
            const int differ = (corners.x[a] != corners.x[b]) + (corners.y[a] != corners.y[b]) +
                               (corners.z[a] != corners.z[b]);
            if (differ == 1)
                p.Add((corners.x[a] + corners.x[b]) / 2, (corners.y[a] + corners.y[b]) / 2,
                      (corners.z[a] + corners.z[b]) / 2);
        }
    ASSERT_EQ(p.Count(), 20);
    const Result r = Tetrahedralize(p);
    Expect_Fill(p, r, 1.0);
    // Delaunay adds no point and leaves none of these out.
    std::vector<int> used(p.Count() + 1, 0);
    for (const auto& t : r.tets)
        for (int32_t c : t) used[c] = 1;
    for (int32_t q = 1; q <= p.Count(); ++q) EXPECT_EQ(used[q], 1) << "point " << q;
}

TEST(Tetgen_Adapter, Largest_Transition_Cell_Fits_The_Room)
{
    // A 5 x 5 grid above a 3 x 3 grid: 34 points, the largest cell of the adaptive mesh.
    Points p;
    Grid(p, 4, 0);
    Grid(p, 2, 1);
    const Result r = Tetrahedralize(p);
    Expect_Fill(p, r, 1.0);
    EXPECT_LE(r.count, Tetgen_Tetrahedron_Room);
}

TEST(Tetgen_Adapter, More_Tetrahedra_Than_The_Room_Are_Refused_And_Served_By_A_Larger_Room)
{
    Points p;
    Grid(p, 4, 0);
    Grid(p, 4, 1);   // 50 points give more than 64 tetrahedra
    const Result small = Tetrahedralize(p);
    EXPECT_EQ(small.code, Tetgen_Too_Many_Tetrahedra);
    EXPECT_EQ(small.count, 0);
    const Result large = Tetrahedralize(p, 256);
    Expect_Fill(p, large, 1.0);
    EXPECT_GT(large.count, Tetgen_Tetrahedron_Room);
}

TEST(Tetgen_Adapter, Degenerate_Input_Is_Refused_Before_The_Generator)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Points points;
        int32_t code;
    };
    std::vector<Case> cases;
    {
        Points p = Box();
        p.x.resize(3), p.y.resize(3), p.z.resize(3);
        cases.push_back({"three points", p, Tetgen_Bad_Count});
    }
    {
        Points p;
        Grid(p, 7, 0);
        Grid(p, 3, 1);  // 80 points
        cases.push_back({"more than 64 points", p, Tetgen_Bad_Count});
    }
    {
        Points p;
        Grid(p, 2, 0.5);
        cases.push_back({"all at one depth", p, Tetgen_Flat_Points});
    }
    {
        Points p;   // the plane x = y + z, with extent in every direction
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) p.Add(a + b, a, b);
        cases.push_back({"tilted plane", p, Tetgen_Flat_Points});
    }
    {
        Points p;
        for (int a = 0; a < 5; ++a) p.Add(a, 2 * a, 3 * a);
        cases.push_back({"one line", p, Tetgen_Flat_Points});
    }
    {
        Points p = Box();
        p.Add(0, 0, 0);   // a repeat of the first corner would renumber the generator's points
        cases.push_back({"repeated point", p, Tetgen_Duplicate_Points});
    }
    {
        Points p = Box();
        p.y[5] = nan;
        cases.push_back({"not a number", p, Tetgen_Bad_Coordinate});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Tetrahedralize(c.points);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.count, 0);
    }
}

} // namespace
