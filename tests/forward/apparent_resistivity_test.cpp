// Calculated values from the pair potentials: the layout of every array code, dipole
// sources, refused indexes and files, and the range test of logarithmic data.
#include "forward/apparent_resistivity.h"

#include "forward_fixture.h"

namespace {

class Apparent_Resistivity_Test : public Forward_Test {
protected:
    static constexpr int32_t N = 6;
    static float V(int32_t a, int32_t b) { return a < b ? float(10 * a + b) : float(10 * b + a); }

    void SetUp() override
    {
        Forward_Test::SetUp();
        ds->num_point_elecs = N;
        Pair_Table(N, V);
    }

    // Datum i with electrodes C1 C2 P1 P2 (1-based sources) and a geometric term of 0.5.
    void Datum(int32_t i, int32_t num_elec, int32_t c1, int32_t c2, int32_t p1, int32_t p2)
    {
        Data_Point& p = ds->data_point[i];
        p.num_elec = num_elec;
        p.nc1 = c1 - 1;
        p.nc2 = c2 - 1;
        p.np1 = p1 - 1;
        p.np2 = p2 - 1;
        p.gfacm = 0.5;
        p.value = 100;
    }
};

TEST_F(Apparent_Resistivity_Test, EveryArrayCodeHasItsLayout)
{
    const float c1p1 = V(1, 3), c1p2 = V(1, 4), c2p1 = V(2, 3), c2p2 = V(2, 4);
    const double four = double(c1p1) - c1p2 - c2p1 + c2p2;
    struct Case {
        int32_t array, num_elec;
        double v;
    };
    const Case cases[] = {
        {4, 2, c1p1},                                    // pole-pole
        {6, 3, double(c1p1) - c1p2},                     // pole-dipole
        {1, 4, four}, {5, 4, four}, {7, 4, four}, {8, 4, four},
        {11, 2, c1p1},                                   // general array, two electrodes
        {11, 3, double(c1p1) - c1p2},
        {11, 4, four},
        {3, 4, c1p1},                                    // any other code reads C1 P1 only
    };
    std::vector<float> rm(2);
    ds->rm_volt = Allocate_Array<float>(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "array " << c.array << " electrodes " << c.num_elec);
        Pair_Table(N, V);
        ds->array = ds->array2 = c.array;
        ds->mdata = 1;
        // Remote poles of the short arrays carry indexes beyond the electrodes; they are not read.
        Datum(0, c.num_elec, 1, c.num_elec == 4 ? 2 : 99, 3, c.num_elec >= 3 ? 4 : 99);
        ds->appres_inv = 0;
        ASSERT_EQ(Cal_App_Resis_Real(*ds, 1, rm.data(), nullptr), 0);
        EXPECT_FLOAT_EQ(rm[0], float(c.v / 0.5));
        EXPECT_FLOAT_EQ(ds->rm_volt[0], float(c.v));
        EXPECT_FLOAT_EQ(ds->data_point[0].volt_c1p1, c1p1);
        EXPECT_FALSE(Exists(ds->v_file)); // deleted once the values are formed
    }
    // Resistances: the potential difference times sp.
    Pair_Table(N, V);
    ds->array = ds->array2 = 4;
    ds->appres_inv = 1;
    ds->sp = 1.0;
    Datum(0, 2, 1, 99, 3, 99);
    ASSERT_EQ(Cal_App_Resis_Real(*ds, 1, rm.data(), nullptr), 0);
    EXPECT_FLOAT_EQ(rm[0], c1p1);
    Release_Array(ds->rm_volt);
}

TEST_F(Apparent_Resistivity_Test, DipoleSourcesReadOnePair)
{
    ds->use_dipoles_fem = 1;
    ds->num_cp_dipoles = 5;
    Pair_Table(5, V);
    ds->array = ds->array2 = 5;
    ds->mdata = 2;
    Datum(0, 4, 1, 2, 3, 4);
    Datum(1, 4, 1, 2, 3, 4);
    ds->data_point[0].current_dipole = 0;
    ds->data_point[0].potential_dipole = 3;
    ds->data_point[1].current_dipole = 4;
    ds->data_point[1].potential_dipole = 1;
    std::vector<float> rm(2);
    ASSERT_EQ(Cal_App_Resis_Real(*ds, 2, rm.data(), nullptr), 0);
    EXPECT_FLOAT_EQ(rm[0], V(1, 4) / 0.5f);
    EXPECT_FLOAT_EQ(rm[1], V(5, 2) / 0.5f);
}

TEST_F(Apparent_Resistivity_Test, IndexesOutsideTheSourcesAndUnreadableFilesGiveOne)
{
    std::vector<float> rm(2);
    ds->array = ds->array2 = 5;
    ds->mdata = 1;
    // A dipole-dipole datum whose C2 is a remote pole beyond the electrodes.
    Datum(0, 4, 1, N + 3, 3, 4);
    EXPECT_EQ(Cal_App_Resis_Real(*ds, 1, rm.data(), nullptr), 1);
    EXPECT_EQ(Boxes("Error Message"), 1);
    EXPECT_FALSE(Exists(ds->v_file));

    // Dipole sources: a dipole number beyond the list.
    Pair_Table(N, V);
    ds->use_dipoles_fem = 1;
    ds->num_cp_dipoles = N;
    ds->data_point[0].current_dipole = N;
    EXPECT_EQ(Cal_App_Resis_Real(*ds, 1, rm.data(), nullptr), 1);
    ds->use_dipoles_fem = 0;

    // Disk mode with the file gone, and a short file read from memory mode's fall-back.
    Datum(0, 4, 1, 2, 3, 4);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Cal_App_Resis_Real(*ds, 1, rm.data(), nullptr), 1);
    std::vector<float> table = Pair_Table(N, V);
    table.resize(3);
    Write_Floats(ds->v_file, table);
    EXPECT_EQ(Cal_App_Resis_Real(*ds, 1, rm.data(), nullptr), 1);
    EXPECT_EQ(Boxes("Error opening potentials binary file"), 2);
    EXPECT_FALSE(Exists(ds->v_file));
}

TEST_F(Apparent_Resistivity_Test, RangeTestOfLogarithmicData)
{
    ds->mdata = 4;
    for (int32_t i = 0; i < 4; ++i) {
        ds->data_point[i].value = float(50 + i);
        ds->data_used_flag[i] = 1;
    }
    float in_range[4] = {2e-6f, 10.0f, 1e7f, 3.0f};
    ds->appres_inv = 0;
    EXPECT_EQ(Check_Negative_Apparent_Resistivity_Out_Range(*ds, in_range, ds->data_point, nullptr), 0);

    float calculated[4] = {1e-6f, 10.0f, 1e7f, 1.1e7f};
    ds->data_used_flag[1] = 0; // dropped earlier: takes its observed value too
    ds->remove_negative_calculated = 1;
    EXPECT_EQ(Check_Negative_Apparent_Resistivity_Out_Range(*ds, calculated, ds->data_point, nullptr), 1);
    const uint8_t used[4] = {0, 0, 1, 0};
    const float kept[4] = {50, 51, 1e7f, 53};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ds->data_used_flag[i], used[i]) << i;
        EXPECT_EQ(calculated[i], kept[i]) << i;
    }
    float resistances[4] = {-5, 0, 1, 2};
    ds->appres_inv = 1;
    EXPECT_EQ(Check_Negative_Apparent_Resistivity_Out_Range(*ds, resistances, ds->data_point, nullptr), 0);
    EXPECT_EQ(resistances[0], -5.0f);
}

} // namespace
