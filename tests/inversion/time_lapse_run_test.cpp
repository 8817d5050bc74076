// A whole time-lapse inversion through the "&Data set inversion" command: three series of one
// layout over a 100 ohm-m earth whose block falls from 100 to 50 to 25 ohm-m, made with the
// program's own forward model and written with the data-file writer, read and inverted by a
// script. The change between the final models lies at the block and nowhere else.
#include "inversion_run_fixture.h"

#include "inversion/inversion_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

bool In_Block(const Model_Block& b)
{
    return std::fabs(Centre(b, 0) - 2.0f) < 1.0f && std::fabs(Centre(b, 1) - 2.0f) < 1.0f && Centre(b, 2) > 0.3f &&
           Centre(b, 2) < 1.2f;
}

} // namespace

class Time_Lapse_Run_Test : public Inversion_Run_Test {
protected:
    // The survey of Make_Survey with one series per block resistivity.
    std::string Make_Time_Lapse_Survey(int n, const std::vector<float>& block_values)
    {
        const std::string single = Make_Survey(n, [](const Model_Block&) { return 100.0f; });
        if (single.empty()) return "";
        Data_Set& ds = *Data_set;
        const Model_Grid& g = ds.Model_grid;
        const int32_t m = ds.mdata, T = int32_t(block_values.size());
        ds.LS_method.jacob = 0;
        std::vector<float> rt(size_t(g.nmodel_blocks) + 1), rm(size_t(2 * m) + 1), ydiff(rm.size());
        std::vector<std::vector<float>> values;
        for (float v : block_values) {
            for (int32_t k = 0; k < g.nmodel_blocks; ++k) rt[size_t(k)] = In_Block(g.blocks[k]) ? v : 100.0f;
            float misfit = 0;
            EXPECT_EQ(Forward_Model_Real(ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), main), 0);
            values.emplace_back(rm.begin(), rm.begin() + m);
        }
        ds.ntime = T;
        ds.time_lapse_type = 0;
        for (int32_t t = 0; t < T; ++t) {
            ds.time_series_time[t] = float(t);
            for (int32_t i = 0; i < m; ++i) {
                Data_Point& p = ds.data_point[int64_t(t) * m + i];
                p = ds.data_point[i];
                p.value = values[size_t(t)][size_t(i)];
            }
        }
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (root / "time_lapse.dat").c_str());
        EXPECT_EQ(ds.File_Save(path, main), 0);
        ds.ntime = 1;
        ds.LS_method.jacob = 1;
        Clear_Message_Box_Transcript();
        return path;
    }
};

TEST_F(Time_Lapse_Run_Test, ChangingBlockIsFoundBetweenTheSeries)
{
    const std::string survey = Make_Time_Lapse_Survey(5, {100.0f, 50.0f, 25.0f});
    ASSERT_FALSE(survey.empty());
    Data_set->LS_method.nit = 2;
    const std::string inv = (root / "time_lapse.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    const Data_Set& ds = *Data_set;
    const Model_Grid& g = ds.Model_grid;
    ASSERT_EQ(ds.ntime, 3);
    const int32_t N = g.nmodel_blocks;
    auto lattice = [&](int32_t k) { return std::array<int, 3>{k % g.nblockx, (k / g.nblockx) % g.nblocky, k / (g.nblockx * g.nblocky)}; };
    std::vector<std::array<int, 3>> block_cells;
    for (int32_t k = 0; k < N; ++k)
        if (In_Block(g.blocks[k])) block_cells.push_back(lattice(k));
    ASSERT_FALSE(block_cells.empty());
    auto distance = [&](int32_t k) {
        int best = 1 << 20;
        const auto c = lattice(k);
        for (const auto& b : block_cells)
            best = std::min(best, std::max({std::abs(b[0] - c[0]), std::abs(b[1] - c[1]), std::abs(b[2] - c[2])}));
        return best;
    };
    for (int32_t t = 1; t < 3; ++t) {
        int32_t largest = 0;
        float far_change = 0;
        for (int32_t k = 0; k < N; ++k) {
            const float change = std::fabs(std::log(ds.rt[int64_t(t) * N + k] / ds.rt[k]));
            if (change > std::fabs(std::log(ds.rt[int64_t(t) * N + largest] / ds.rt[largest]))) largest = k;
            if (distance(k) > 2) far_change = std::max(far_change, change);
        }
        const float peak = std::fabs(std::log(ds.rt[int64_t(t) * N + largest] / ds.rt[largest]));
        std::printf("[figures] series %d: largest |ln(rho_t / rho_1)| %.3f at cell %d (%d cells from the block), "
                    "largest away from it %.3f\n",
                    t + 1, double(peak), largest, distance(largest), double(far_change));
        EXPECT_LE(distance(largest), 1) << "series " << t + 1;
        // Away from the block the model stays as it was: within 5 % of the first series.
        EXPECT_LT(far_change, 0.05f) << "series " << t + 1;
        EXPECT_GT(peak, 0.2f) << "series " << t + 1;
    }
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_GE(file.iterations.size(), 1u);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(Count_Lines_Containing(inv, "MODEL TIME " + std::to_string(t)), int(file.iterations.size()));
        EXPECT_EQ(Count_Lines_Containing(inv, "TIME DATA SERIES " + std::to_string(t)), int(file.iterations.size()));
    }
}
