// An inversion under topography, a run of minutes (label `large`): exact data of a 100 ohm-m half-space under the valley of
// the topography reference survey (tests/forward/data/topography/), computed on the dense
// rectangular mesh, inverted with the default settings on the default mesh, come back as the
// half-space; the same data read without the topography cannot be fitted as well, since a
// flat earth has to carry the valley's effect in its resistivities.
#include "inversion/inversion_run_fixture.h"

#include "forward/topography_reference.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

struct Run_Figures {
    float misfit = -1;
    float low = 0, high = 0;           // every block but those of the deepest layer's outer ring
    float ring_low = 0, ring_high = 0; // the deepest layer's outer ring
    int iterations = 0;
};

} // namespace

class Topography_Inversion_Test : public Inversion_Run_Test {
protected:
    // The valley survey with its values replaced by the dense rectangular mesh's forward model
    // of a 100 ohm-m half-space (the fixed region that froze the model still in).
    std::string Exact_Valley_Data()
    {
        const std::string text = File_Text(reference_folder + "valley.dat");
        const std::string frozen = (root / "valley_frozen.dat").string();
        std::ofstream(frozen) << text;
        if (!Read_Survey(frozen)) {
            ADD_FAILURE() << "valley survey not read";
            return {};
        }
        Data_Set& ds = *Data_set;
        EXPECT_EQ(ds.Set_Inversion_Model_Settings(main), 0);
        ds.Semistructured.use_dense_rect_mesh = 1;
        EXPECT_EQ(ds.Call_Start_SemiStructured(), 0);
        ds.Find_Max_Elements();
        Set_Initial_Settings_Data(ds);
        ds.LS_method.jacob = 0;
        std::vector<float> rt(size_t(ds.Model_grid.nmodel_blocks) + 1, 100.0f), rm(size_t(2 * ds.mdata) + 1),
            ydiff(rm.size());
        float misfit = 0;
        EXPECT_EQ(Forward_Model_Real(ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), main), 0);
        std::map<Datum_Key, float> value;
        for (int32_t i = 0; i < ds.mdata; ++i) value[Key_Of(ds.data_point[i])] = rm[size_t(i)];
        ds.Semistructured.use_dense_rect_mesh = 0; // the runs take the default mesh
        std::printf("[figures] exact valley data on the dense rectangular mesh: %d data, %d nodes\n", ds.mdata,
                    ds.Semistructured.number_nodes_ss);

        std::istringstream in(text);
        std::string out;
        Datum_Key key;
        for (std::string line; std::getline(in, line);) {
            if (Data_Line_Key(line, key)) {
                const auto v = value.find(key);
                EXPECT_NE(v, value.end()) << line;
                if (v == value.end()) return {};
                line.erase(line.find_last_of(' ') + 1);
                char number[32];
                std::snprintf(number, sizeof number, "%.5f", double(v->second));
                line += number;
            }
            out += line + "\n";
        }
        Clear_Message_Box_Transcript();
        return out;
    }

    // Inverts the survey text with the default settings (written to `name`); the final
    // misfit and the range of the final model.
    Run_Figures Invert_Text(const std::string& text, const std::string& name)
    {
        Run_Figures f;
        const std::string survey = (root / (name + ".dat")).string(), inv = (root / (name + ".inv")).string();
        std::ofstream(survey) << text;
        EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        const Inverse_File file = Read_Inverse_File(inv);
        EXPECT_EQ(file.last_blocks.size(), size_t(Data_set->Model_grid.nmodel_blocks));
        if (file.last_blocks.empty()) return f;
        const Model_Grid& g = Data_set->Model_grid;
        const int32_t columns = g.ngridx - 1, rows = g.ngridy - 1, layer = columns * rows;
        f.low = f.ring_low = 1e30f;
        f.high = f.ring_high = -1e30f;
        for (int32_t k = 0; k < g.nmodel_blocks; ++k) {
            const int32_t c = k % columns, r = (k / columns) % rows;
            const bool ring = k >= g.nmodel_blocks - layer && (c == 0 || r == 0 || c == columns - 1 || r == rows - 1);
            const float v = file.last_blocks[size_t(k)];
            (ring ? f.ring_low : f.low) = std::min(ring ? f.ring_low : f.low, v);
            (ring ? f.ring_high : f.high) = std::max(ring ? f.ring_high : f.high, v);
        }
        f.misfit = file.last_misfit;
        f.iterations = int(file.iterations.size());
        std::printf("[figures] %s: %d data, %d blocks, %d iterations, misfit %.3f%%, blocks %.2f .. %.2f ohm-m, the "
                    "deepest layer's outer ring %.2f .. %.2f ohm-m\n",
                    name.c_str(), Data_set->mdata, g.nmodel_blocks, f.iterations, double(f.misfit), double(f.low),
                    double(f.high), double(f.ring_low), double(f.ring_high));
        return f;
    }
};

// The default Jacobian gives the outer blocks only the sensitivity of their elements near the
// model ("Severe" side reduction), and the deepest layer's outer blocks, which the data hardly
// see, take up what the run's four iterations leave: they come back within 15 %, every other
// block within 5 %.
TEST_F(Topography_Inversion_Test, HalfSpaceUnderAValleyComesBackOnlyWithTheTopography)
{
    const std::string exact = Exact_Valley_Data();
    ASSERT_FALSE(exact.empty());
    auto unfrozen = [](const std::string& text) { return Without_Lines(text, "FIXED REGIONS", "", 7); };
    const Run_Figures with = Invert_Text(unfrozen(exact), "valley_exact");
    EXPECT_GE(with.low, 95.0f);
    EXPECT_LE(with.high, 105.0f);
    EXPECT_GE(with.ring_low, 85.0f);
    EXPECT_LE(with.ring_high, 115.0f);
    EXPECT_GE(with.misfit, 0.0f);
    EXPECT_LE(with.misfit, 1.0f);

    // Read as flat ground, the valley's effect (up to 51 %) has to be carried by the model.
    const Run_Figures without = Invert_Text(unfrozen(Without_Lines(exact, "Topography present", "FIXED REGIONS")),
                                            "valley_without_topography");
    EXPECT_GT(without.misfit, 3.0f);
    EXPECT_TRUE(without.low < 80.0f || without.high > 120.0f);
}
