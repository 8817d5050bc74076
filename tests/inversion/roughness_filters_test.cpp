// Roughness operators by hand, and the roughness matrix against a dense C^T W C on random
// grids over every filter option.
#include "least_squares_fixture.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct Row {
    int32_t cell;
    std::vector<std::pair<int32_t, float>> entries;
};

// Operator rows of one direction (1 x, 2 y, 3 z) as built for the present grid.
std::vector<Row> Operator_Rows(Data_Set& ds, int direction)
{
    const int32_t n = ds.Model_grid.nmodel_blocks;
    std::vector<float> g_ref(static_cast<size_t>(n)), g_x(g_ref), g_y(g_ref), g_z(g_ref), copy(g_ref);
    float sigma = 0, a_x = 0, a_y = 0, a_z = 0;
    Adjust_Filter_Weights(ds, sigma, g_ref.data(), g_x.data(), g_y.data(), g_z.data(), a_x, a_y, a_z, copy.data());
    std::vector<int32_t> rowptr(size_t(n) + 1), cols(size_t(10 * n) + 1);
    std::vector<float> vals(cols.size());
    const float* fix = ds.cell_fix_weight;
    if (direction == 1) ds.Set_Filter_X(a_x, sigma, g_x.data(), rowptr.data(), vals.data(), cols.data(), fix);
    if (direction == 2) ds.Set_Filter_Y(a_y, sigma, g_y.data(), rowptr.data(), vals.data(), cols.data(), fix);
    if (direction == 3) ds.Set_Filter_Z(a_z, sigma, g_z.data(), rowptr.data(), vals.data(), cols.data(), fix);
    std::vector<Row> rows;
    for (int32_t c = 1; c <= n; ++c) {
        if (rowptr[size_t(c)] == rowptr[size_t(c) - 1]) continue;
        Row r{c, {}};
        for (int32_t p = rowptr[size_t(c) - 1]; p < rowptr[size_t(c)]; ++p)
            r.entries.push_back({cols[size_t(p) - 1], vals[size_t(p) - 1]});
        rows.push_back(r);
    }
    return rows;
}

// Checks the row layout shared by every option: centre first, ascending neighbours, sum zero.
void Expect_Row_Layout(const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        ASSERT_GE(r.entries.size(), 2u);
        EXPECT_EQ(r.entries[0].first, r.cell);
        double sum = 0, scale = 0;
        for (size_t k = 0; k < r.entries.size(); ++k) {
            if (k > 1) {
                EXPECT_GT(r.entries[k].first, r.entries[k - 1].first);
            }
            sum += r.entries[k].second;
            scale = std::max(scale, double(std::fabs(r.entries[k].second)));
        }
        EXPECT_NEAR(sum, 0.0, 1e-6 * scale) << "row of cell " << r.cell;
    }
}

// sum over x, y, z of C_d^T W_d C_d densely in double, W_d from weight(direction, row).
template <class Weight>
std::vector<double> Dense_Product(Data_Set& ds, int32_t n, Weight weight)
{
    std::vector<double> dense(size_t(n) * size_t(n), 0.0);
    for (int d = 1; d <= 3; ++d)
        for (const Row& r : Operator_Rows(ds, d)) {
            const double w = weight(d, r);
            for (auto [i, vi] : r.entries)
                for (auto [j, vj] : r.entries) dense[size_t(i - 1) * n + size_t(j - 1)] += w * vi * vj;
        }
    return dense;
}

double Roughness(const Data_Set& ds, const Row& r)
{
    double s = 0;
    for (auto [c, v] : r.entries) s += double(v) * ds.rt_trans[c - 1];
    return s;
}

} // namespace

TEST_F(Least_Squares_Test, RoughnessOperatorsByHand)
{
    Grid(3, 3, 2);
    Model_Arrays();
    // Defaults: al_inc 1.05, so sigma = side_filter_weight 1.15 and layer 2 rows grow by 1.05.
    const std::vector<Row> x = Operator_Rows(*ds, 1), y = Operator_Rows(*ds, 2), z = Operator_Rows(*ds, 3);
    EXPECT_EQ(x.size(), 12u);
    EXPECT_EQ(y.size(), 12u);
    ASSERT_EQ(z.size(), 9u);
    for (const Row& r : z) EXPECT_LE(r.cell, 9) << "z rows only in layer 1";
    for (const std::vector<Row>* rows : {&x, &y, &z}) Expect_Row_Layout(*rows);
    std::map<int32_t, float> weight;
    for (const Row& r : x) {
        ASSERT_EQ(r.entries.size(), 2u);
        EXPECT_EQ(r.entries[1].first, r.cell + 1);
        weight[r.cell] = r.entries[1].second;
    }
    EXPECT_NEAR(weight[1], 1.520875f, 1e-5);           // corner: sigma^3
    EXPECT_NEAR(weight[2], 1.15f, 1e-6);               // y = 1 edge
    EXPECT_NEAR(weight[4], 1.15f, 1e-6);               // x = 1 edge
    EXPECT_NEAR(weight[5], 1.0f, 1e-6);                // inside
    EXPECT_NEAR(weight[10], 1.05f * 1.520875f, 1e-5);  // layer 2 corner
    EXPECT_NEAR(z[0].entries[1].second, 1.520875f, 1e-5);
    EXPECT_EQ(z[0].entries[1].first, 10);

    // Lowering al_inc to 1.0 makes the side factor 1 too.
    ds->LS_method.al_inc = 1.0f;
    for (const Row& r : Operator_Rows(*ds, 1)) EXPECT_FLOAT_EQ(r.entries[1].second, 1.0f);
}

TEST_F(Least_Squares_Test, RoughnessWeightsOfTheOptions)
{
    Grid(3, 3, 7);
    Model_Arrays();
    LS_Method& ls = ds->LS_method;
    ls.al_inc = 1.0f;
    // Vertical-to-horizontal ratio 2 with equal x and y weights.
    ls.flatness_filter_ratio_z = 2.0f;
    EXPECT_NEAR(Operator_Rows(*ds, 3)[4].entries[1].second, 1.2649f, 1e-4); // cell 5, inside
    EXPECT_NEAR(Operator_Rows(*ds, 1)[3].entries[1].second, 0.6325f, 1e-4); // cell 5
    ls.flatness_filter_ratio_z = 1.0f;
    // First-layer damping 2: layers 1, 2, 5 and 6 rows are 2, 1.6, 1.1296 and 1 times b.
    ls.first_layer_damping = 1;
    const std::vector<Row> z = Operator_Rows(*ds, 3);
    const float expected[] = {2.0f, 1.6f, 1.0f, 1.0f, 1.1296f, 1.0f};
    for (int k : {1, 2, 5, 6}) {
        const Row& r = z[size_t(9 * (k - 1) + 4)]; // the inside cell of layer k
        ASSERT_EQ(r.cell, 9 * (k - 1) + 5);
        EXPECT_NEAR(r.entries[1].second, expected[k - 1], 1e-5) << "layer " << k;
    }
    ls.first_layer_damping = 0;

    // Two sharp-boundary regions split at x: the x row across the boundary is empty, and a
    // diagonal y row keeps only the neighbours of its own region.
    ds->Sharp_boundary.nregions = 2;
    for (int32_t c = 0; c < ds->Model_grid.nmodel_blocks; ++c) ds->Sharp_boundary.groupno[c] = c % 3 == 2 ? 1 : 0;
    for (const Row& r : Operator_Rows(*ds, 1)) EXPECT_NE((r.cell - 1) % 3, 1) << "cell " << r.cell;
    ls.diagonal_filter_xy = 1;
    ls.diagonal_filter_weight = 0.5f;
    const std::vector<Row> y = Operator_Rows(*ds, 2);
    Expect_Row_Layout(y);
    const Row& row2 = y[1]; // cell 2 (x = 2): neighbours 4 (diagonal) and 5; 6 is in the other region
    ASSERT_EQ(row2.cell, 2);
    ASSERT_EQ(row2.entries.size(), 3u);
    EXPECT_EQ(row2.entries[1].first, 4);
    EXPECT_EQ(row2.entries[2].first, 5);
    EXPECT_FLOAT_EQ(row2.entries[1].second, 0.5f * row2.entries[2].second * 1.0f);
}

TEST_F(Least_Squares_Test, RoughnessMatrixOfTwoCubes)
{
    Grid(2, 2, 2);
    Model_Arrays();
    ds->LS_method.al_inc = 1.0f;
    ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, 0.1f, 0, ds->LS_method.filter_val, 0, 0, 0, 0.1f, 0, 0,
                                              ds->rt_ref),
              0);
    const LS_Method& ls = ds->LS_method;
    // Every cell takes part in one x, one y and one z difference.
    for (int32_t c = 1; c <= 8; ++c) EXPECT_FLOAT_EQ(ls.filter_val[ls.filter_rowptr[c - 1] - 1], 3.0f);
    std::vector<std::pair<int32_t, float>> row1;
    for (int64_t p = ls.filter_rowptr[0]; p < ls.filter_rowptr[1]; ++p)
        row1.push_back({ls.filter_col[p - 1], ls.filter_val[p - 1]});
    const std::vector<std::pair<int32_t, float>> expected = {{1, 3.0f}, {2, -1.0f}, {3, -1.0f}, {5, -1.0f}};
    EXPECT_EQ(row1, expected);
    EXPECT_EQ(ls.filter_rowptr[8] - 1, 8 + 12); // 8 diagonals and the 12 edges of the cube
}

namespace {

struct Filter_Options {
    const char* name;
    int32_t diagonal_xy, vertical, cross, extended, uniform, regions, l1, epsm_auto, layer_damping, sens,
        reference;
};

} // namespace

TEST_F(Least_Squares_Test, RoughnessMatrixEqualsDenseProductOnRandomGrids)
{
    const Filter_Options table[] = {
        {"plain", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0},
        {"horizontal diagonal", 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0},
        {"vertical diagonal", 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0},
        {"vertical cross-diagonal", 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0},
        {"extended", 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0},
        {"extended with horizontal diagonal", 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1},
        {"geometric weights, layer damping", 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0},
        {"two regions", 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0},
        {"L1 norm, reference", 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1},
        {"L1 norm, automatic cut-off, adaptive reference", 1, 0, 0, 0, 1, 2, 1, 1, 0, 0, 2},
        {"sensitivity damping on the filter", 0, 1, 0, 1, 1, 1, 0, 0, 1, 1, 1},
    };
    std::mt19937 random(15);
    std::uniform_int_distribution<int> size(1, 5);
    std::uniform_real_distribution<float> value(0.0f, 3.0f);
    for (const Filter_Options& o : table) {
        for (int repeat = 0; repeat < 4; ++repeat) {
            const int nx = size(random), ny = size(random), nz = size(random);
            SCOPED_TRACE(std::string(o.name) + " grid " + std::to_string(nx) + " x " + std::to_string(ny) + " x " +
                         std::to_string(nz));
            Grid(nx, ny, nz, &random);
            LS_Method& ls = ds->LS_method;
            ls.diagonal_filter_xy = o.diagonal_xy;
            ls.diagonal_filter_vertical = o.vertical;
            ls.diagonal_filter_cross = o.cross;
            ls.extended_horizontal_filter = o.extended;
            ls.uniform_filter_weights = o.uniform;
            ls.first_layer_damping = o.layer_damping;
            ls.epsm_auto = o.epsm_auto;
            ls.sens_constraint = o.sens;
            ls.sens_damp_on_filter = o.sens;
            ls.reference_model_type = o.reference == 2 ? 1 : 0;
            Model_Arrays();
            const int32_t n = nx * ny * nz;
            for (int32_t c = 0; c < n; ++c) {
                ds->rt_trans[c] = value(random);
                ds->Sharp_boundary.groupno[c] = o.regions > 1 && (c % nx) >= nx / 2 ? 1 : 0;
                if (o.sens) ls.damp_ac[c] = 1.0f + value(random);
            }
            ds->Sharp_boundary.nregions = o.regions;
            const float epsm = 0.1f, w_r = 0.05f, refmodel = 1.0f;
            ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, epsm, o.l1, ls.filter_val, o.reference ? 1 : 0,
                                                      refmodel, w_r, 0.1f, 0, 0, ds->rt_ref),
                      0);
            const std::vector<double> stored = Dense_Filter(ls.filter_val, n);

            // The reference: C_d densely from the operators, W from the roughness of the model.
            std::vector<float> g_ref(static_cast<size_t>(n)), g_x(g_ref), g_y(g_ref), g_z(g_ref), copy(g_ref);
            float sigma = 0, a[3] = {};
            Adjust_Filter_Weights(*ds, sigma, g_ref.data(), g_x.data(), g_y.data(), g_z.data(), a[0], a[1], a[2],
                                  copy.data());
            std::vector<double> dense = Dense_Product(*ds, n, [&](int d, const Row& r) {
                const double rough = Roughness(*ds, r);
                double e2 = double(epsm) * epsm;
                if (o.epsm_auto) {
                    // The row's cut-off follows its roughness relative to the mean of its direction.
                    std::vector<float> all(size_t(n), 0.0f);
                    for (const Row& q : Operator_Rows(*ds, d)) all[size_t(q.cell - 1)] = float(Roughness(*ds, q));
                    e2 = Filter_Ratio_Weight(float(rough), epsm * epsm, Mean_Absolute_Value(n, all.data()));
                }
                double w = o.l1 ? 1.0 / std::sqrt(rough * rough + e2) : 1.0;
                if (o.sens) w *= std::sqrt(double(ls.damp_ac[r.cell - 1]));
                return w;
            });
            for (int32_t c = 0; c < n; ++c) {
                double& diag = dense[size_t(c) * n + size_t(c)];
                if (o.reference) {
                    double g = g_ref[size_t(c)];
                    if (o.l1) {
                        const double dist = std::max(std::fabs(double(ds->rt_trans[c]) - refmodel), 0.0001);
                        g /= std::sqrt(dist * dist + double(epsm) * epsm);
                    }
                    const double a_ref = w_r * g;
                    diag = o.reference == 2 ? (a_ref + 1) * diag + a_ref : diag + a_ref;
                }
                if (o.sens) diag += ls.damp_ac[c] - 1.0;
            }
            double scale = 0;
            for (double v : dense) scale = std::max(scale, std::fabs(v));
            for (size_t k = 0; k < dense.size(); ++k)
                ASSERT_NEAR(stored[k], dense[k], 2e-6 * scale) << "entry " << k / n + 1 << ", " << k % n + 1;
        }
    }
}

TEST_F(Least_Squares_Test, LargeGridsTakeTheChunkedRoadToTheSameMatrix)
{
    // Above 999 cells the rows are formed chunk by chunk instead of in one loop; the matrix
    // must still be the dense product of the operators (the small grids above check the
    // one-loop road against the same oracle).
    Grid(12, 10, 9);
    Model_Arrays();
    LS_Method& ls = ds->LS_method;
    ls.extended_horizontal_filter = 1;
    ls.diagonal_filter_xy = 1;
    const int32_t n = 1080;
    ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, 0.1f, 0, ls.filter_val, 0, 0, 0, 0.1f, 0, 0,
                                              ds->rt_ref),
              0);
    const std::vector<double> stored = Dense_Filter(ls.filter_val, n);
    const std::vector<double> dense = Dense_Product(*ds, n, [](int, const Row&) { return 1.0; });
    for (size_t k = 0; k < dense.size(); ++k) ASSERT_NEAR(stored[k], dense[k], 1e-5) << k;
}
