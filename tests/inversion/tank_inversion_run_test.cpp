// The default inversion of a tank survey through the "&Data set inversion" command: a small
// conductive block in the water of the tank is found where it is; a tank whose walls stand on
// the outer grid lines, and a tank with IP data under the default IP forward model, invert and
// read back, and the exports and the drawn page end at the tank's bottom.
#include "inversion_run_fixture.h"
#include "../results/older_reader_walk.h"

#include "../forward/tank_survey.h"
#include "../results/inverse_model_menu_read.h"

#include "data/survey_readers.h"
#include "results/model_exports.h"

#include "platform/transcript.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

namespace {

constexpr int Nx = 12, Ny = 6;
constexpr double Spacing = 0.1, X0 = 0.05, Y0 = 0.05;

class Tank_Inversion_Test : public Inversion_Run_Test {};

// Centre of a block in file units (x, y and depth).
std::array<float, 3> File_Centre(const Data_Set& ds, const Model_Block& b)
{
    return {float(Centre(b, 0) * ds.spxx + ds.x_origin), float(Centre(b, 1) * ds.spxx + ds.y_origin),
            float(Centre(b, 2) * ds.spxx)};
}

// The tank survey of nx x ny electrodes `spacing` apart from (x0, y0) with the grid lines
// `xs` and `ys` in place of lines through the electrodes, and IP values `ip` (mV/V) when
// ip > 0; `data` with their `values` in place of the tank data at 100 ohm-m when given.
std::string Tank_Text(int nx, int ny, double spacing, double x0, double y0, const std::vector<double>& xs,
                      const std::vector<double>& ys, const Tank_Walls& walls, double ip = 0,
                      const std::vector<Grid_Datum>& data = {}, const std::vector<double>& values = {})
{
    std::string text = Tank_Survey_Text(nx, ny, spacing, x0, y0, walls,
                                        data.empty() ? Tank_Data(nx, ny, spacing, x0, y0) : data, 100, values);
    std::string grid = std::to_string(xs.size()) + "," + std::to_string(ys.size()) +
                       "\nNonuniform Grid\nX-location of grid lines\n";
    char b[64];
    for (double x : xs) std::snprintf(b, sizeof b, "%g\n", x), grid += b;
    grid += "Y-location of grid lines\n";
    for (double y : ys) std::snprintf(b, sizeof b, "%g\n", y), grid += b;
    const size_t from = text.find('\n') + 1, to = text.find("11\n0\nType of data");
    text.replace(from, to - from, grid);
    if (ip > 0) {
        // Each datum's IP after its value, and the IP block after the data count (the line
        // before the first datum). Data lines start "4 " and, unlike electrode lines, have
        // no commas.
        size_t first = std::string::npos;
        for (size_t at = text.find("\n4 "); at != std::string::npos; at = text.find("\n4 ", at + 1)) {
            const size_t end = text.find('\n', at + 1);
            if (text.find(',', at) < end) continue;
            if (first == std::string::npos) first = at + 1;
            std::snprintf(b, sizeof b, " %g", ip);
            text.insert(end, b);
        }
        text.insert(first, "IP present\nChargeability\nmV/V\n0.12,1.0\n");
    }
    return text;
}

// Runs `step` with `answers` as the script; its result.
template <class Step>
int32_t With_Answers(const std::string& answers, Step step)
{
    EXPECT_EQ(Load_Script_Text(answers.c_str(), ""), 0);
    const int32_t result = step();
    Unload_Script();
    return result;
}

std::vector<std::string> Lines_Of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

// A 20 ohm-m block 0.3 x 0.1 m and 0.1 m thick at the surface, in 100 ohm-m water; the data
// are the program's own forward model of it.
TEST_F(Tank_Inversion_Test, ConductiveBlockInTheTankIsFoundWhereItIs)
{
    auto in_block = [](const std::array<float, 3>& c) {
        return c[0] > 0.45f && c[0] < 0.75f && c[1] > 0.25f && c[1] < 0.35f && c[2] < 0.1f;
    };
    const auto data = Tank_Data(Nx, Ny, Spacing, X0, Y0);
    ASSERT_TRUE(Read_Template(Tank_Survey_Text(Nx, Ny, Spacing, X0, Y0, Tank_Walls{}, data), "tank_template.dat"));
    Data_Set& t = *Data_set;
    t.LS_method.jacob = 0;
    const Model_Grid& tg = t.Model_grid;
    std::vector<float> rt(size_t(tg.nmodel_blocks) + 1), rm(size_t(2 * t.mdata) + 1), ydiff(rm.size());
    for (int32_t k = 0; k < tg.nmodel_blocks; ++k) rt[size_t(k)] = in_block(File_Centre(t, tg.blocks[k])) ? 20.0f : 100.0f;
    float misfit = 0;
    ASSERT_EQ(Forward_Model_Real(t, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), main), 0);
    for (int32_t i = 0; i < t.mdata; ++i) t.data_point[i].value = rm[size_t(i)];
    const std::string survey = (root / "tank_block.dat").string();
    char path[1024];
    std::snprintf(path, sizeof path, "%s", survey.c_str());
    ASSERT_EQ(t.File_Save(path, main), 0);

    // The run's settings as a fresh program has them, but for three iterations in place of
    // five (the block is in place by then, at a misfit of 1.6 %; five
    // iterations bring it to 1.0 %).
    before_run = [](Data_Set& d) {
        d.LS_method.nit = 3;
        d.LS_method.reduceside = 3;
        d.Model_grid.nbot_buf = d.Model_grid.nbot_buf_base = 12;
    };
    const std::string inv = (root / "tank_block.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);
    const Data_Set& ds = *Data_set;
    const Model_Grid& g = ds.Model_grid;
    ASSERT_EQ(g.tank.model, 1);
    std::vector<std::array<int, 3>> block_cells;
    for (int32_t k = 0; k < g.nmodel_blocks; ++k)
        if (in_block(File_Centre(ds, g.blocks[k])))
            block_cells.push_back({k % g.nblockx, (k / g.nblockx) % g.nblocky, k / (g.nblockx * g.nblocky)});
    ASSERT_FALSE(block_cells.empty());
    std::vector<int32_t> order(size_t(g.nmodel_blocks));
    for (int32_t k = 0; k < g.nmodel_blocks; ++k) order[size_t(k)] = k;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return ds.rt[a] < ds.rt[b]; });
    const Inverse_File file = Read_Inverse_File(inv);
    std::printf("[figures] tank block: %zu block cells, %d iterations, final misfit %.3f%%, lowest %.2f ohm-m, "
                "median %.2f\n",
                block_cells.size(), int(file.iterations.size()), double(file.last_misfit), double(ds.rt[order[0]]),
                double(ds.rt[order[order.size() / 2]]));
    EXPECT_LT(file.last_misfit, 2.5f);
    // The most conductive cells, as many as the block has, lie at the block or next to it, and
    // the water away from it stays near 100 ohm-m.
    for (size_t r = 0; r < block_cells.size(); ++r) {
        const int32_t k = order[r];
        const int x = k % g.nblockx, y = (k / g.nblockx) % g.nblocky, z = k / (g.nblockx * g.nblocky);
        bool near = false;
        for (const auto& c : block_cells)
            near = near || (std::abs(c[0] - x) <= 1 && std::abs(c[1] - y) <= 1 && std::abs(c[2] - z) <= 1);
        EXPECT_TRUE(near) << "cell " << k << " (" << x << "," << y << "," << z << ") " << ds.rt[k];
        EXPECT_LT(ds.rt[k], 60.0f);
    }
    EXPECT_NEAR(ds.rt[order[order.size() / 2]], 100.0f, 10.0f);

    // The run's file reads back with its tank.
    std::ifstream in(inv);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(Read_Inverse_Model_Text(main, (root / "tank_copy.inv").string(), text.str()));
    EXPECT_EQ(Data_set->Model_grid.tank.model, 1);
    EXPECT_NEAR(Restore_X_Position(*Data_set, Data_set->Model_grid.tank.x_high), 1.2, 1e-6);
    EXPECT_NEAR(Restore_Z_Distance(*Data_set, Data_set->Model_grid.tank.z_bottom), 0.4, 1e-6);
}

// Walls on the outer grid lines (as the README allows), the electrodes at the cells' centres
// half a spacing inside: the run's inverse-model file reads back with its tank, though on that
// road the grid lines are the extent and stand on the walls.
TEST_F(Tank_Inversion_Test, WallsOnTheOuterGridLinesInvertAndReadBack)
{
    const std::vector<double> xs = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, ys = {0, 0.1, 0.2, 0.3, 0.4};
    const std::string survey = (root / "walls_on_lines.dat").string();
    std::ofstream(survey) << Tank_Text(6, 4, Spacing, X0, Y0, xs, ys, Tank_Walls{0, 0.6, 0, 0.4, 0.3});
    before_run = [](Data_Set& d) { d.LS_method.nit = 2; };
    const std::string inv = (root / "walls_on_lines.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);
    EXPECT_EQ(Read_Inverse_File(inv).iterations, (std::vector<int>{1, 2}));

    std::ifstream in(inv);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(Read_Inverse_Model_Text(main, (root / "walls_copy.inv").string(), text.str()))
        << Message_Box_Transcript().back().text;
    const Data_Set& ds = *Data_set;
    EXPECT_EQ(ds.Model_grid.tank.model, 1);
    EXPECT_NEAR(Restore_X_Position(ds, ds.Model_grid.tank.x_low), 0.0, 1e-9);
    EXPECT_NEAR(Restore_Y_Position(ds, ds.Model_grid.tank.y_high), 0.4, 1e-9);
    EXPECT_EQ(ds.nitcount_inv, 2);
}

// A tank survey with IP data under the default IP forward model (the complex model, whose
// sources are single electrodes): the run models the IP by linear perturbation with the tank's
// dipole sources and says so, and a homogeneous chargeability is found as it is (the apparent
// chargeability of a homogeneous body is its chargeability, whatever the array). The model
// ends at the tank's bottom in the exports and on the drawn page; the next survey without a
// tank gets the user's IP forward model back.
TEST_F(Tank_Inversion_Test, IPInvertsWithTheDefaultIPModelAndTheModelEndsAtTheBottom)
{
    // 12 x 2 electrodes, three y lines, walls 0.05 beyond them and 0.15 on the high y side.
    std::vector<double> xs;
    for (int i = 0; i < 12; ++i) xs.push_back(X0 + i * Spacing);
    const std::string survey = (root / "long_ip.dat").string();
    const double bottom = 0.15;
    std::ofstream(survey) << Tank_Text(12, 2, Spacing, X0, Y0, xs, {0.05, 0.1, 0.15}, Tank_Walls{0, 1.2, 0, 0.3, bottom},
                                       10.0);
    ASSERT_EQ(Data_set->LS_method.complex_forward_model, 1);
    before_run = [](Data_Set& d) { d.LS_method.nit = 2; };
    Clear_Transcript_Lines();
    const std::string inv = (root / "long_ip.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);
    const std::vector<std::string> transcript = Transcript_Lines();
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(),
                         "[progress] Tank survey: I.P. by linear perturbation (Type of IP forward model 0), the IP "
                         "model that takes a tank's dipole sources"),
              1);
    // The file records the IP model the run used; the user's comes back when the run ends.
    const std::vector<std::string> lines = Lines_Of(inv);
    const auto model = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("Type of IP forward model", 0) == 0; });
    ASSERT_NE(model, lines.end());
    EXPECT_EQ(*(model + 1), "0");
    EXPECT_EQ(Data_set->LS_method.complex_forward_model, 1);

    std::ifstream in(inv);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(Read_Inverse_Model_Text(main, (root / "long_ip_copy.inv").string(), text.str()));
    Data_Set& ds = *Data_set;
    const Model_Grid& g = ds.Model_grid;
    EXPECT_LT(ds.rmsip[ds.nitcount_inv], 1.0f);
    std::vector<float> ip(ds.ip_model, ds.ip_model + g.Blocks_In_Tank());
    std::nth_element(ip.begin(), ip.begin() + ip.size() / 2, ip.end());
    EXPECT_NEAR(ip[ip.size() / 2], 10.0f, 1.0f);

    // Some layers lie below the bottom; the drawn page, the XYZ and the VTK files end above it.
    const int32_t layers = g.Layers_In_Tank();
    ASSERT_LT(layers, g.nlayers);
    EXPECT_LT(0.5 * (g.zdepth[layers - 1] + g.zdepth[layers]) * ds.spxx, bottom);
    EXPECT_GE(0.5 * (g.zdepth[layers] + g.zdepth[layers + 1]) * ds.spxx, bottom);
    EXPECT_EQ(ds.System_config.Display_window.nsections, layers);
    const int32_t blocks = g.nblockx * g.nblocky * layers;
    const std::string xyz = (root / "long_ip.xyz").string(), vtk = (root / "long_ip.vtk").string();
    ASSERT_EQ(With_Answers("file " + xyz + "\n", [&] { return Save_Model_XYZ(ds); }), 0);
    const std::vector<std::string> rows = Lines_Of(xyz);
    EXPECT_EQ(rows[1], "/Number of blocks is " + std::to_string(blocks));
    ASSERT_EQ(rows.size(), size_t(4 + blocks));
    for (size_t r = 4; r < rows.size(); ++r) {
        double x, y, depth;
        ASSERT_EQ(std::sscanf(rows[r].c_str(), "%lf %lf %lf", &x, &y, &depth), 3) << rows[r];
        EXPECT_LT(depth, bottom) << rows[r];
    }
    ASSERT_EQ(With_Answers("file " + vtk + "\n", [&] { return Save_Inverse_Model_VTK(ds, 2); }), 0);
    const std::vector<std::string> cells = Lines_Of(vtk);
    EXPECT_NE(std::find(cells.begin(), cells.end(), "CELLS " + std::to_string(blocks) + " " + std::to_string(9 * blocks)),
              cells.end());

    // A survey without a tank: the user's IP forward model again.
    ASSERT_TRUE(Read_Template(Grid_Survey_Text(6, 6, 1.0, Cross_Data(6), 100.0, 1), "open.dat"));
    EXPECT_EQ(ds.LS_method.complex_forward_model, 1);
}

// A long tank (1.6 x 0.26 m, 0.2 m deep, meshed on its own levels) of uniform 100 ohm-m water,
// 16 x 2 electrodes on three y lines, its data the closed box's own solution: the run fits
// them and finds the water. The data below a hundredth of the water's resistivity are left out
// (see tank_shapes_test.cpp).
TEST_F(Tank_Inversion_Test, LongTankOfUniformWaterIsFoundFromTheClosedBox)
{
    const Tank_Walls walls{0, 1.6, 0, 0.26, 0.2};
    Closed_Box box;
    box.a = walls.x_high - walls.x_low, box.b = walls.y_high - walls.y_low, box.d = walls.bottom, box.rho = 100;
    std::vector<Grid_Datum> data;
    std::vector<double> values;
    for (const Grid_Datum& d : Tank_Data(16, 2, Spacing, X0, 0.08)) {
        const double value = box.Apparent_Resistivity(d);
        if (value < 1) continue;
        data.push_back(d);
        values.push_back(value);
    }
    std::vector<double> xs;
    for (int i = 0; i < 16; ++i) xs.push_back(X0 + i * Spacing);
    const std::string survey = (root / "long_tank.dat").string();
    std::ofstream(survey) << Tank_Text(16, 2, Spacing, X0, 0.08, xs, {0.08, 0.13, 0.18}, walls, 0, data, values);
    before_run = [](Data_Set& d) { d.LS_method.nit = 3; };
    const std::string inv = (root / "long_tank.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    const Inverse_File file = Read_Inverse_File(inv);
    const Data_Set& ds = *Data_set;
    const int32_t blocks = ds.Model_grid.Blocks_In_Tank();
    ASSERT_GT(blocks, 0);
    const auto range = std::minmax_element(ds.rt, ds.rt + blocks);
    std::string misfits;
    for (float m : file.misfits) misfits += " " + std::to_string(m);
    std::printf("[figures] long tank, %zu closed-box data: misfit per iteration%s %%; water %.2f ... %.2f ohm-m\n",
                data.size(), misfits.c_str(), double(*range.first), double(*range.second));
    ASSERT_GE(file.misfits.size(), 2u);
    for (size_t k = 1; k < file.misfits.size(); ++k) EXPECT_LE(file.misfits[k], file.misfits[k - 1] + 0.05f);
    EXPECT_LT(file.last_misfit, 1.0f);
    EXPECT_GT(*range.first, 95.0f);
    EXPECT_LT(*range.second, 105.0f);
}
