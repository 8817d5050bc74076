// The closing summary of the inverse-model file and the iteration time log.
#include "results/inverse_model_file.h"
#include "results/inverse_model_summary.h"
#include "tests/results/inverse_model_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string Read_Text(const char* path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// A logarithm that does not exist falls back to the relative difference, so a point with a
// non-positive value cannot spoil the RMS error and its "***" marks.
TEST(Error_Distribution, DifferencesByDataForm)
{
    struct Case {
        int appres_inv;
        float observed, calculated, factor, expected;
    };
    const Case cases[] = {
        {0, 100.0f, 50.0f, 1.0f, std::log(2.0f)},
        {0, -5.0f, 10.0f, 1.0f, -2.0f},   // 2 (-15) / 15
        {0, 10.0f, 0.0f, 1.0f, 2.0f},
        {0, 10.0f, -10.0f, 1.0f, 2.0f},
        {0, 0.0f, 0.0f, 1.0f, 0.0f},
        {3, -2.0f, 4.0f, 1.0f, std::log(0.25f)},
        {3, 0.0f, 3.0f, 1.0f, -2.0f},
        {3, 0.0f, 0.0f, 1.0f, 0.0f},
        {1, 10.0f, 8.0f, 0.5f, 1.0f},
        {2, 0.0f, 0.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.appres_inv << " " << c.observed << " " << c.calculated);
        EXPECT_NEAR(Error_Distribution_Difference(c.appres_inv, c.observed, c.calculated, c.factor), c.expected, 1e-6f);
    }
}

// After the header and two iterations the summary follows with its sections in order, one
// line per iteration in the statistics and the L-curve table, and the program title last.
TEST_F(Inverse_Model_Test, SummarySectionsFollowTheIterationsInOrder)
{
    Set_Iteration(0, 0, 1.0f, 0.05f);
    float ip_misfit = 0;
    ASSERT_EQ(Print_Model(*ds, &ip_misfit, 0, 0.05f), 0);
    for (int n = 1; n <= 2; ++n) {
        Set_Iteration(n, 50.0f, 1.0f + 0.01f * n, 0.02f);
        ds->time_iter[n] = 3.0f * n;
        ds->LCurve.damp_iter[n] = 0.1f / n;
        ds->data_misfit_iter[n] = 1.5f * n;
        ASSERT_EQ(Save_Model(*ds), 0);
    }
    ds->data_point[1].value = -4.0f; // a value whose logarithm does not exist
    ds->LS_method.use_reference_model = 1;
    ds->LS_method.refmodel = std::log(80.0f);
    const size_t iterations_end = File_Text().size();
    ds->Print_Summary("Kelvora 3D", nullptr);
    const std::string text = File_Text();
    const std::string summary = text.substr(iterations_end);
    const char* const order[] = {"Topography removal parameters\n0.00, 0.00, 0.00, 0.00, 200.000\n",
                                 "REFERENCE MODEL USED\nCONSTANT REFERENCE MODEL METHOD\nReference resistivity is\n80.000\n",
                                 "\nInversion parameters used\n",
                                 "Last iteration least-squares RMS error is ",
                                 "Error distribution\nNo. Elec.   CURRENT ELEC.1 CURRENT ELEC.2",
                                 "Resistivity and IP inversion summary\n"
                                 "Iteration  1 - Time taken in seconds       3.00, RMS error    2.000,   2.843, Damping factor   0.10000",
                                 "Iteration  2 - Time taken in seconds       9.00, RMS error",
                                 "Iterations resistivity and IP inversion\nIter  App Res misfit",
                                 "\n   1         1.50000",
                                 "\n   2         3.00000",
                                 "Finite-element rectangular mesh ",
                                 "\nAverage measured apparent I.P. value in mV/V is 2.00\n"};
    size_t at = 0;
    for (const char* part : order) {
        const size_t found = summary.find(part, at);
        ASSERT_NE(found, std::string::npos) << part;
        at = found + 1;
    }
    EXPECT_EQ(summary.find("nan"), std::string::npos);
    EXPECT_EQ(summary.find("Iteration  3"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "\nKelvora 3D\n");
    EXPECT_EQ(ds->output_stream, nullptr);
}

// The log starts with the norms the person chose (the first iteration runs with L2) and
// the counts, then one line per iteration with its time and the running total; for vector
// data the line carries the iteration's own misfits, which are saved only after it.
TEST_F(Inverse_Model_Test, TimeLogLinesCarryTheIterationsOwnValues)
{
    Copy_Text(ds->time_inv_file, sizeof ds->time_inv_file, (folder / "time_inv.txt").c_str());
    LS_Method& ls = ds->LS_method;
    ls.dataconstr = 0;
    ls.dataconstr_save = 1;
    Save_Time_Inversion_File(*ds, 0);
    EXPECT_EQ(ls.dataconstr, 0);
    std::string text = Read_Text(ds->time_inv_file);
    EXPECT_NE(text.find("Robust data constrain?\n1\n"), std::string::npos);
    EXPECT_NE(text.find("\nNumber data 3 model 4\n"), std::string::npos);

    ds->time_iter[1] = 4.0f, ds->time_iter[2] = 6.0f;
    ds->rmsl[1] = 0.031f;
    ds->rmslogip = 0.0025f;
    ds->LCurve.damp_iter[1] = 0.15f;
    ds->LCurve.damp_ip_iter[1] = 0.05f;
    Save_Time_Inversion_File(*ds, 1);
    ls.vector_use_direction_component = 1;
    ls.rms_tot = 0.5f, ls.rms_ampl = 0.25f, ls.rms_direc = 0.125f;
    ls.rms_ip_tot = 0.02f, ls.rms_ip_ampl = 0.01f, ls.rms_ip_direc = 0.005f;
    ds->rms_tot_iter[2] = ds->rms_direc_iter[2] = 9.0f; // not yet this iteration's
    Save_Time_Inversion_File(*ds, 2);
    text = Read_Text(ds->time_inv_file);
    EXPECT_NE(text.find("\nIteration  1 - Time taken in seconds         4.00,        4.00     RMS error    3.100,   "
                        "2.500, Damping factor  0.15000, IP damping factor 0.0500 time mesh 0.00\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nIteration  2 - Time taken in seconds        10.00,        6.00     RMS error   0.50000000,"
                        "  0.25000000,  0.12500000   0.02000000,  0.01000000,  0.00500000, Damping factor"),
              std::string::npos);

    // A log in a folder that does not exist is simply not written.
    Copy_Text(ds->time_inv_file, sizeof ds->time_inv_file, (folder / "none" / "time_inv.txt").c_str());
    Save_Time_Inversion_File(*ds, 0);
    Save_Time_Inversion_File(*ds, 1);
    EXPECT_FALSE(std::filesystem::exists(ds->time_inv_file));
}
