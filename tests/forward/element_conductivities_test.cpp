// Conductivities of the mesh cells and elements from a model: the resistivity bounds, the
// complex conductivity of an IP model, fixed cells, the water and air layers of a water
// survey, and the cell an element's centroid falls in.
#include "../data/survey_fixture.h"

#include "core/semi_structured.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class Element_Conductivities_Test : public Survey_Test {
protected:
    // A mesh of 2 x 1 cells per layer, `ground` ground layers under `water` water layers, and
    // one model block over all ground cells.
    void Cells(int32_t ground, int32_t water = 0)
    {
        Model_Grid& g = ds->Model_grid;
        g.lx = 3;
        g.ly = 2;
        g.lx1 = 2;
        g.ly1 = 1;
        g.lz1 = ground;
        g.nwater = water;
        g.nmodel_blocks = 1;
        Model_Block& b = g.blocks[0];
        b.i1 = 1, b.i2 = 3, b.j1 = 1, b.j2 = 2, b.k1 = water + 1, b.k2 = water + ground + 1;
        g.Reset_Cell_Flags(Count());
        std::fill(g.cell_cond, g.cell_cond + Count(), -1.0f);
        std::fill(g.cell_cond_imag, g.cell_cond_imag + Count(), -1.0f);
    }
    // One air layer and two water layers (water of 0.5 ohm-m) over one ground layer, with land
    // somewhere on the surface and no node wet yet.
    void Shore_Cells(int32_t complex_model)
    {
        Model_Grid& g = ds->Model_grid;
        Cells(1, 3);
        g.Underwater.mode = 1;
        g.Underwater.resistivity = 0.5f;
        g.Underwater.land_present = 1;
        g.nwater_top = 1;
        g.Potential_pairs.ipcmplx = complex_model;
        std::fill(g.water_flag, g.water_flag + 6, uint8_t(0));
    }
    int64_t Count() const
    {
        const Model_Grid& g = ds->Model_grid;
        return int64_t(g.lx1) * g.ly1 * (g.lz1 + g.nwater);
    }
    // Cell (i, j, k), 1-based, k from the top of the mesh.
    float Cell(int32_t i, int32_t j, int32_t k, const float* cells) const
    {
        const Model_Grid& g = ds->Model_grid;
        return cells[node_index_ijk(i, j, k, g.lx1, g.ly1)];
    }
};

TEST_F(Element_Conductivities_Test, ResistivitiesAreClampedOnlyWhenOutOfBounds)
{
    Model_Grid& g = ds->Model_grid;
    struct Case {
        float in[3];
        float out[3];
    } cases[] = {{{0.00011f, 50.0f, 900000.0f}, {0.00011f, 50.0f, 900000.0f}},
                 {{1e-5f, 50.0f, 7.25f}, {0.00011f, 50.0f, 7.25f}},
                 {{3.0f, 1e7f, -2.0f}, {3.0f, 900000.0f, 0.00011f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in[0]);
        Cells(1);
        g.nmodel_blocks = 3;
        g.blocks[1] = g.blocks[2] = Model_Block{}; // blocks with no cells
        float rt[3];
        std::memcpy(rt, c.in, sizeof rt);
        ASSERT_EQ(g.Set_Conductivity(rt), 0);
        EXPECT_EQ(std::memcmp(rt, c.out, sizeof rt), 0);
        EXPECT_EQ(g.cell_cond[0], 1.0f / c.out[0]);
        EXPECT_EQ(g.cell_cond[1], 1.0f / c.out[0]);
    }
}

TEST_F(Element_Conductivities_Test, ComplexConductivityAndFixedCells)
{
    Model_Grid& g = ds->Model_grid;
    Cells(2);
    float rt[1] = {100.0f}, ip[1] = {0.1f};
    // Two fixed cells, not applied while grad_fix is 0.
    g.cell_flag[1] = g.cell_flag[3] = 0;
    g.cell_value[1] = g.cell_value[3] = 0.25f;
    ASSERT_EQ(g.Set_Conductivity_Cmplx(rt, ip, g.cell_cond, g.cell_cond_imag), 0);
    // 1 / (rho (1 + i m)) = (1 - i m) / (rho (1 + m^2))
    for (int64_t c = 0; c < Count(); ++c) {
        EXPECT_NEAR(g.cell_cond[c], 1.0 / (100 * 1.01), 1e-9);
        EXPECT_NEAR(g.cell_cond_imag[c], -0.1 / (100 * 1.01), 1e-10);
    }
    g.grad_fix = 1;
    ASSERT_EQ(g.Set_Conductivity_Cmplx(rt, ip, g.cell_cond, g.cell_cond_imag), 0);
    EXPECT_EQ(g.cell_cond[1], 0.25f);
    EXPECT_EQ(g.cell_cond_imag[1], 0.0f);
    EXPECT_EQ(g.cell_cond[3], 0.25f);
    EXPECT_NEAR(g.cell_cond[2], 1.0 / (100 * 1.01), 1e-9);
    ASSERT_EQ(g.Set_Conductivity(rt), 0);
    EXPECT_EQ(g.cell_cond[3], 0.25f);
    EXPECT_EQ(g.cell_cond[0], 0.01f);
}

// The mesh cells outside a laboratory tank are fixed by the mesh set-up, and the model then
// gives them the tank's outside conductivity.
TEST_F(Element_Conductivities_Test, CellsOutsideATankTakeTheOutsideConductivity)
{
    Model_Grid& g = ds->Model_grid;
    // 3 x 3 x 2 cells of unit size; the tank spans the middle column and row, 5 deep.
    g.lx = g.ly = 4;
    g.lz = 3;
    g.lx1 = g.ly1 = 3;
    g.lz1 = 2;
    g.nwater = 0;
    g.ixfirst = g.jyfirst = 2;
    g.nenodes = 1;
    g.ngridx = g.ngridy = 2;
    for (int i = 0; i < 4; ++i) g.xmesh[i] = g.ymesh[i] = float(i), g.delx[i] = g.dely[i] = 1;
    for (int k = 0; k < 3; ++k) g.zmesh[k] = float(k), g.delz[k] = 1;
    g.tank.model = 1;
    g.tank.place_walls = 1;
    g.tank.z_bottom = 5;
    g.tank.outside_conductivity = 1e-4f;
    g.Reset_Cell_Flags(18);
    EXPECT_EQ(g.grad_fix, 0);
    g.Set_Tank_Wall_Offsets();
    EXPECT_EQ(g.grad_fix, 1);
    g.nmodel_blocks = 1;
    g.blocks[0].i1 = g.blocks[0].j1 = g.blocks[0].k1 = 1;
    g.blocks[0].i2 = g.blocks[0].j2 = 4;
    g.blocks[0].k2 = 3;
    float rt[1] = {20.0f};
    ASSERT_EQ(g.Set_Conductivity(rt), 0);
    for (int32_t k = 1; k <= 2; ++k)
        for (int32_t j = 1; j <= 3; ++j)
            for (int32_t i = 1; i <= 3; ++i)
                EXPECT_EQ(Cell(i, j, k, g.cell_cond), i == 2 && j == 2 ? 0.05f : 1e-4f) << i << j << k;
}

TEST_F(Element_Conductivities_Test, NotANumberRefusesTheModel)
{
    Model_Grid& g = ds->Model_grid;
    Cells(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float rt[1] = {nan}, good[1] = {10.0f}, ip[1] = {0.0f}, bad_ip[1] = {nan};
    EXPECT_EQ(g.Set_Conductivity(rt), 1);
    EXPECT_EQ(g.Set_Conductivity_Cmplx(rt, ip, g.cell_cond, g.cell_cond_imag), 1);
    EXPECT_EQ(g.Set_Conductivity_Cmplx(good, bad_ip, g.cell_cond, g.cell_cond_imag), 1);
    for (int64_t c = 0; c < Count(); ++c) EXPECT_EQ(g.cell_cond[c], -1.0f); // nothing written
}

// A water survey with one air layer and two water layers over one ground layer; surface cell
// (1, 1) has w wet corners. Air conducts 1e-6; the lowest water layer stays water over two or
// three wet corners.
TEST_F(Element_Conductivities_Test, WaterAndAirLayersByWetCorners)
{
    Model_Grid& g = ds->Model_grid;
    const float air = 1e-6f, water = 2.0f, ground = 0.1f;
    struct Case {
        int32_t wet;
        float layer2, layer3;
    } cases[] = {{0, air, air}, {1, air, air}, {2, air, water}, {3, air, water}, {4, water, water}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wet);
        Shore_Cells(1);
        const int64_t corners[4] = {0, 1, 3, 4}; // surface nodes of cell (1, 1)
        for (int q = 0; q < c.wet; ++q) g.water_flag[corners[q]] = 1;
        float rt[1] = {10.0f}, ip[1] = {0.2f};
        ASSERT_EQ(g.Set_Conductivity_Cmplx(rt, ip, g.cell_cond, g.cell_cond_imag), 0);
        const float ground_i = g.cell_cond_imag[0];
        g.Shift_Mesh_Conductivity();
        EXPECT_EQ(Cell(1, 1, 1, g.cell_cond), air);
        EXPECT_EQ(Cell(1, 1, 2, g.cell_cond), c.layer2);
        EXPECT_EQ(Cell(1, 1, 3, g.cell_cond), c.layer3);
        EXPECT_NEAR(Cell(1, 1, 4, g.cell_cond), ground / 1.04, 1e-7);
        for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(Cell(1, 1, k, g.cell_cond_imag), air) << k;
        EXPECT_EQ(Cell(1, 1, 4, g.cell_cond_imag), ground_i);
    }

    // Water over the whole surface: every water layer is water; no water survey: no shift.
    Cells(1, 3);
    g.Underwater.land_present = 0;
    float rt[1] = {10.0f};
    g.Potential_pairs.ipcmplx = 0;
    ASSERT_EQ(g.Set_Conductivity(rt), 0);
    g.Shift_Mesh_Conductivity();
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(Cell(2, 1, k, g.cell_cond), water) << k;
    EXPECT_EQ(Cell(2, 1, 4, g.cell_cond), 0.1f);
    g.Underwater.mode = 0;
    std::vector<float> before(g.cell_cond, g.cell_cond + Count());
    g.Shift_Mesh_Conductivity();
    EXPECT_EQ(std::memcmp(before.data(), g.cell_cond, sizeof(float) * before.size()), 0);
}

// A shore cell with two wet corners reads its two dry corners' ground against the water
// surface (elevation 0): land 9 cm above it makes the cell air to the ground (water there
// would reach the land node's electrode), ground 1.4 cm under it keeps every water layer, and
// ground at the water's edge keeps the lowest.
TEST_F(Element_Conductivities_Test, ShoreCellsByTheGroundOfTheirDryCorners)
{
    Model_Grid& g = ds->Model_grid;
    const float air = 1e-6f, water = 2.0f;
    struct Case {
        float dry_ground, layer2, layer3;
    } cases[] = {{0.09f, air, air}, {-0.014f, water, water}, {0.005f, air, water}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dry_ground);
        Shore_Cells(0);
        ASSERT_NE(g.znodet, nullptr);
        g.Underwater.elevation = 0;
        std::fill(g.znodet, g.znodet + 6 * 5, 0.0f);
        g.water_flag[0] = g.water_flag[3] = 1;
        float* ground = g.znodet + 6 * g.nwater; // the first ground level, z downwards
        ground[0] = ground[3] = 0.2f;
        ground[1] = ground[4] = -c.dry_ground;
        float rt[1] = {10.0f};
        ASSERT_EQ(g.Set_Conductivity(rt), 0);
        g.Shift_Mesh_Conductivity();
        EXPECT_EQ(Cell(1, 1, 1, g.cell_cond), air);
        EXPECT_EQ(Cell(1, 1, 2, g.cell_cond), c.layer2);
        EXPECT_EQ(Cell(1, 1, 3, g.cell_cond), c.layer3);
    }
}

// Elements take the cell that holds their centroid: a centroid on a mesh line belongs to the
// cell beyond it, and one at or past the last line to the last cell.
TEST_F(Element_Conductivities_Test, ElementsTakeTheCellOfTheirCentroid)
{
    SemiStructured& ss = ds->Semistructured;
    ss.lx = 4;
    ss.ly = 2;
    ss.num_cxyz = 3 * 1 * 2;
    ss.xgrid_line = Allocate_Array<float>(5);
    ss.ygrid_line = Allocate_Array<float>(3);
    ss.cxyzr = Allocate_Array<float>(size_t(ss.num_cxyz) + 1);
    ss.elements = Allocate_Array<Mesh_Element>(8);
    const float lines[4] = {0, 1, 2, 3};
    std::memcpy(ss.xgrid_line, lines, sizeof lines);
    ss.ygrid_line[0] = 0;
    ss.ygrid_line[1] = 1;
    std::vector<float> cells = {11, 12, 13, 21, 22, 23}; // cell (i, 1, k) = 10 k + i
    ss.Copy_Conductivity(cells.data(), nullptr);
    // Centroid x of each element (a tetrahedron with all four corners there) and its level.
    const struct {
        float x;
        int32_t level;
        float cond;
    } cases[] = {{0.5f, 1, 11}, {1.0f, 1, 12}, {2.0f, 2, 23}, {3.0f, 2, 23}, {7.0f, 1, 13}, {-1.0f, 2, 21}};
    ss.number_elements = 6;
    for (int e = 0; e < 6; ++e) {
        Mesh_Element& el = ss.elements[e];
        el.tetra = 1;
        el.level = cases[e].level;
        for (int q = 0; q < 4; ++q) el.x[q] = cases[e].x, el.y[q] = 0.5f;
    }
    ss.Set_Mesh_Cell_Cond_ss();
    for (int e = 0; e < 6; ++e) EXPECT_EQ(ss.elements[e].cond, cases[e].cond) << e;
}

} // namespace
