// Exports of a loaded iteration: XYZ and XYZC against the blocks and the model, the misfit
// listing's columns, proposed names, Cancel and files that cannot be created or do not fit
// (with the L-curve files), and the VTK files read back by VTK's own legacy reader.
#include "file_size_limit.h"
#include "test_folders.h"
#include "tests/data/survey_fixture.h"

#include "results/lcurve_fit.h"
#include "results/model_exports.h"

#include "core/file_names.h"
#include "platform/script.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Text_Of(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines_Of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The numbers of a line, commas taken as blanks.
std::vector<double> Numbers_Of(std::string line)
{
    for (char& c : line)
        if (c == ',') c = ' ';
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

} // namespace

class Model_Export_Test : public Survey_Test {
protected:
    std::filesystem::path folder;

    void Adjust_Limits(Limits_Record& lim) override { lim.nmodel_max = 1000; }

    void SetUp() override
    {
        Survey_Test::SetUp();
        folder = std::filesystem::path(Private_Temp_Dir()) / "model_exports";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Copy_Text(ds->namefile_inv, sizeof ds->namefile_inv, (folder / "site.inv").c_str());
        Copy_Text(ds->main_title, sizeof ds->main_title, "Export survey");
    }

    void TearDown() override
    {
        Unload_Script();
        Survey_Test::TearDown();
    }

    // nx x ny blocks of width `width` (file units) in every layer between the depths, in a
    // frame of unit `unit` from (x0, y0); the model values differ from block to block, and
    // electrodes stand on the grid nodes of the first and last y line (every third unused).
    void Build_Grid(int nx, int ny, const std::vector<double>& depths, double width, double unit = 1, double x0 = 0,
                    double y0 = 0)
    {
        Data_Set& d = *ds;
        d.spxx = unit;
        d.x_origin = x0;
        d.y_origin = y0;
        Model_Grid& g = d.Model_grid;
        const int nz = int(depths.size()) - 1;
        g.ngridx = nx + 1;
        g.ngridy = ny + 1;
        for (int i = 0; i <= nx; ++i) g.xgrid[i] = i * width / unit;
        for (int j = 0; j <= ny; ++j) g.ygrid[j] = j * width / unit;
        g.nlayers = nz;
        g.nblockx = nx, g.nblocky = ny, g.nblockz = nz;
        for (int l = 0; l <= nz; ++l) g.zdepth[l] = float(depths[size_t(l)] / unit);
        for (int l = 0; l < nz; ++l) g.nblockx_layer[l] = nx, g.nblocky_layer[l] = ny;
        g.nmodel_blocks = nx * ny * nz;
        for (int b = 0; b < g.nmodel_blocks; ++b) {
            const int i = b % nx, j = (b / nx) % ny, l = b / (nx * ny);
            const float x1 = float(g.xgrid[i]), x2 = float(g.xgrid[i + 1]), y1 = float(g.ygrid[j]),
                        y2 = float(g.ygrid[j + 1]);
            const float cx[4] = {x1, x1, x2, x2}, cy[4] = {y1, y2, y2, y1};
            Model_Block& m = g.blocks[b];
            for (int c = 0; c < 8; ++c) {
                m.x[c] = cx[c % 4];
                m.y[c] = cy[c % 4];
                m.z[c] = g.zdepth[c < 4 ? l : l + 1];
            }
            m.xc = (x1 + x2) / 2, m.yc = (y1 + y2) / 2, m.zc = (g.zdepth[l] + g.zdepth[l + 1]) / 2;
            g.blocks_topo[b] = m;
            d.rt[b] = float(10.0 * std::pow(1.07, b));
            d.ip_model[b] = 1.0f + 0.5f * float(b);
        }
        d.num_point_elecs = 0;
        for (int j : {0, ny})
            for (int i = 0; i <= nx; ++i) {
                Point_Electrode& e = d.point_elec[d.num_point_elecs];
                e.xloc = g.xgrid[i], e.yloc = g.ygrid[j], e.zloc = 0, e.dloc = 0;
                e.used_flag = d.num_point_elecs % 3 == 0 ? 0 : 2;
                ++d.num_point_elecs;
            }
    }

    // Topography: the blocks hang from the ground h(x, y) (file units), and the electrodes
    // keep their elevations relative to the mean height `average`, as a read leaves them.
    void Add_Topography(const std::function<double(double, double)>& h, double average)
    {
        Data_Set& d = *ds;
        Model_Grid& g = d.Model_grid;
        d.point_elec_topography = 1;
        for (int b = 0; b < g.nmodel_blocks; ++b) {
            Model_Block& t = g.blocks_topo[b];
            t = g.blocks[b];
            for (int c = 0; c < 8; ++c)
                t.z[c] = float(h(t.x[c] * d.spxx + d.x_origin, t.y[c] * d.spxx + d.y_origin) / d.spxx - t.z[c]);
        }
        for (int k = 0; k < d.num_point_elecs; ++k) {
            Point_Electrode& e = d.point_elec[k];
            e.zloc = (h(e.xloc * d.spxx + d.x_origin, e.yloc * d.spxx + d.y_origin) - average) / d.spxx;
        }
    }

    // Runs a writer with `answers` as the script for its chooser.
    int Run(const std::function<int()>& writer, const std::string& answers)
    {
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Load_Script_Text(answers.c_str(), folder.c_str()), 0);
        const int result = writer();
        Unload_Script();
        return result;
    }

    std::vector<std::string> Box_Texts() const
    {
        std::vector<std::string> texts;
        for (const Shown_Box& b : Message_Box_Transcript()) texts.push_back(b.text);
        return texts;
    }

    // The VTK files of iteration 2 as `name`, then VTK's reader on them against the model:
    // `points` model points (-1: not checked), the electrodes where they must stand.
    void Check_With_VTK(const std::string& name, long points, const std::vector<std::array<double, 3>>& electrodes,
                        bool on_top)
    {
        ASSERT_EQ(Run([&] { return Save_Inverse_Model_VTK(*ds, 2); }, "file " + name + "\n"), 0);
        const std::filesystem::path model = folder / name;
        const std::filesystem::path elec = folder / (model.stem().string() + "_Elec.vtk");
        ASSERT_TRUE(std::filesystem::exists(elec));
        std::ostringstream json;
        json.precision(17);
        json << "{\"model\": \"" << model.string() << "\", \"electrodes\": \"" << elec.string() << "\"";
        if (points >= 0) json << ", \"points\": " << points;
        json << ", \"on_top\": " << (on_top ? "true" : "false") << ", \"values\": [";
        for (int b = 0; b < ds->Model_grid.nmodel_blocks; ++b) json << (b ? ", " : "") << ds->rt[b];
        json << "], \"electrode_points\": [";
        for (size_t k = 0; k < electrodes.size(); ++k)
            json << (k ? ", " : "") << "[" << electrodes[k][0] << ", " << electrodes[k][1] << ", " << electrodes[k][2]
                 << "]";
        json << "]}";
        const std::filesystem::path expect = folder / (name + ".json"), out = folder / (name + ".out");
        std::ofstream(expect) << json.str();
        // Debian's interpreter is the one python3-vtk9 installs into.
        const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        const std::filesystem::path checker = std::filesystem::path(__FILE__).parent_path() / "vtk_check.py";
        const std::string command = python + " " + checker.string() + " " + expect.string() + " > " + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 77) GTEST_SKIP() << Text_Of(out);
        EXPECT_EQ(code, 0) << Text_Of(out);
    }

    // The chosen electrodes where the file must put them: flat, at their stored elevation.
    std::vector<std::array<double, 3>> Electrodes_At(const std::function<double(const Point_Electrode&)>& z) const
    {
        std::vector<std::array<double, 3>> out;
        for (int k = 0; k < ds->num_point_elecs; ++k) {
            const Point_Electrode& e = ds->point_elec[k];
            if (ds->vtk_unused_electrodes == 0 && e.used_flag <= 0) continue;
            out.push_back({e.xloc * ds->spxx + ds->x_origin, e.yloc * ds->spxx + ds->y_origin, z(e)});
        }
        return out;
    }
};

TEST_F(Model_Export_Test, VtkFilesOfAFlatModelReadBackByVtk)
{
    Build_Grid(5, 4, {0, 1, 2.5, 4.5}, 2.0, 2.0, 100, 50);
    for (int every : {0, 1}) {
        ds->vtk_unused_electrodes = every;
        Check_With_VTK("flat" + std::to_string(every) + ".vtk", 6 * 5 * 4,
                       Electrodes_At([&](const Point_Electrode& e) { return e.zloc * ds->spxx; }), false);
    }
}

// 10 km x 10 km x 1 km in metres: far beyond the extent at which one packed 64-bit key per
// corner stays exact, so distinct corners must still be told apart.
// Electrodes in boreholes: both electrode files put a buried electrode its depth below its
// elevation (z = elevation - depth), as the model's z are heights.
TEST_F(Model_Export_Test, BuriedElectrodesStandAtTheirDepths)
{
    Build_Grid(5, 4, {0, 1, 2.5, 4.5}, 2.0, 2.0, 100, 50);
    ds->vtk_unused_electrodes = 1;
    ds->num_subsurface_elecs = 0;
    for (int k = 0; k < ds->num_point_elecs; ++k) {
        Point_Electrode& e = ds->point_elec[k];
        e.zloc = 0.25;
        e.dloc = 0.5 * k;
        ds->num_subsurface_elecs += e.dloc > 0;
    }
    Check_With_VTK("holes.vtk", 6 * 5 * 4,
                   Electrodes_At([&](const Point_Electrode& e) { return (e.zloc - e.dloc) * ds->spxx; }), false);
    ASSERT_EQ(Run([&] { return Save_Model_Voxler_XYZC(*ds, 2); }, "file holes.dat\n"), 0);
    const std::vector<std::string> lines = Lines_Of(Text_Of(folder / "holes_Elec.dat"));
    ASSERT_EQ(lines.size(), size_t(ds->num_point_elecs) + 1);
    for (int k = 0; k < ds->num_point_elecs; ++k) {
        const std::vector<double> v = Numbers_Of(lines[size_t(k) + 1]);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_NEAR(v[2], (0.25 - 0.5 * k) * 2.0, 5e-5) << k;
    }
}

TEST_F(Model_Export_Test, VtkFilesOfATenKilometreModel)
{
    Build_Grid(10, 10, {0, 100, 300, 600, 1000}, 1000.0, 1.0, 500000, 6000000);
    Check_With_VTK("wide.vtk", 11 * 11 * 5, Electrodes_At([](const Point_Electrode& e) { return e.zloc; }), false);
}

// Coordinates wider than the twelve columns of a field (a frame 2e8 units out) stay apart,
// and a frame too far out to place every corner on the 0.001 grid in 64 bits is refused
// with a box and leaves no file, rather than being written with wrapped positions.
TEST_F(Model_Export_Test, VtkFieldsOfWideCoordinatesStayApartAndUnplaceableFramesAreRefused)
{
    Build_Grid(3, 2, {0, 1, 2}, 10.0, 1.0, -200000000, 100000000);
    Check_With_VTK("far.vtk", 4 * 3 * 3, Electrodes_At([](const Point_Electrode& e) { return e.zloc; }), false);

    Build_Grid(3, 2, {0, 1, 2}, 10.0, 1.0, 1e13, 0);
    EXPECT_EQ(Run([&] { return Save_Inverse_Model_VTK(*ds, 2); }, "file beyond.vtk\n"), 1);
    EXPECT_EQ(Box_Texts(), std::vector<std::string>{
                               "The model's corners lie too far out to be written\nto a thousandth of a unit."});
    EXPECT_FALSE(std::filesystem::exists(folder / "beyond.vtk"));
    EXPECT_FALSE(std::filesystem::exists(folder / "beyond_Elec.vtk"));
}

// With topography the model's points are heights under the ground; the electrodes stand on
// that surface, not at their elevation relative to the survey's mean height.
TEST_F(Model_Export_Test, VtkElectrodesStandOnTheTopographyOfTheModel)
{
    Build_Grid(4, 3, {0, 1, 3}, 5.0, 1.0, 20, 10);
    auto ground = [](double x, double y) { return 250 + 0.8 * x - 0.3 * y; };
    Add_Topography(ground, 260);
    ds->vtk_unused_electrodes = 1;
    Check_With_VTK("hill.vtk", -1, Electrodes_At([&](const Point_Electrode& e) {
                       return ground(e.xloc + ds->x_origin, e.yloc + ds->y_origin);
                   }),
                   true);
}

// Corners merge exactly when they fall on the same thousandth of a file unit.
TEST_F(Model_Export_Test, CornersMergeOnTheSameThousandth)
{
    struct Case {
        double a, b;
        bool same;
    } const cases[] = {{10.0001, 10.0004, true}, {10.0004, 10.0006, false}, {10.0, 10.0, true}, {0.0, 0.001, false}};
    Data_Set& d = *ds;
    d.xminv = d.yminv = d.zminv = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(Corner_Key_Of(d, c.a, 0, 0) == Corner_Key_Of(d, c.b, 0, 0), c.same);
        EXPECT_EQ(Corner_Key_Of(d, 0, c.a, 3) == Corner_Key_Of(d, 0, c.b, 3), c.same);
    }
    // Far apart on a wide frame: still one integer step is one point more.
    d.xminv = 500000, d.yminv = 6000000, d.zminv = -1000;
    EXPECT_FALSE(Corner_Key_Of(d, 510000, 6010000, 0) == Corner_Key_Of(d, 510000, 6010000, -0.001));
    EXPECT_TRUE(Corner_Key_Of(d, 500000, 6000000, 0) < Corner_Key_Of(d, 510000, 6010000, 0.001));
}

// The electrode file replaces a ".vtk" ending and keeps any other name whole.
TEST_F(Model_Export_Test, VtkElectrodeFileBesideTheModelFile)
{
    Build_Grid(2, 2, {0, 1}, 1.0);
    struct Case {
        const char* chosen;
        const char* electrodes;
    } const cases[] = {{"m.vtk", "m_Elec.vtk"}, {"model", "model_Elec.vtk"}, {"a.b", "a.b_Elec.vtk"}, {"M.VTK", "M_Elec.vtk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ASSERT_EQ(Run([&] { return Save_Inverse_Model_VTK(*ds, 1); }, std::string("file ") + c.chosen + "\n"), 0);
        EXPECT_TRUE(std::filesystem::exists(folder / c.electrodes));
        EXPECT_EQ(Box_Texts(), std::vector<std::string>{"Output elec vtk files are :-\n" + (folder / c.chosen).string() +
                                                        "\n" + (folder / c.electrodes).string() + "\n"});
    }
}

TEST_F(Model_Export_Test, XyzLinesAreTheBlockCentresAndTheModel)
{
    Build_Grid(3, 2, {0, 1, 2.5}, 2.0, 2.0, 100, 50);
    ds->Data_ip.typeip = 1;
    ds->nitcount = 2;
    ASSERT_EQ(Run([&] { return Save_Model_XYZ(*ds); }, "file out.xyz\n"), 0);
    EXPECT_EQ(Box_Texts(), std::vector<std::string>{"Output xyz file is :- " + (folder / "out.xyz").string() + "\n"});
    const std::string text = Text_Of(folder / "out.xyz");
    const std::string head = "/Name of survey line is Export survey\n/Number of blocks is 12\n/Results for iteration 2\n"
                             "       X            Y        Depth       Resistivity         I.P.\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    ASSERT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = Lines_Of(text.substr(head.size()));
    ASSERT_EQ(lines.size(), 12u);
    for (int b = 0; b < 12; ++b) {
        const Model_Block& m = ds->Model_grid.blocks[b];
        const std::vector<double> v = Numbers_Of(lines[size_t(b)]);
        ASSERT_EQ(v.size(), 5u);
        EXPECT_NEAR(v[0], m.xc * 2.0 + 100, 5e-5);
        EXPECT_NEAR(v[1], m.yc * 2.0 + 50, 5e-5);
        EXPECT_NEAR(v[2], m.zc * 2.0, 5e-5);
        EXPECT_NEAR(v[3], ds->rt[b], 5e-4);
        EXPECT_NEAR(v[4], ds->ip_model[b], 5e-4);
    }
}

TEST_F(Model_Export_Test, XyzcFilesLinearAndLogarithmicWithAndWithoutIP)
{
    Build_Grid(2, 2, {0, 1, 3}, 2.0, 2.0, 100, 50);
    ds->rt[3] = -1.0f; // a logarithmic file writes it as it is
    struct Case {
        int ip, log;
        const char* caption;
    } const cases[] = {
        {0, 0, "\"X\",\"Y\",\"Z\",\"Model Resistivity\""},
        {0, 1, " \"X\",\"Y\",\"Z\",\"Model Log10 Resis\""},
        {1, 0, "\"X\",\"Y\",\"Z\",\"Model Resistivity\",\"Model IP\""},
        {1, 1, "\"X\",\"Y\",\"Z\",\"Model Log10 Resis\",\"Model IP\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ds->Data_ip.typeip = c.ip;
        ds->xyzc_log10 = c.log;
        const std::string name = "m" + std::to_string(c.ip) + std::to_string(c.log) + ".dat";
        ASSERT_EQ(Run([&] { return Save_Model_Voxler_XYZC(*ds, 2); }, "file " + name + "\n"), 0);
        const std::filesystem::path electrodes = folder / ("m" + std::to_string(c.ip) + std::to_string(c.log) + "_Elec.dat");
        EXPECT_EQ(Box_Texts(), std::vector<std::string>{"Output xyz files are :-\n" + (folder / name).string() + "\n" +
                                                        electrodes.string() + "\n"});
        const std::vector<std::string> lines = Lines_Of(Text_Of(folder / name));
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[0], c.caption);
        for (int b = 0; b < 8; ++b) {
            const Model_Block& m = ds->Model_grid.blocks[b];
            const std::vector<double> v = Numbers_Of(lines[size_t(b) + 1]);
            ASSERT_EQ(v.size(), size_t(4 + c.ip));
            EXPECT_NEAR(v[0], m.xc * 2.0 + 100, 5e-5);
            EXPECT_NEAR(v[1], m.yc * 2.0 + 50, 5e-5);
            EXPECT_NEAR(v[2], -m.zc * 2.0, 5e-5);
            const bool log = c.log && ds->rt[b] > 0;
            EXPECT_NEAR(v[3], log ? std::log10(ds->rt[b]) : ds->rt[b], log ? 5e-7 : 5e-4);
            if (c.ip) EXPECT_NEAR(v[4], ds->ip_model[b], 5e-4);
        }
        EXPECT_EQ(lines[4], "    103.0000      53.0000      -0.5000       -1.000" + std::string(c.ip ? "     2.500" : ""))
            << "non-positive block, linear format";
        const std::vector<std::string> e = Lines_Of(Text_Of(electrodes));
        ASSERT_EQ(e.size(), size_t(ds->num_point_elecs) + 1);
        EXPECT_EQ(e[0], " \"X\",\"Y\",\"Z\",\"Electrode Colour\"");
        EXPECT_EQ(e[1], "      100.0000        50.0000         0.0000  1000000.0");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "m11_Res_Model_Reso_XYZC.dat")) << "no resolution values were read";

    // Resolution values read with the model: their file beside it.
    Sens_Reso& s = ds->Sens_reso;
    std::vector<float> reso(8), reso_ip(8);
    for (int b = 0; b < 8; ++b) reso[size_t(b)] = 0.1f * float(b), reso_ip[size_t(b)] = 0.05f * float(b);
    s.reso_values() = reso.data();
    s.reso_ip_values() = reso_ip.data();
    s.reso_read = 1;
    s.reso_ip_read = 1;
    const int result = Run([&] { return Save_Model_Voxler_XYZC(*ds, 2); }, "file r.dat\n");
    s.reso_values() = s.reso_ip_values() = nullptr;
    ASSERT_EQ(result, 0);
    const std::vector<std::string> r = Lines_Of(Text_Of(folder / "r_Res_Model_Reso_XYZC.dat"));
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0], " \"X\",\"Y\",\"Z\",\"Resoution Resistivity\",\"Resoution IP\"");
    EXPECT_EQ(r[3], "    101.0000      53.0000      -0.5000     0.200000     0.100000");
}

// Mixed electrode counts give the C2 columns on every line; IP columns in the data's unit.
TEST_F(Model_Export_Test, MisfitListingColumns)
{
    Build_Grid(2, 2, {0, 1}, 1.0);
    Data_Set& d = *ds;
    d.mdata = 3;
    Data_Point* p = d.data_point;
    const int counts[3] = {4, 3, 2};
    const float value[3] = {100, 50, 20}, calculated[3] = {110, 50, 25}, ip[3] = {0.010f, 0.020f, 0.005f};
    for (int i = 0; i < 3; ++i) {
        p[i].num_elec = counts[i];
        p[i].xc1 = 0, p[i].xc2 = 1, p[i].xp1 = 2, p[i].xp2 = 3;
        p[i].value = value[i];
        p[i].ip = ip[i];
        d.rmf[i] = calculated[i];
        d.ipmf[i] = 7.5f;
    }
    struct Case {
        int typeip;
        float setting1, setting2;
    } const cases[] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeip);
        d.Data_ip.typeip = c.typeip;
        d.Data_ip.ip_setting1 = c.setting1, d.Data_ip.ip_setting2 = c.setting2;
        const std::string name = "misfit" + std::to_string(c.typeip) + ".txt";
        ASSERT_EQ(Run([&] { return Save_Data_Misfits(d, 2); }, "file " + name + "\n"), 0);
        EXPECT_EQ(Box_Texts(), std::vector<std::string>{"Data saved in file\n" + (folder / name).string() + "\n"});
        const std::vector<std::string> lines = Lines_Of(Text_Of(folder / name));
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "Listing of measured and calculated data values for iteration 2");
        EXPECT_EQ(lines[2].rfind("                XC1         YC1         XC2", 0), 0u);
        EXPECT_NE(lines[2].find("App.Res.err.(%)"), std::string::npos);
        for (int i = 0; i < 3; ++i) {
            const std::vector<double> v = Numbers_Of(lines[size_t(i) + 3]);
            ASSERT_EQ(v.size(), size_t(1 + 8 + 3 + (c.typeip ? 3 : 0)));
            EXPECT_EQ(v[0], i + 1);
            EXPECT_NEAR(v[10], calculated[i], 5e-4);
            EXPECT_NEAR(v[11], 100 * std::log(double(value[i]) / calculated[i]), 5e-4);
            if (!c.typeip) continue;
            const double observed = c.typeip == 1 ? ip[i] * 1000.0 : ip[i] / (1.0 - ip[i]) * 100.0;
            EXPECT_NEAR(v[12], observed, 2e-3);
            EXPECT_NEAR(v[13], 7.5, 5e-4);
            EXPECT_NEAR(v[14], v[12] - v[13], 2e-3);
        }
    }
}

// Each export proposes its name from the inverse-model file; Cancel writes nothing, and a
// file that cannot be created is named in a box and no success is reported.
TEST_F(Model_Export_Test, ProposedNamesCancelAndFilesThatCannotBeCreated)
{
    Build_Grid(2, 2, {0, 1}, 1.0);
    ds->mdata = 1;
    ds->data_point[0].num_elec = 2;
    ds->data_point[0].value = ds->rmf[0] = 10;
    ds->Data_ip.typeip = 1;
    ds->xyzc_log10 = 1;
    struct Case {
        const char* suffix;
        std::function<int()> writer;
    } const cases[] = {
        {"_model.xyz", [&] { return Save_Model_XYZ(*ds); }},
        {"_Iter2_LogRes_IP_Model_XYZC.dat", [&] { return Save_Model_Voxler_XYZC(*ds, 2); }},
        {"_iter2_data_misfit.txt", [&] { return Save_Data_Misfits(*ds, 2); }},
        {"_Iter2_Res_IP_Model.vtk", [&] { return Save_Inverse_Model_VTK(*ds, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(Run(c.writer, "cancel-file\n"), -1);
        EXPECT_EQ(std::string(ds->file_name_buffer), (folder / (std::string("site") + c.suffix)).string());
        EXPECT_TRUE(Box_Texts().empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 0);

        EXPECT_EQ(Run(c.writer, "file missing/out.txt\n"), 1);
        EXPECT_EQ(Box_Texts(), std::vector<std::string>{"Cannot create file\n" + (folder / "missing/out.txt").string() +
                                                         "\nThe folder does not exist.\n"});
    }
    // A name without a point gets the suffix appended whole.
    Copy_Text(ds->namefile_inv, sizeof ds->namefile_inv, (folder / "plain").c_str());
    EXPECT_EQ(Run(cases[0].writer, "cancel-file\n"), -1);
    EXPECT_EQ(std::string(ds->file_name_buffer), (folder / "plain_model.xyz").string());
}

// Each export over earlier files of the names it writes, on a disk too small for the new
// file: the export fails and says so, why, and that the earlier file is kept; every earlier
// file is as it was, and nothing of the new one is left beside it.
TEST_F(Model_Export_Test, AnExportThatDoesNotFitKeepsTheEarlierFile)
{
    Build_Grid(3, 2, {0, 1, 2}, 1.0);
    ds->mdata = 4;
    for (int i = 0; i < ds->mdata; ++i) {
        Data_Point& d = ds->data_point[i];
        d.num_elec = 4;
        d.xc1 = 0, d.xc2 = 1, d.xp1 = 2, d.xp2 = 3;
        d.value = float(10 + i), ds->rmf[i] = float(11 + i);
    }
    LCurve_Settings& lc = ds->LCurve;
    lc.npts = 6;
    lc.type_function = 3; // six parameters for six points
    for (int k = 0; k < lc.npts; ++k) {
        lc.points[0][k] = 1 + k, lc.points[1][k] = 2.0 / (1 + k) + 0.1, lc.points[2][k] = 0.1 / (k + 1);
    }
    const std::string reason = "File too large.\nThe earlier file of that name is kept.\n";
    struct Case {
        const char* file;                // the file the export writes first, after "site"
        std::vector<const char*> others; // further files it would write
        std::function<int()> writer;
        const char* answers;
        std::string failure; // the box that says it, before the path
    } const cases[] = {
        {"_model.xyz", {}, [&] { return Save_Model_XYZ(*ds); }, "file site_model.xyz\n", "Cannot create file\n"},
        {"_xyzc.dat", {"_xyzc_Elec.dat"}, [&] { return Save_Model_Voxler_XYZC(*ds, 2); }, "file site_xyzc.dat\n",
         "Cannot create file\n"},
        {"_misfit.txt", {}, [&] { return Save_Data_Misfits(*ds, 2); }, "file site_misfit.txt\n",
         "Cannot create file\n"},
        {"_model.vtk", {"_model_Elec.vtk"}, [&] { return Save_Inverse_Model_VTK(*ds, 2); }, "file site_model.vtk\n",
         "Cannot create file\n"},
        {"_Res_LCurve_num.txt", {}, [&] { return ds->Calculate_Numerical_Curvature(ds->namefile_inv); }, "",
         "Error in creating L curve output file.\nInput file : " + std::string(ds->namefile_inv) + "Output file : "},
        {"_3rd_L2_50iter_All_Analytic.LC", {}, [&] { return Fit_LCurve_Model(*ds, nullptr); }, "",
         "Error in creating file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> names = {std::string("site") + c.file};
        for (const char* other : c.others) names.push_back(std::string("site") + other);
        for (const std::string& name : names) std::ofstream(folder / name) << "earlier " << name << "\n";
        int result;
        {
            const File_Size_Limit full(100);
            result = Run(c.writer, c.answers);
        }
        EXPECT_EQ(result, 1);
        const std::string path = (folder / names[0]).string();
        const std::vector<std::string> boxes = Box_Texts();
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), c.failure + path + "\n" + reason), boxes.end())
                << ::testing::PrintToString(boxes);
        for (const std::string& name : names) EXPECT_EQ(Text_Of(folder / name), "earlier " + name + "\n");
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(left, names);
        for (const std::string& name : names) std::filesystem::remove(folder / name);
    }
}
