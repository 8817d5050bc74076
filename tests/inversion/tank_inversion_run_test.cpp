// The default inversion of a tank survey through the "&Data set inversion" command: a small
// conductive block in the water of the tank is found where it is.
#include "inversion_run_fixture.h"

#include "../forward/tank_survey.h"
#include "../results/inverse_model_menu_read.h"

#include "data/survey_readers.h"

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
