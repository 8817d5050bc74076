// The element sensitivity kernel against dense products phi_r^T K phi_s, the potential
// vectors of a group of data, and the hit classes that form the groups.
#include "jacobian/element_sensitivity.h"
#include "jacobian/finite_element_jacobian.h"

#include "../forward/forward_fixture.h"

#include "core/data_set.h"
#include "forward/element_matrices.h"

#include <cmath>
#include <complex>
#include <random>

namespace {

// Three model blocks over 12 nodes: a tetrahedron in block 0, a hexahedron and a skipped list
// entry in block 1, nothing in block 2. Coefficients are random but keep the hexahedron's
// four body-diagonal pairs at zero, as the element file does.
struct Kernel_Fixture {
    static constexpr int nodes = 12;
    std::vector<int32_t> ia{1, 2, 4, 4}, ja{1, 0, 2};
    std::vector<int32_t> table;
    std::vector<int64_t> vtemp_start{0, Tetrahedron_Entries, Tetrahedron_Entries + Hexahedron_Entries};
    std::vector<float> vtemp;
    std::vector<int64_t> starts{0, 4, 12, 12};
    double K[2][8][8] = {};
    std::vector<int32_t> element_nodes[2] = {{7, 2, 10, 4}, {0, 3, 5, 1, 11, 8, 6, 9}};

    Kernel_Fixture()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> u(-1, 1);
        for (int e = 0; e < 2; ++e) {
            table.push_back(int32_t(element_nodes[e].size()));
            for (int a = 0; a < 8; ++a) table.push_back(a < int(element_nodes[e].size()) ? element_nodes[e][a] : 0);
        }
        auto fill = [&](int e, const int32_t(*pairs)[2], int count) {
            for (int q = 0; q < count; ++q) {
                const float k = u(random);
                vtemp.push_back(k);
                K[e][pairs[q][0]][pairs[q][1]] = K[e][pairs[q][1]][pairs[q][0]] = k;
            }
        };
        fill(0, Tetrahedron_Entry_Pairs, Tetrahedron_Entries);
        fill(1, Hexahedron_Entry_Pairs, Hexahedron_Entries);
    }

    Element_Kernel_Input Input() const
    {
        return {ia.data(), ja.data(), starts.data(), vtemp_start.data(), vtemp.data(), table.data(), 3};
    }

    // phi_r^T K_e phi_s over element e's nodes, dense, with complex potentials.
    std::complex<double> Dense(int e, const std::vector<std::complex<double>>& s,
                               const std::vector<std::complex<double>>& r) const
    {
        std::complex<double> sum = 0;
        const auto& nodes_e = element_nodes[e];
        for (size_t a = 0; a < nodes_e.size(); ++a)
            for (size_t b = 0; b < nodes_e.size(); ++b) sum += r[nodes_e[a]] * K[e][a][b] * s[nodes_e[b]];
        return sum;
    }
};

std::vector<std::complex<double>> Random_Field(std::mt19937& random, bool complex_field)
{
    std::uniform_real_distribution<double> u(-2, 2);
    std::vector<std::complex<double>> v(Kernel_Fixture::nodes);
    for (auto& x : v) x = {u(random), complex_field ? u(random) : 0.0};
    return v;
}

// Parts of a field as float vectors; `m` receivers interleaved node by node.
std::vector<float> Part(const std::vector<std::vector<std::complex<double>>>& fields, bool imaginary)
{
    const size_t m = fields.size();
    std::vector<float> out(Kernel_Fixture::nodes * m);
    for (size_t k = 0; k < m; ++k)
        for (int p = 0; p < Kernel_Fixture::nodes; ++p)
            out[p * m + k] = float(imaginary ? fields[k][p].imag() : fields[k][p].real());
    return out;
}

TEST(ElementKernel, TetrahedronAndHexahedronAgainstDenseProductsForEveryClass)
{
    const Kernel_Fixture f;
    const Element_Kernel_Input mesh = f.Input();
    std::mt19937 random(11);
    for (bool complex_field : {false, true}) {
        const auto s = Random_Field(random, complex_field);
        std::vector<std::vector<std::complex<double>>> r;
        for (int k = 0; k < 4; ++k) r.push_back(Random_Field(random, complex_field));
        const std::vector<float> s_re = Part({s}, false), s_im = Part({s}, true);
        std::vector<float> coupling(f.starts[3] + 16), coupling_i(coupling.size());
        // Class c uses receivers first ... first + m - 1; classes 0 and 1 the source vector.
        for (int c : {0, 1, 2, 3, 4}) {
            const int m = c == 4 ? 4 : c == 3 ? 2 : 1;
            const int first = c == 4 ? 0 : c == 3 ? 1 : c;
            std::vector<std::vector<std::complex<double>>> group(r.begin() + first, r.begin() + first + m);
            const std::vector<float> r_re = Part(group, false), r_im = Part(group, true);
            std::vector<float> rows(3 * 6, -9), rows_i(rows.size(), -9);
            if (complex_field) {
                Calculate_Element_Jacobian_Rows_Cmplx(mesh, 3, c, s_re.data(), s_im.data(), r_re.data(), r_im.data(),
                                                      coupling.data(), coupling_i.data(), rows.data(), rows_i.data());
            } else {
                // Array code 16 with unit resistivities leaves S itself.
                const std::vector<float> rt(3, 1.0f);
                Calculate_Element_Jacobian_Rows(mesh, 16, 3, first, c, {}, rt.data(), s_re.data(), r_re.data(),
                                                coupling.data(), rows.data());
            }
            for (int k = 0; k < m; ++k)
                for (int j = 0; j < 3; ++j) {
                    const std::complex<double> expected = j == 2 ? 0.0 : f.Dense(j, s, group[k]);
                    const float got = rows[3 + k * 3 + j];
                    SCOPED_TRACE(testing::Message() << "complex " << complex_field << " class " << c << " row " << k
                                                    << " block " << j);
                    if (complex_field) {
                        EXPECT_NEAR(got, -expected.real(), 1e-4 * (1 + std::abs(expected)));
                        EXPECT_NEAR(rows_i[3 + k * 3 + j], -expected.imag(), 1e-4 * (1 + std::abs(expected)));
                    } else {
                        EXPECT_NEAR(got, expected.real(), 1e-4 * (1 + std::abs(expected)));
                    }
                    if (j == 2) EXPECT_EQ(got, 0.0f); // a block without elements
                }
            EXPECT_EQ(rows[2], -9.0f); // rows before the group's are not touched
        }
    }
}

TEST(ElementKernel, RowFactorsAndTheDivisionByTheResistivity)
{
    const Kernel_Fixture f;
    std::mt19937 random(3);
    const auto s = Random_Field(random, false), r = Random_Field(random, false);
    const std::vector<float> s_re = Part({s}, false), r_re = Part({r}, false);
    std::vector<float> coupling(f.starts[3] + 16);
    const std::vector<float> rt{4.0f, 0.5f, 1.0f};
    const float gfacm[] = {0.25f}, rm[] = {8.0f}, error[] = {0.05f}, weight[] = {3.0f};
    struct Case {
        int appres_inv, errors;
        double factor;
    };
    for (const Case& c : {Case{0, 0, 1.0 / (0.25 * 8)}, Case{3, 0, 2.0 / (0.25 * 8)}, Case{1, 0, 3.0 * 2},
                          Case{2, 0, 3.0 / 0.25}, Case{0, 1, 1.0 / (0.25 * 8) / 0.05}}) {
        const Row_Factor_Input factors{c.appres_inv, c.errors, 2.0f, rm, gfacm, error, weight};
        EXPECT_NEAR(Array_Type_Factor(c.appres_inv, c.errors, 0, gfacm, rm, error, 2.0f, weight), c.factor,
                    1e-5 * c.factor);
        for (int array_code : {11, 16}) {
            std::vector<float> rows(3);
            Calculate_Element_Jacobian_Rows(f.Input(), array_code, 0, 0, 0, factors, rt.data(), s_re.data(),
                                            r_re.data(), coupling.data(), rows.data());
            for (int j = 0; j < 2; ++j) {
                const double S = f.Dense(j, s, r).real();
                // Array code 16: derivatives with respect to rho, whatever the data quantity.
                const double expected = array_code == 16 ? S / (rt[j] * rt[j]) : S * c.factor / rt[j];
                EXPECT_NEAR(rows[j], expected, 1e-4 * std::fabs(expected)) << c.appres_inv << " " << array_code;
            }
        }
    }
}

class Potential_Vectors_Test : public Forward_Test {
protected:
    static constexpr int64_t n = 5;
    static constexpr int sources = 8;
    std::vector<float> file;
    std::vector<int64_t> offsets;

    // Source x's row holds 100 x + p at node p; the rows lie in reverse order in the file, as
    // a solver road might write them.
    void SetUp() override
    {
        Forward_Test::SetUp();
        file.assign(size_t(sources * n), 0);
        for (int x = 0; x < sources; ++x) {
            offsets.push_back((sources - 1 - x) * n);
            for (int p = 0; p < n; ++p) file[offsets.back() + p] = float(100 * x + p);
        }
        Write_Floats(ds->potentials_nodes, file);
    }

    static float Phi(int x, int p) { return float(100 * x + p); }

    static Data_Point Datum(int electrodes, int c1, int c2, int p1, int p2, int p3 = 0)
    {
        Data_Point d;
        d.num_elec = electrodes;
        d.nc1 = c1, d.nc2 = c2, d.np1 = p1, d.np2 = p2, d.np3 = p3;
        d.current_dipole = c1, d.potential_dipole = p1;
        return d;
    }

    struct Vectors {
        int32_t result;
        std::vector<float> source, receivers, second;
    };

    // The vectors in memory mode and in disk mode, which must agree.
    Vectors Fill(const std::vector<Data_Point>& records, int hit_class, int first, int64_t value_count = -1)
    {
        Vectors out[2];
        File_Handle handle = Open_File_For_Reading(ds->potentials_nodes);
        std::vector<float> work(12 * n);
        for (int mode : {1, 0}) {
            Node_Potential_Store store{mode, n, offsets.data(), int64_t(offsets.size()), file.data(),
                                       value_count < 0 ? int64_t(file.size()) : value_count, handle, work.data(), 12};
            Vectors& v = out[mode];
            v.source.assign(n + 8, -1);
            v.receivers.assign(4 * n + 8, -1);
            v.second.assign(4 * n + 8, -1);
            v.result = Set_Potentials_Second_Electrode(*ds, records.data(), hit_class, first, store, v.source.data(),
                                                       v.receivers.data(), v.second.data());
        }
        Close_File(handle);
        if (value_count < 0) {
            EXPECT_EQ(out[0].result, out[1].result);
            EXPECT_EQ(out[0].source, out[1].source);
            EXPECT_EQ(out[0].receivers, out[1].receivers);
            EXPECT_EQ(out[0].second, out[1].second);
        }
        return out[1];
    }
};

TEST_F(Potential_Vectors_Test, SourcesReceiversAndTheirDifferences)
{
    // Two electrodes: phi(C1) and phi(P1) alone.
    auto v = Fill({Datum(2, 1, 99, 3, 98)}, 1, 0);
    ASSERT_EQ(v.result, 0);
    for (int p = 0; p < n; ++p) {
        EXPECT_EQ(v.source[p], Phi(1, p));
        EXPECT_EQ(v.receivers[p], Phi(3, p));
    }
    // Three electrodes: C1 alone as the source, P1 - P2 as the receiver.
    v = Fill({Datum(3, 2, 99, 4, 6)}, 0, 0);
    for (int p = 0; p < n; ++p) {
        EXPECT_EQ(v.source[p], Phi(2, p));
        EXPECT_EQ(v.receivers[p], Phi(4, p) - Phi(6, p));
    }
    // Four electrodes: C1 - C2.
    v = Fill({Datum(4, 5, 0, 7, 3)}, 1, 0);
    for (int p = 0; p < n; ++p) EXPECT_EQ(v.source[p], Phi(5, p) - Phi(0, p));
    // A group of four two-electrode data of one C1: four receivers interleaved; classes 2 to
    // 4 leave the source vector alone.
    const std::vector<Data_Point> group{Datum(2, 0, 99, 4, 98), Datum(2, 0, 99, 5, 98), Datum(2, 0, 99, 6, 98),
                                        Datum(2, 0, 99, 7, 98)};
    v = Fill(group, 4, 0);
    for (int p = 0; p < n; ++p)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v.receivers[p * 4 + k], Phi(4 + k, p));
    EXPECT_EQ(v.source[0], -1.0f);
    v = Fill(group, 3, 2);
    for (int p = 0; p < n; ++p)
        for (int k = 0; k < 2; ++k) EXPECT_EQ(v.receivers[p * 2 + k], Phi(6 + k, p));
}

TEST_F(Potential_Vectors_Test, VectorArraysAndDipoleSources)
{
    ds->array2 = 16;
    auto v = Fill({Datum(4, 1, 2, 3, 4, 5), Datum(4, 1, 2, 6, 4, 7)}, 3, 0);
    for (int p = 0; p < n; ++p) {
        EXPECT_EQ(v.receivers[2 * p], Phi(3, p) - Phi(4, p));
        EXPECT_EQ(v.second[2 * p], Phi(3, p) - Phi(5, p));
        EXPECT_EQ(v.second[2 * p + 1], Phi(6, p) - Phi(7, p));
    }
    ds->array2 = 11;
    ds->use_dipoles_fem = 1;
    // Dipole sources: the rows of the current and potential dipoles, no differences.
    v = Fill({Datum(4, 2, 3, 6, 7)}, 1, 0);
    for (int p = 0; p < n; ++p) {
        EXPECT_EQ(v.source[p], Phi(2, p));
        EXPECT_EQ(v.receivers[p], Phi(6, p));
    }
    EXPECT_EQ(v.second[0], -1.0f);
}

TEST_F(Potential_Vectors_Test, RowsOutsideTheStoreFail)
{
    // An electrode beyond the offsets, and a file cut short (both modes).
    EXPECT_EQ(Fill({Datum(2, 1, 99, sources, 98)}, 1, 0).result, 1);
    Write_Floats(ds->potentials_nodes, std::vector<float>(file.begin(), file.end() - 3 * n));
    const auto cut = Fill({Datum(2, 1, 99, 3, 98)}, 1, 0, int64_t(file.size()) - 3 * n);
    EXPECT_EQ(cut.result, 1); // source 1 lies in the last rows of the file
}

TEST(HitClasses, RunsOfDataOfOneCurrentSource)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    auto datum = [](int electrodes, int c1, int c2) {
        Data_Point d;
        d.num_elec = electrodes;
        d.nc1 = c1;
        d.nc2 = c2;
        return d;
    };
    struct Case {
        std::vector<Data_Point> data;
        int array2;
        std::vector<int32_t> classes;
    };
    const Data_Point a = datum(4, 1, 2);
    const Case cases[] = {
        {{a, a, a, a, a, a, a}, 11, {1, 4, 4, 4, 3, 3, 2}},
        {{datum(4, 1, 2), datum(4, 3, 2)}, 11, {0, 0}},
        // Pole-dipole and dipole-dipole data of one C1 are not one run, nor are four-electrode
        // data with another C2.
        {{datum(3, 1, 9), datum(4, 1, 2), datum(4, 1, 5)}, 11, {0, 0, 0}},
        {{datum(3, 1, 9), datum(3, 1, 8), datum(2, 1, 7)}, 11, {1, 2, 0}},
        // Vector arrays have no class 0.
        {{datum(4, 1, 2), datum(4, 3, 2), datum(4, 3, 2)}, 16, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        ds->mdata = int32_t(c.data.size());
        ds->array2 = c.array2;
        std::vector<int32_t> classes(c.data.size(), -1);
        const int32_t fours = Check_Data_Electrode_Hits(*ds, c.data.data(), classes.data());
        EXPECT_EQ(classes, c.classes);
        EXPECT_EQ(fours, int32_t(std::count(c.classes.begin(), c.classes.end(), 4)));
    }
    Destroy_Data_Set(ds);
}

TEST(HitClasses, ProgressMaskByNodes)
{
    const std::pair<int64_t, int32_t> cases[] = {{0, 63},        {499999, 63},   {600000, 31},  {1999999, 15},
                                                 {2000000, 7},   {7999999, 3},   {9000000, 1}};
    for (const auto& [nodes, mask] : cases) EXPECT_EQ(Progress_Mask_By_Nodes(nodes), mask) << nodes;
}

} // namespace
