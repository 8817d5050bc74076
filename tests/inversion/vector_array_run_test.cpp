// Vector-array surveys against the exact half-space: 10 x 10 surface electrodes 1 m apart, four
// current dipoles and 16 triples of perpendicular potential dipoles, every datum's two
// components the transfer resistances of a 100 ohm-m half-space (V = rho I / (2 pi r) of
// each point source). The forward model must give their amplitude and direction on both mesh
// types, and an inversion of them (with and without a fixed region) must run to its end,
// keep the half-space and list the calculated direction of every datum.
#include "inversion_run_fixture.h"
#include "../results/older_reader_walk.h"

#include "results/inverse_model_menu_read.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr double Rho = 100.0;
constexpr int Electrodes = 10;

struct Exact_Datum {
    Surface_Point c1, c2, p1, p2, p3;
    double first = 0, second = 0; // the two components (ohm)
    // Amplitude of perpendicular dipoles and the direction ratio first / amplitude.
    double Ratio() const { return first / std::hypot(first, second); }
};

double Point_Potential(const Surface_Point& source, const Surface_Point& at)
{
    return Rho / (2 * M_PI * std::hypot(source.x - at.x, source.y - at.y));
}

void Set_Components(Exact_Datum& e)
{
    auto difference = [&](const Surface_Point& q) {
        return Point_Potential(e.c1, e.p1) - Point_Potential(e.c1, q) - Point_Potential(e.c2, e.p1) +
               Point_Potential(e.c2, q);
    };
    e.first = difference(e.p2);
    e.second = difference(e.p3);
}

// The exact datum of a record as the reader left it (the reader sorts the data; the grid
// starts at 0 with 1 m lines, so the stored positions are the file's).
Exact_Datum Exact_Of(const Data_Point& p)
{
    Exact_Datum e;
    e.c1 = {p.xc1, p.yc1}, e.c2 = {p.xc2, p.yc2};
    e.p1 = {p.xp1, p.yp1}, e.p2 = {p.xp2, p.yp2}, e.p3 = {p.xp3, p.yp3};
    Set_Components(e);
    return e;
}

// Four current dipoles along the sides of the electrode grid; P1 on every second electrode
// of the inner rows, P2 one metre on in x and P3 one metre on in y.
std::vector<Exact_Datum> Exact_Data()
{
    const double last = Electrodes - 1;
    const Surface_Point corners[4] = {{0, 0}, {last, 0}, {0, last}, {last, last}};
    const int dipoles[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
    std::vector<Exact_Datum> data;
    for (const auto& d : dipoles)
        for (int j = 1; j <= 7; j += 2)
            for (int i = 1; i <= 7; i += 2) {
                Exact_Datum e;
                e.c1 = corners[d[0]], e.c2 = corners[d[1]];
                e.p1 = {double(i), double(j)}, e.p2 = {i + 1.0, double(j)}, e.p3 = {double(i), j + 1.0};
                Set_Components(e);
                data.push_back(e);
            }
    return data;
}

// The survey file: grid lines through the electrodes, the electrodes as point electrodes,
// the vector array of two component values, and optionally a fixed region of 100 ohm-m in
// one corner of the top layer; with `ip` > 0 both IP components of every datum that value
// (msec), the apparent IP of a half-space of that uniform chargeability.
std::string Vector_Survey_Text(const std::vector<Exact_Datum>& data, bool fixed_region, double ip = 0)
{
    char b[256];
    std::string text = Grid_Survey_Head("Vector array survey", Electrodes, Electrodes, 1.0, 0,
                                        "11\n16\nType of measurement (0=Two component,1=Amplitude and ratio)\n0\n");
    text += std::to_string(data.size()) + "\n";
    if (ip > 0) text += "IP present\nChargeability\nmsec\n0.12,1.0\n";
    for (const Exact_Datum& e : data) {
        std::snprintf(b, sizeof b, "4 %g %g %g %g %g %g %g %g %g %g %.9g %.9g", e.c1.x, e.c1.y, e.c2.x, e.c2.y,
                      e.p1.x, e.p1.y, e.p2.x, e.p2.y, e.p3.x, e.p3.y, e.first, e.second);
        text += b;
        if (ip > 0) std::snprintf(b, sizeof b, " %g %g", ip, ip), text += b;
        text += "\n";
    }
    if (fixed_region) text += "FIXED REGIONS\n1\nR\n0 0 0\n3 3 0.4\n100.0\n10.0\n";
    text += "0\n0\n0\n0\n0\n";
    return text;
}

// The vector figures of an inverse-model file's last iteration: the listed calculated
// directions, the three misfits and the unweighted direction misfit with its weight.
struct Vector_Section {
    std::vector<double> ratios;
    double total = -1, amplitude = -1, direction = -1, unweighted = -1, weight = -1;
};

Vector_Section Last_Vector_Section(const std::string& path, int32_t mdata)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    Vector_Section s;
    size_t at = lines.size();
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == "CALCULATED APPARENT RESISTIVITY RATIO") at = k;
    if (at == lines.size()) return s;
    size_t k = at + 1;
    for (; k < lines.size() && int32_t(s.ratios.size()) < mdata; ++k) {
        std::istringstream words(lines[k]);
        for (double v; words >> v;) s.ratios.push_back(v);
    }
    if (k < lines.size()) std::sscanf(lines[k].c_str(), "%lf,%lf,%lf", &s.total, &s.amplitude, &s.direction);
    // The summary lists the unweighted figure of every iteration; the last one is this section's.
    for (const std::string& line : lines)
        std::sscanf(line.c_str(), "Unweighted direction misfit at iteration %*d %lf, direction weight %lf", &s.unweighted,
                    &s.weight);
    return s;
}

// The figures of every iteration of an IP run's inverse-model file: the listed calculated IP
// directions, the unweighted resistivity direction misfit and the IP direction misfit.
struct IP_Iteration {
    std::vector<double> ip_ratios;
    double unweighted = -1, ip_direction = -1;
};

std::vector<IP_Iteration> IP_Iterations(const std::string& path, int32_t mdata)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<IP_Iteration> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].rfind("MODEL iteration ", 0) == 0) out.emplace_back();
        int n = 0;
        double unweighted = -1;
        if (std::sscanf(lines[k].c_str(), "Unweighted direction misfit at iteration %d %lf", &n, &unweighted) == 2 &&
            n >= 1 && size_t(n) <= out.size())
            out[size_t(n) - 1].unweighted = unweighted;
        if (lines[k] != "CALCULATED APPARENT IP RATIO" || out.empty()) continue;
        IP_Iteration& it = out.back();
        for (++k; k < lines.size() && int32_t(it.ip_ratios.size()) < mdata; ++k) {
            std::istringstream words(lines[k]);
            for (double v; words >> v;) it.ip_ratios.push_back(v);
        }
        double total = 0, amplitude = 0;
        if (k < lines.size()) std::sscanf(lines[k].c_str(), "%lf,%lf,%lf", &total, &amplitude, &it.ip_direction);
    }
    return out;
}

class Vector_Array_Run_Test : public Inversion_Run_Test {
protected:
    std::vector<Exact_Datum> exact = Exact_Data();

    std::string Write_Survey(const std::string& name, bool fixed_region, double ip = 0)
    {
        const std::string path = (root / name).string();
        std::ofstream(path) << Vector_Survey_Text(exact, fixed_region, ip);
        return path;
    }
};

} // namespace

// The forward model of the half-space itself, on the adaptive and on the rectangular mesh:
// its amplitudes against the exact ones, its directions against the exact ratios, and the
// first components alone (ordinary dipole data) as the mesh's own measure.
TEST_F(Vector_Array_Run_Test, ForwardModelGivesTheHalfSpaceComponentsOnBothMeshes)
{
    const std::string survey = Write_Survey("vector.dat", false);
    for (const int32_t rectangular : {0, 1}) {
        SCOPED_TRACE(rectangular ? "rectangular mesh" : "adaptive mesh");
        ASSERT_TRUE(Read_Survey(survey));
        Data_Set& ds = *Data_set;
        ASSERT_EQ(ds.mdata, int32_t(exact.size()));
        ASSERT_EQ(ds.num_vector_triplets, 16);
        ds.Semistructured.use_dense_rect_mesh = rectangular;
        ASSERT_EQ(ds.Set_Inversion_Model_Settings(main), 0);
        ASSERT_EQ(ds.Call_Start_SemiStructured(), 0);
        ds.Find_Max_Elements();
        Set_Initial_Settings_Data(ds);
        ds.LS_method.jacob = 0;
        const Model_Grid& g = ds.Model_grid;
        std::vector<float> rt(size_t(g.nmodel_blocks) + 1, float(Rho)), rm(2 * size_t(ds.mdata) + 1),
            direction(rm.size()), ydiff(rm.size());
        float misfit = 0;
        ASSERT_EQ(Forward_Model_Real(ds, 0, rt.data(), rm.data(), direction.data(), &misfit, ydiff.data(), main), 0);
        std::vector<double> amplitude_error, direction_error, first_error;
        for (int32_t i = 0; i < ds.mdata; ++i) {
            const Data_Point& p = ds.data_point[i];
            const Exact_Datum e = Exact_Of(p);
            amplitude_error.push_back(std::fabs(rm[size_t(i)] / Rho - 1) * 100);
            direction_error.push_back(std::fabs(direction[size_t(i)] - e.Ratio()));
            first_error.push_back(std::fabs((p.volt_c1p1 - p.volt_c1p2 - p.volt_c2p1 + p.volt_c2p2) / e.first - 1) * 100);
        }
        const Error_Spread a = Spread_Of(amplitude_error), d = Spread_Of(direction_error);
        const Error_Spread f = Spread_Of(first_error);
        std::printf("[figures] vector array forward model, %s mesh: amplitude %.3f / %.3f / %.3f %% (median / p90 / "
                    "max), direction ratio within %.4f; first component alone %.3f / %.3f / %.3f %%\n",
                    rectangular ? "rectangular" : "adaptive", a.median, a.p90, a.max, d.max, f.median, f.p90, f.max);
        // The rectangular mesh is coarser for these dipoles whatever the array (its ordinary
        // dipole values, the first components, are 1 % out at the median): there the
        // amplitudes must be as good as its own ordinary values.
        EXPECT_LE(a.median, rectangular ? f.median + 0.1 : 0.5);
        EXPECT_LE(a.p90, 1.5);
        EXPECT_LE(a.max, 3.0);
        EXPECT_LE(d.max, 0.01);
    }
}

// The default inversion of the exact data: it runs to its end, fits the data within 1 %,
// keeps every cell within 5 % of the half-space, lists every datum's calculated direction
// (the exact ratio) and the direction misfit before its weight, and its file reads back.
TEST_F(Vector_Array_Run_Test, DefaultInversionKeepsTheHalfSpaceAndListsTheDirections)
{
    const std::string survey = Write_Survey("vector.dat", false);
    const std::string inv = (root / "vector.inv").string();
    ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);
    const Data_Set& ds = *Data_set;
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_GE(file.iterations.size(), 1u);
    ASSERT_EQ(file.last_blocks.size(), size_t(ds.Model_grid.nmodel_blocks));
    const auto [low, high] = std::minmax_element(file.last_blocks.begin(), file.last_blocks.end());
    const Vector_Section v = Last_Vector_Section(inv, ds.mdata);
    ASSERT_EQ(v.ratios.size(), exact.size());
    double worst = 0;
    for (int32_t i = 0; i < ds.mdata; ++i)
        worst = std::max(worst, std::fabs(v.ratios[size_t(i)] - Exact_Of(ds.data_point[i]).Ratio()));
    std::printf("[figures] vector array inversion: %zu iterations, amplitude misfit %.3f %%, direction misfit "
                "%.5f (weighted %.5f, weight %.5f), blocks %.2f .. %.2f ohm-m, listed directions within %.4f\n",
                file.iterations.size(), v.amplitude * 100, v.unweighted, v.direction, v.weight, double(*low),
                double(*high), worst);
    EXPECT_GE(*low, 0.95 * Rho);
    EXPECT_LE(*high, 1.05 * Rho);
    EXPECT_GE(v.amplitude, 0.0);
    EXPECT_LE(v.amplitude, 0.01);
    EXPECT_LE(worst, 0.01);
    // Amplitudes of one half-space hardly vary: the weight sits at its floor, and the
    // direction misfit shows before it.
    EXPECT_FLOAT_EQ(float(v.weight), 0.001f);
    EXPECT_GT(v.unweighted, 0.0);
    EXPECT_LE(v.unweighted, 0.01);
    EXPECT_NEAR(v.direction, v.unweighted * v.weight, 1e-5);

    std::ifstream in(inv);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(Read_Inverse_Model_Text(main, (root / "copy.inv").string(), text.str()));
    EXPECT_EQ(Data_set->nitcount, int32_t(file.iterations.size()));
}

// A short run on the rectangular mesh with a fixed region: the records exist there too.
TEST_F(Vector_Array_Run_Test, FixedRegionRunOnTheRectangularMesh)
{
    const std::string survey = Write_Survey("vector_fixed.dat", true);
    before_run = [](Data_Set& d) {
        d.Semistructured.use_dense_rect_mesh = 1;
        d.LS_method.nit = 1;
    };
    const std::string inv = (root / "vector_fixed.inv").string();
    ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_EQ(Data_set->Fix_regions.nfix, 1);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);
    const Vector_Section v = Last_Vector_Section(inv, int32_t(exact.size()));
    ASSERT_EQ(v.ratios.size(), exact.size());
    for (int32_t i = 0; i < Data_set->mdata; ++i)
        EXPECT_NEAR(v.ratios[size_t(i)], Exact_Of(Data_set->data_point[i]).Ratio(), 0.01) << "datum " << i + 1;
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_FALSE(file.last_blocks.empty());
    for (float b : file.last_blocks) EXPECT_NEAR(b, Rho, 0.05 * Rho);

    // The file as the program of one earlier version wrote it, with the unweighted figure on a
    // line of its own after every line of three misfits: read whole, every iteration.
    std::ifstream in(inv);
    std::stringstream earlier;
    bool figures_due = false; // after the direction caption or a ratio list
    for (std::string line; std::getline(in, line);) {
        earlier << line << "\n";
        if (line.rfind("Direction component used", 0) == 0 || line.find(" RATIO") != std::string::npos) figures_due = true;
        double a = 0, b = 0, c = 0;
        if (figures_due && std::sscanf(line.c_str(), "%lf,%lf,%lf", &a, &b, &c) == 3) {
            earlier << "Unweighted direction misfit  0.00100, direction weight  1.00000\n";
            figures_due = false;
        }
    }
    ASSERT_NE(earlier.str().find("Unweighted direction misfit  0.00100"), std::string::npos);
    // The earlier release's reader found no iteration in that layout.
    const Older_Reader_Walk older = Walk_As_Older_Reader(earlier.str(), Older_Reader_Counts_Of(*Data_set));
    EXPECT_FALSE(older.read);
    EXPECT_EQ(older.refused.rfind("holds no iteration", 0), 0u) << older.refused;
    ASSERT_TRUE(Read_Inverse_Model_Text(main, (root / "vector_earlier.inv").string(), earlier.str()));
    EXPECT_EQ(Data_set->nitcount_inv, int32_t(file.iterations.size()));
}

// IP of a uniformly chargeable half-space (100 ohm-m, 50 msec): the apparent IP of every
// component is the chargeability, so the IP direction of every datum is its resistivity
// direction. Under both IP models (linear perturbation and complex conductivity) the run
// inverts to its end, and every iteration lists the calculated IP direction of every datum
// within 0.01 of the exact ratio, with direction misfits (resistivity and IP) under 0.01.
TEST_F(Vector_Array_Run_Test, IPRunListsTheCalculatedIPDirectionsUnderBothIPModels)
{
    const std::string survey = Write_Survey("vector_ip.dat", false, 50.0);
    for (const int32_t complex : {0, 1}) {
        SCOPED_TRACE(complex ? "complex IP model" : "linear-perturbation IP model");
        before_run = [complex](Data_Set& d) {
            d.LS_method.complex_forward_model = complex;
            d.LS_method.nit = 2;
        };
        const std::string inv = (root / (complex ? "vector_ip_complex.inv" : "vector_ip_linear.inv")).string();
        ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        Expect_Older_Reader_Reads(inv, *Data_set);
        const Data_Set& ds = *Data_set;
        ASSERT_GT(ds.Data_ip.typeip, 0);
        const std::vector<IP_Iteration> its = IP_Iterations(inv, ds.mdata);
        ASSERT_EQ(its.size(), size_t(Count_Lines_Containing(inv, "MODEL iteration ")));
        ASSERT_GE(its.size(), 2u);
        double worst_ratio = 0, worst_unweighted = 0, worst_ip_direction = 0;
        for (size_t n = 0; n < its.size(); ++n) {
            SCOPED_TRACE("iteration section " + std::to_string(n + 1));
            ASSERT_EQ(its[n].ip_ratios.size(), exact.size());
            for (int32_t i = 0; i < ds.mdata; ++i) {
                const double e = std::fabs(its[n].ip_ratios[size_t(i)] - Exact_Of(ds.data_point[i]).Ratio());
                worst_ratio = std::max(worst_ratio, e);
                EXPECT_LE(e, 0.01) << "datum " << i + 1;
            }
            worst_unweighted = std::max(worst_unweighted, its[n].unweighted);
            worst_ip_direction = std::max(worst_ip_direction, its[n].ip_direction);
            EXPECT_GE(its[n].unweighted, 0.0);
            EXPECT_LE(its[n].unweighted, 0.01);
            EXPECT_GE(its[n].ip_direction, 0.0);
            EXPECT_LE(its[n].ip_direction, 0.01);
        }
        std::printf("[figures] vector IP, %s model: %zu sections, IP ratios within %.4f, unweighted direction misfit "
                    "at most %.5f, IP direction misfit at most %.5f\n",
                    complex ? "complex" : "linear-perturbation", its.size(), worst_ratio, worst_unweighted,
                    worst_ip_direction);
    }
}
