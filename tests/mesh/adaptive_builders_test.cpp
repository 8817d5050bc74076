/*
 * Exercises the builders that turn blocks of a semi-structured lattice into mesh elements. Whole,
 * halved or divided blocks go straight into ss.elements as hexahedra; a transition cell is first
 * described as a point list, which Copy_Nodes_Element3 passes through the global tetgen_exchange
 * and gets back as tetrahedra. Builders append at a counter the caller owns and leave it alone
 * when they refuse. The main check on geometry is that the volumes of the new elements add up to
 * the block. Refusals are read from the message box transcript, which is shared between tests and
 * so has to be cleared before boxes are counted.
 */
#include "core/semi_structured.h"
#include "mesh/cell_point_builders.h"
#include "mesh/tetgen_exchange.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A mesh object with room for `room` elements on a 6 x 5 x 4 block lattice, the Jacobian
// limits covering blocks 2..4 x 2..3 on levels 1..2.
class Builders : public ::testing::Test {
protected:
    SemiStructured ss;

    void SetUp() override
    {
        Room(200);
        ss.nblk_x = 6;
        ss.nblk_y = 5;
        ss.nblk_z = 4;
        ss.jac_x1 = 2, ss.jac_x2 = 4, ss.jac_y1 = 2, ss.jac_y2 = 3, ss.z_jac_min = 1, ss.z_jac = 2;
        Clear_Message_Box_Transcript();
    }

    // Replaces the element array, so elements built earlier in the test are gone afterwards. The
    // tests read level 0 or tetra 0 as "not written", which relies on the new records starting out
    // zeroed.
    void Room(int32_t room)
    {
        Release_Array(ss.elements);
        // One record more than max_elements admits, so a test can look just past the limit and see
        // that no builder wrote there.
        ss.elements = Allocate_Array<Mesh_Element>(room + 1);
        ASSERT_NE(ss.elements, nullptr);
        ss.max_elements = room;
    }

    // Sums the half-open range from .. to - 1, so a counter saved before a build and the counter
    // after it bound exactly the new elements.
    double Volume_Sum(int32_t from, int32_t to) const
    {
        double s = 0;
        for (int32_t e = from; e < to; ++e) s += ss.Element_Volume(e);
        return s;
    }
};

TEST_F(Builders, Hexahedron_Corners_Flags_And_Counter)
{
    int32_t n = 0;
    ASSERT_EQ(ss.Add_Hexahedron(1, 1, 4, 77, n, 0.f, 1.f, 2.f, 3.f, 0.5f, 1.5f), 0);
    ASSERT_EQ(n, 1);
    const Mesh_Element& e = ss.elements[0];
    EXPECT_EQ(e.tetra, 0);
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.level, 4);
    EXPECT_EQ(e.block, 77);
    // Corners 0-3 lie on y1 and 4-7 repeat them on y2. Within a face the order is (x1, zu), (x1,
    // zl), (x2, zl), (x2, zu), which makes corners 0 and 6 opposite ends of the box.
    const float x[8] = {0, 0, 1, 1, 0, 0, 1, 1}, y[8] = {2, 2, 2, 2, 3, 3, 3, 3};
    const float z[8] = {0.5f, 1.5f, 1.5f, 0.5f, 0.5f, 1.5f, 1.5f, 0.5f};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(e.x[c], x[c]) << c;
        EXPECT_EQ(e.y[c], y[c]) << c;
        EXPECT_EQ(e.z[c], z[c]) << c;
    }
    EXPECT_DOUBLE_EQ(ss.Element_Volume(0), 1.0);

    // Side flags and the Jacobian flag follow the block: (k, i, L) -> flags, jacobian.
    struct Case { int32_t k, i, L; int flags; int32_t jacobian; };
    // The expected flags are 1 for k = 1, 2 for k = nblk_x (6), 4 for i = 1, 8 for i = nblk_y (5)
    // and 16 for L = nblk_z (4). The Jacobian flag needs all three indices inside the limits:
    // block 4,3 fails only by its level 3, and block 5,2 only by k.
    const Case cases[] = {
        {1, 1, 4, 1 + 4 + 16, 0}, {3, 2, 2, 0, 1}, {6, 5, 1, 2 + 8, 0}, {4, 3, 3, 0, 0},
        {2, 5, 1, 8, 0},          {5, 2, 1, 0, 0}, {2, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.k << "," << c.i << "," << c.L);
        const int32_t at = n;
        ASSERT_EQ(ss.Add_Hexahedron(c.k, c.i, c.L, 1, n, 0, 1, 0, 1, 0, 1), 0);
        EXPECT_EQ(ss.elements[at].side_flags, c.flags);
        EXPECT_EQ(ss.elements[at].jacobian, c.jacobian);
    }
}

TEST_F(Builders, Jacobian_Flag_Untouched_Above_The_First_Level)
{
    // 7 is neither of the flag's two values, so it shows whether the call wrote at all. Level 0
    // must keep it, not clear it; on level 1 block 3,2 lies inside the limits and the flag becomes
    // 1.
    ss.elements[0].jacobian = 7;
    ss.Set_Element_Jacobian_Flag(3, 2, 0, 0);
    EXPECT_EQ(ss.elements[0].jacobian, 7);
    ss.Set_Element_Jacobian_Flag(3, 2, 1, 0);
    EXPECT_EQ(ss.elements[0].jacobian, 1);
}

TEST_F(Builders, Halves_And_Divisions_Fill_The_Block)
{
    const float x1 = 0.3f, x2 = 1.7f, y1 = -0.4f, y2 = 0.9f, zu = 0.25f, zl = 1.0f;
    // Widened to double before subtracting, so the reference volume, about 1.4 * 1.3 * 0.75 =
    // 1.365, carries no float rounding beyond that of the limits themselves.
    const double block = (double(x2) - x1) * (double(y2) - y1) * (double(zl) - zu);
    int32_t n = 0;
    ASSERT_EQ(ss.Add_Hexahedron_Halves_X(3, 2, 1, 9, n, x1, x2, y1, y2, zu, zl), 0);
    ASSERT_EQ(n, 2);
    // Compared exactly: a mid line rounded differently in the two halves would leave a gap or an
    // overlap between them.
    EXPECT_EQ(ss.elements[0].x[3], ss.elements[1].x[0]);   // the halves meet at the mid line
    EXPECT_FLOAT_EQ(ss.elements[0].x[3], (x1 + x2) / 2);
    EXPECT_NEAR(Volume_Sum(0, 2), block, 1e-6);
    ASSERT_EQ(ss.Add_Hexahedron_Halves_Y(3, 2, 1, 9, n, x1, x2, y1, y2, zu, zl), 0);
    ASSERT_EQ(n, 4);
    EXPECT_FLOAT_EQ(ss.elements[2].y[4], (y1 + y2) / 2);
    EXPECT_NEAR(Volume_Sum(2, 4), block, 1e-6);
    // A division s gives s columns by s rows over the full height, so 1, 4 and 16 elements follow
    // the four halves already in the array.
    for (int32_t s : {1, 2, 4}) {
        const int32_t from = n;
        ASSERT_EQ(ss.Add_Hexahedra_Division(3, 2, 1, 9, n, s, x1, x2, y1, y2, zu, zl), 0);
        ASSERT_EQ(n - from, s * s);
        EXPECT_NEAR(Volume_Sum(from, n), block, 1e-6) << "division " << s;
        for (int32_t e = from; e < n; ++e) {
            EXPECT_EQ(ss.elements[e].block, 9);
            EXPECT_EQ(ss.elements[e].jacobian, 1);
        }
    }
}

TEST_F(Builders, Division_Four_Goes_Row_By_Row)
{
    int32_t n = 0;
    ASSERT_EQ(ss.Add_Hexahedra_Division(2, 2, 1, 1, n, 4, 0, 1, 0, 2, 0, 1), 0);
    ASSERT_EQ(n, 16);
    const Mesh_Element& first = ss.elements[0];
    EXPECT_FLOAT_EQ(first.x[0], 0);
    EXPECT_FLOAT_EQ(first.y[0], 0);
    EXPECT_FLOAT_EQ(first.x[6], 0.25f);
    EXPECT_FLOAT_EQ(first.y[6], 0.5f);
    // x runs fastest: elements 0-3 fill the first y row and element 4 starts the second. The cells
    // are 1/4 wide and 2/4 deep, so its corner 0 is at (0, 0.5) and its opposite corner 6 at
    // (0.25, 1).
    const Mesh_Element& fifth = ss.elements[4];
    EXPECT_FLOAT_EQ(fifth.x[0], 0);
    EXPECT_FLOAT_EQ(fifth.y[0], 0.5f);
    EXPECT_FLOAT_EQ(fifth.x[6], 0.25f);
    EXPECT_FLOAT_EQ(fifth.y[6], 1);
}

TEST_F(Builders, No_Room_Writes_Nothing)
{
    Room(3);
    int32_t n = 0;
    // A 2 x 2 division needs four records and there are three. The room is checked for the whole
    // block before the first write, so no partly filled block remains.
    EXPECT_EQ(ss.Add_Hexahedra_Division(2, 2, 1, 1, n, 2, 0, 1, 0, 1, 0, 1), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ss.elements[0].level, 0);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_NE(Message_Box_Transcript()[0].text.find("Maximum number of elements allocated is 3"), std::string::npos);
    // With two of three records taken, the two halves no longer fit but a single hexahedron still
    // does, which pins the limit to exactly max_elements.
    n = 2;
    EXPECT_EQ(ss.Add_Hexahedron_Halves_X(2, 2, 1, 1, n, 0, 1, 0, 1, 0, 1), 1);
    EXPECT_EQ(ss.Add_Hexahedron(2, 2, 1, 1, n, 0, 1, 0, 1, 0, 1), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ss.elements[3].level, 0) << "the spare record stays unwritten";
    // A division of 0 is refused with 1.
    EXPECT_EQ(ss.Add_Hexahedra_Division(2, 2, 1, 1, n, 0, 0, 1, 0, 1, 0, 1), 1);
    Release_Array(ss.elements);
    n = 0;
    // max_elements is still 3 and the counter is 0, so the count alone would admit this element;
    // the refusal comes from the released array.
    EXPECT_EQ(ss.Add_Hexahedron(2, 2, 1, 1, n, 0, 1, 0, 1, 0, 1), 1);
    EXPECT_EQ(n, 0);
}

// ---- point builders

struct Point_List {
    // The point builders write into this fixed array and advance count. The room tests below show
    // that it holds 64 points.
    float p[Cell_Points_Room][3] = {};
    int32_t count = 0;
    std::vector<float> Along(int axis, int32_t from = 0) const
    {
        std::vector<float> v;
        for (int32_t m = from; m < count; ++m) v.push_back(p[m][axis]);
        return v;
    }
};

TEST(Cell_Points, Side_Runs)
{
    struct Case { int32_t mark, s; std::vector<float> expected; };
    // A run leaves out its start point and includes its end, so that runs can be chained around a
    // face without repeating corners. A positive mark gives s points and any other mark s / 2: for
    // s = 4 that is steps of 1/4 or of 1/2, and for s = 2 with mark 0 only the end point is left.
    const Case cases[] = {
        {1, 4, {0.25f, 0.5f, 0.75f, 1}}, {0, 4, {0.5f, 1}}, {-1, 4, {0.5f, 1}}, {0, 2, {1}}, {2, 2, {0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mark " << c.mark << " s " << c.s);
        Point_List x_up, y_up;
        x_up.count = y_up.count = 1;   // appends at the running count
        // The last two arguments are the coordinates that stay fixed along the run: y and z here,
        // x and z for the runs in y.
        ASSERT_EQ(Cell_Points_Side_X_Up(x_up.p, x_up.count, c.mark, c.s, 0, 1, 3, 7), 0);
        EXPECT_EQ(x_up.Along(0, 1), c.expected);
        EXPECT_EQ(x_up.Along(1, 1), std::vector<float>(c.expected.size(), 3));
        EXPECT_EQ(x_up.Along(2, 1), std::vector<float>(c.expected.size(), 7));
        ASSERT_EQ(Cell_Points_Side_Y_Up(y_up.p, y_up.count, c.mark, c.s, 0, 1, 3, 7), 0);
        EXPECT_EQ(y_up.Along(1, 1), c.expected);
        EXPECT_EQ(y_up.Along(0, 1), std::vector<float>(c.expected.size(), 3));
        // Runs the other way mirror the points: from 1 toward 0.
        std::vector<float> mirrored;
        // The positions are multiples of 1/4, which float holds exactly, so the lists can be
        // compared with ==.
        for (float v : c.expected) mirrored.push_back(1 - v);
        Point_List x_down, y_down;
        ASSERT_EQ(Cell_Points_Side_X_Down(x_down.p, x_down.count, c.mark, c.s, 1, 0, 3, 7), 0);
        EXPECT_EQ(x_down.Along(0), mirrored);
        ASSERT_EQ(Cell_Points_Side_Y_Down(y_down.p, y_down.count, c.mark, c.s, 1, 0, 3, 7), 0);
        EXPECT_EQ(y_down.Along(1), mirrored);
    }
}

TEST(Cell_Points, Two_Grids_And_Lower_Copy)
{
    Point_List l;
    // The upper face gets (s + 1) squared points and the lower face a grid half as fine: for s = 2
    // that is 9 + 4 = 13, and for s = 4 it is 25 + 9 = 34. The upper points come first, x fastest.
    EXPECT_EQ(Cell_Points_Two_Grids(l.p, l.count, 2, 0, 2, 0, 4, 0, 1), 13);
    EXPECT_EQ(l.Along(0), (std::vector<float>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 0, 2}));
    EXPECT_EQ(l.Along(1), (std::vector<float>{0, 0, 0, 2, 2, 2, 4, 4, 4, 0, 0, 4, 4}));
    EXPECT_EQ(l.Along(2), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    Point_List big;
    EXPECT_EQ(Cell_Points_Two_Grids(big.p, big.count, 4, 0, 1, 0, 1, 0, 1), 34);

    Point_List c;
    ASSERT_EQ(Cell_Points_Side_X_Up(c.p, c.count, 1, 4, 0, 1, 0, 0), 0);
    // Copying doubles the list: each point is appended again in the same order with z replaced by
    // the given depth, so point m + 4 lies below point m.
    ASSERT_EQ(Cell_Points_Copy_Lower(c.p, c.count, 2), 0);
    ASSERT_EQ(c.count, 8);
    for (int32_t m = 0; m < 4; ++m) {
        EXPECT_EQ(c.p[m + 4][0], c.p[m][0]);
        EXPECT_EQ(c.p[m + 4][2], 2);
    }
}

TEST(Cell_Points, Lists_Never_Pass_The_Room)
{
    // This test runs without the fixture, so it has to clear the shared transcript itself for the
    // count of five at the end to hold.
    Clear_Message_Box_Transcript();
    Point_List l;
    EXPECT_EQ(Cell_Points_Two_Grids(l.p, l.count, 6, 0, 1, 0, 1, 0, 1), -1);   // 49 + 16 = 65 points
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(Cell_Points_Two_Grids(l.p, l.count, 1, 0, 1, 0, 1, 0, 1), -1);
    EXPECT_EQ(Cell_Points_Two_Grids(l.p, l.count, 4, 0, 1, 0, 1, 0, 1), 34);
    // Copying 34 points would need 68 places, so the list stays as it was.
    EXPECT_EQ(Cell_Points_Copy_Lower(l.p, l.count, 2), 1);
    EXPECT_EQ(l.count, 34);
    l.count = 62;
    EXPECT_EQ(Cell_Points_Side_X_Up(l.p, l.count, 1, 4, 0, 1, 0, 0), 1);
    EXPECT_EQ(Cell_Points_Side_Y_Up(l.p, l.count, 1, 100, 0, 1, 0, 0), 1);
    // From 62 points a run of 4 would end at 66 and is refused, while mark 0 adds only 2 and fills
    // the list to exactly 64.
    EXPECT_EQ(Cell_Points_Side_X_Up(l.p, l.count, 0, 4, 0, 1, 0, 0), 0);
    EXPECT_EQ(l.count, 64);
    // One message for each of the five refusals above; the calls that succeeded add none.
    EXPECT_EQ(Message_Box_Transcript().size(), 5u);
}

// ---- transition cells

TEST_F(Builders, Cell_Of_Two_Grids_Fills_Its_Block)
{
    // The 3 x 3 grid on the upper face and the four corners on the lower face.
    Point_List l;
    const float x1 = 1, x2 = 2.5f, y1 = 0.5f, y2 = 1.5f, zu = 0.2f, zl = 0.7f;
    ASSERT_EQ(Cell_Points_Two_Grids(l.p, l.count, 2, x1, x2, y1, y2, zu, zl), 13);
    // Starting at 5 shows that the cell is appended at the caller's counter and not at the front
    // of the array.
    int32_t n = 5;
    ASSERT_EQ(ss.Copy_Nodes_Element3(3, 2, 2, 41, l.count, l.p, n), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    const int32_t made = n - 5;
    ASSERT_GT(made, 0);
    EXPECT_EQ(made, tetgen_exchange.tetrahedron_count);
    const double block = (double(x2) - x1) * (double(y2) - y1) * (double(zl) - zu);
    EXPECT_NEAR(Volume_Sum(5, n), block, 1e-9 * block);
    for (int32_t e = 5; e < n; ++e) {
        const Mesh_Element& t = ss.elements[e];
        EXPECT_EQ(t.tetra, 1);
        EXPECT_EQ(t.type, 20);
        EXPECT_EQ(t.level, 2);
        EXPECT_EQ(t.block, 41);
        // Block 3,2 on level 2 lies inside the Jacobian limits, so its tetrahedra carry the flag
        // just as hexahedra would.
        EXPECT_EQ(t.jacobian, 1);
        EXPECT_EQ(t.side_flags, 0);
        EXPECT_GT(ss.Element_Volume(e), 0);
        for (int c = 0; c < 4; ++c) {   // every corner is one of the cell's points
            bool found = false;
            for (int32_t m = 0; m < l.count; ++m)
                found |= t.x[c] == l.p[m][0] && t.y[c] == l.p[m][1] && t.z[c] == l.p[m][2];
            EXPECT_TRUE(found) << "element " << e << " corner " << c;
        }
        // A tetrahedron uses only the first four of the eight corner places; the others keep their
        // zeros.
        for (int c = 4; c < 8; ++c) EXPECT_EQ(t.x[c], 0);
    }
    EXPECT_EQ(ss.elements[n].level, 0);
}

TEST_F(Builders, Cell_Of_Side_Runs_And_Its_Neighbour_Hexahedra_Fill_Two_Blocks)
{
    // Upper face: corners with the x1 side divided toward a 4-node neighbour and the y1
    // side's midpoint; the lower face repeats it. Its neighbour in x is divided in halves.
    Point_List l;
    l.p[0][0] = 0, l.p[0][1] = 0, l.p[0][2] = 0;
    l.count = 1;
    // The runs go once around the face from (0, 0): 2 points to (1, 0), 1 to (1, 1), 1 to (0, 1)
    // and 4 back to (0, 0). With the first corner that makes 9, and 8 once the repeated corner is
    // dropped.
    ASSERT_EQ(Cell_Points_Side_X_Up(l.p, l.count, 0, 4, 0, 1, 0, 0), 0);
    ASSERT_EQ(Cell_Points_Side_Y_Up(l.p, l.count, 0, 2, 0, 1, 1, 0), 0);
    ASSERT_EQ(Cell_Points_Side_X_Down(l.p, l.count, 0, 2, 1, 0, 1, 0), 0);
    ASSERT_EQ(Cell_Points_Side_Y_Down(l.p, l.count, 1, 4, 1, 0, 0, 0), 0);
    l.count -= 1;   // the run closes on the first corner, listed already
    ASSERT_EQ(l.count, 8);
    ASSERT_EQ(Cell_Points_Copy_Lower(l.p, l.count, 0.5f), 0);
    int32_t n = 0;
    ASSERT_EQ(ss.Copy_Nodes_Element3(3, 3, 1, 5, l.count, l.p, n), 0);
    const int32_t tets = n;
    // The neighbour spans x 1..2 at the same depth, so each block contributes 1 * 1 * 0.5 and the
    // two together 1.0.
    ASSERT_EQ(ss.Add_Hexahedron_Halves_Y(4, 3, 1, 6, n, 1, 2, 0, 1, 0, 0.5f), 0);
    EXPECT_NEAR(Volume_Sum(0, tets), 0.5, 1e-9);
    EXPECT_NEAR(Volume_Sum(0, n), 1.0, 1e-9);
}

TEST_F(Builders, Cells_Below_The_Volume_Floor_Or_Flat_Fail_With_Their_Position)
{
    struct Case { float dx, dy, dz; int32_t result; };
    // The cell volumes are 0.0005, 0.002 and 0: the first is refused, the second accepted, and the
    // third has no height at all.
    const Case cases[] = {{0.05f, 0.1f, 0.1f, 1}, {0.2f, 0.1f, 0.1f, 0}, {1, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << " x " << c.dy << " x " << c.dz);
        Clear_Message_Box_Transcript();
        Point_List l;
        ASSERT_EQ(Cell_Points_Two_Grids(l.p, l.count, 2, 0, c.dx, 0, c.dy, 0, c.dz), 13);
        int32_t n = 0;
        EXPECT_EQ(ss.Copy_Nodes_Element3(3, 4, 5, 17, l.count, l.p, n), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(Message_Box_Transcript().empty());
            continue;
        }
        ASSERT_EQ(Message_Box_Transcript().size(), 1u);
        const Shown_Box box = Message_Box_Transcript()[0];
        EXPECT_EQ(box.caption, "Error Message");
        EXPECT_EQ(box.style, unsigned(Box_Ok | Box_Icon_Exclamation));
        // rfind with position 0 can match only at the start, so this checks the prefix and leaves
        // the volumes printed after it open.
        EXPECT_EQ(box.text.rfind("Error in cell 3,4,5 for model block 17\nvol1 ", 0), 0u) << box.text;
    }
}

TEST_F(Builders, Cells_Beyond_The_Rooms_Fail_Without_Writing_Past_Them)
{
    // 65 points: nothing reaches the exchange area, the cell fails with vol2 0.
    std::vector<float> raw(3 * 65);
    auto* points = reinterpret_cast<float(*)[3]>(raw.data());
    for (int32_t m = 0; m < 65; ++m) {
        points[m][0] = float(m % 5) / 4;
        points[m][1] = float((m / 5) % 13) / 12;
        points[m][2] = float(m / 5 % 2);
    }
    int32_t n = 0;
    EXPECT_EQ(ss.Copy_Nodes_Element3(1, 1, 1, 1, 65, points, n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(tetgen_exchange.point_count, 0);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_NE(Message_Box_Transcript()[0].text.find("vol2   0.000000e+00"), std::string::npos)
        << Message_Box_Transcript()[0].text;

    // No room in the element array for the cell's tetrahedra: one message, nothing written.
    Clear_Message_Box_Transcript();
    // The 13-point cell yields more than 10 tetrahedra, so the generator itself succeeds and the
    // refusal comes from the element array.
    Room(10);
    Point_List l;
    ASSERT_EQ(Cell_Points_Two_Grids(l.p, l.count, 2, 0, 1, 0, 1, 0, 1), 13);
    n = 0;
    EXPECT_EQ(ss.Copy_Nodes_Element3(2, 2, 1, 1, l.count, l.p, n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ss.elements[0].tetra, 0);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_NE(Message_Box_Transcript()[0].text.find("Too many elements at cell 2,2,1"), std::string::npos);
}

TEST_F(Builders, Generator_Exchange_Round_Trip)
{
    // Exchange filled by hand: the unit cube's corners.
    Tetgen_Exchange& ex = tetgen_exchange;
    ex.point_count = 8;
    // The bits of p give the corner: bit 0 is x, bit 1 is y and bit 2 is z, so p = 5 is (1, 0, 1).
    for (int32_t p = 0; p < 8; ++p) {
        ex.x[p] = p & 1;
        ex.y[p] = (p >> 1) & 1;
        ex.z[p] = (p >> 2) & 1;
    }
    // A stale count, which the generator has to replace; otherwise 99 elements would be read from
    // the exchange.
    ex.tetrahedron_count = 99;
    EXPECT_EQ(Generate_Tetrahedra_Points(ss.tetgen_file_1(), ss.tetgen_file_2()), 0);
    ASSERT_GT(ex.tetrahedron_count, 0);
    int32_t n = 0;
    EXPECT_EQ(ss.Add_TetGen_Elements(1, 1, 0, 3, n), ex.tetrahedron_count);
    EXPECT_EQ(n, ex.tetrahedron_count);
    EXPECT_NEAR(Volume_Sum(0, n), 1.0, 1e-12);
    EXPECT_EQ(ss.elements[0].jacobian, 0);

    // A failed run leaves no tetrahedra behind for the element builder.
    ex.point_count = 4;   // the four corners of the upper face
    // The coordinates filled above are used again: points 0-3 have bit 2 clear, so they all lie at
    // z = 0 and span no volume.
    EXPECT_EQ(Generate_Tetrahedra_Points(ss.tetgen_file_1(), ss.tetgen_file_2()), Tetgen_Flat_Points);
    EXPECT_EQ(ex.tetrahedron_count, 0);
    EXPECT_EQ(ss.Add_TetGen_Elements(1, 1, 1, 3, n), 0);
}

} // namespace
