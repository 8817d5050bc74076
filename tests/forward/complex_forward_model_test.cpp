// The complex-conductivity forward model and IP by linear perturbation over a chargeable
// half-space, the complex apparent values from their pair potentials and their failures, and
// the range test of the calculated values.
#include "ip_fixture.h"

#include "forward/apparent_resistivity.h"
#include "forward/block_solver.h"
#include "inversion/ip_misfit.h"
#include "jacobian/linear_perturbation_ip.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace {

// Runs the complex-conductivity model on synthetic grounds and checks its apparent resistivity and
// IP against values known beforehand: the real model's result for a uniform IP, the default solver
// road's result for two layers, and closed formulas for made-up pair potentials. The tests share
// the fixture's data set ds, so each sets the modes it depends on and several put changed settings
// back. In the half-space test Run_Real comes before Worst, which compares with rm_real. Failure
// cases check the return value, the message box text and that no potentials files stay behind.
class Complex_Forward_Test : public IP_Test {
protected:
    // Worst relative difference of ipm from `ip` and of rm from rm_real over the data.
    void Worst(float ip, double& ip_error, double& rm_error) const
    {
        // Both figures start at zero and only grow, so each ends as the largest error over the
        // data.
        ip_error = rm_error = 0;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            // With an expected IP of 0 the error is absolute, since a relative one would divide by
            // zero. For 0.05, a calculated 0.05004 gives 0.00004 / 0.05 = 8e-4.
            ip_error = std::max(ip_error, ip == 0 ? std::fabs(double(ds->ipm[i]))
                                                  : std::fabs(double(ds->ipm[i]) - ip) / ip);
            rm_error = std::max(rm_error, std::fabs(double(ds->rm[i]) - rm_real[i]) / std::fabs(rm_real[i]));
        }
    }
};

// A uniform IP over a half-space must come back as the apparent IP of every datum, whatever the
// array, so the expected value needs no reference solution. The complex road solves for it
// directly, the perturbation road gets it from a second, slightly changed real model.
TEST_F(Complex_Forward_Test, ChargeableHalfSpaceOnBothRoads)
{
    struct Case {
        const char* name;
        bool vector;
    };
    for (const Case c : {Case{"pole-pole, pole-dipole, dipole-dipole", false}, Case{"vector array", true}}) {
        SCOPED_TRACE(c.name);
        if (c.vector) Read_IP(IP_Vector_Survey_Text(8, 4));
        else Read_Grid(7, 3);
        ASSERT_FALSE(HasFatalFailure());
        Clear_Message_Box_Transcript(); // the reader's notes on the survey
        // The grid survey must mix data with two, three and four electrodes, or the case would not
        // cover the three arrays in its name.
        if (!c.vector) {
            int counts[5] = {};
            for (int32_t i = 0; i < ds->mdata; ++i) ++counts[ds->data_point[i].num_elec];
            EXPECT_TRUE(counts[2] > 0 && counts[3] > 0 && counts[4] > 0);
        }
        for (const int32_t appres_inv : {0, 1}) {
            // The vector survey is run only with appres_inv 0, and further down it also skips the
            // perturbation road.
            if (c.vector && appres_inv == 1) continue;
            ds->appres_inv = appres_inv;
            // The real model is run again for each appres_inv, because the values in rm_real are
            // what both roads are measured against.
            ASSERT_EQ(Run_Real(0), 0);
            for (const float ip : {0.05f, 0.0f}) {
                Set_IP(ip);
                double ip_error, rm_error;
                if (appres_inv == 0) {
                    ASSERT_EQ(Run_Complex(0), 0) << Last_Box_Text();
                    Worst(ip, ip_error, rm_error);
                    std::printf("[figures] %s, complex road, IP %.2f: apparent IP off by %.2e (relative), "
                                "apparent resistivity by %.2e of the real model's\n",
                                c.name, ip, ip_error, rm_error);
                    // The limit is absolute for IP 0 and relative otherwise: at 0.05 a relative
                    // 1e-3 allows a deviation of 5e-5.
                    EXPECT_LT(ip_error, ip == 0 ? 1e-6 : 1e-3);
                    EXPECT_LT(rm_error, 1e-4);
                    EXPECT_TRUE(std::isfinite(misfit_ip));
                    // A successful run has to delete both potentials files, real and imaginary.
                    EXPECT_FALSE(Exists(ds->v_file) || Exists(ds->v_file_i));
                }
                // The perturbation road starts from the real model's values of the present model.
                if (c.vector) continue;
                // The complex road has just written its own apparent resistivities into ds->rm, so
                // the real model's values are put back before the perturbation starts from them.
                std::copy(rm_real.begin(), rm_real.end(), ds->rm);
                ds->LS_method.jacob = 0;
                ASSERT_EQ(Forward_Model_LS_IP_Linear_perturbation(*ds, nullptr, nullptr), 0) << Last_Box_Text();
                Worst(ip, ip_error, rm_error);
                std::printf("[figures] %s, perturbation road, appres_inv %d, IP %.2f: apparent IP off by %.2e\n", c.name,
                            appres_inv, ip, ip_error);
                EXPECT_LT(ip_error, ip == 0 ? 1e-6 : 1e-3);
                // The present model's calculated values are untouched by the perturbed model.
                EXPECT_TRUE(std::equal(rm_real.begin(), rm_real.end(), ds->rm));
            }
        }
        Release_Array(ds->vector_datum);
    }
    EXPECT_TRUE(Message_Box_Transcript().empty()) << Last_Box_Text();
}

// A whole complex (IP) forward model of a chargeable two-layer ground on the block solver
// road, at one, two and sixteen threads, against the default road: the thread count chooses
// the block width and with it the solve kernels, and must not move any datum's apparent
// resistivity or IP beyond single precision.
TEST_F(Complex_Forward_Test, BlockRoadAtAnyThreadCountGivesTheDefaultRoadsValues)
{
    Read_Grid(7, 3);
    ASSERT_FALSE(HasFatalFailure());
    Clear_Message_Box_Transcript();
    const Model_Grid& g = ds->Model_grid;
    // 100 ohm m and 20 mrad over 20 ohm m and 80 mrad from the third layer down.
    for (int k = 0; k < g.nlayers; ++k)
        for (int j = 0; j + 1 < g.ngridy; ++j)
            for (int i = 0; i + 1 < g.ngridx; ++i) {
                ds->rt[Block(i, j, k)] = k < 2 ? 100.0f : 20.0f;
                ds->ipt[Block(i, j, k)] = k < 2 ? 0.02f : 0.08f;
            }
    Set_Parameters();
    // Solver type 0 is the default road. Its results are copied into vectors because each later
    // run overwrites ds->rm and ds->ipm.
    ds->Data_lim_sys.cpu_type_solver = 0;
    ASSERT_EQ(Run_Complex(0), 0) << Last_Box_Text();
    const std::vector<float> rm0(ds->rm, ds->rm + ds->mdata), ip0(ds->ipm, ds->ipm + ds->mdata);
    // The apparent IP must vary by more than 0.01 over the data. If it were nearly constant, the
    // comparison below could not tell data that had changed places.
    EXPECT_GT(*std::max_element(ip0.begin(), ip0.end()) - *std::min_element(ip0.begin(), ip0.end()), 0.01f);

    const int32_t level = Block_Solver_Processor_Level();
    ds->avx_present = level - 1;
    const int saved = omp_get_max_threads();
    for (const int threads : {16, 2, 1}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        // The solver type is held in two places, and both are set again in each pass so that
        // limits applied in an earlier pass do not carry over.
        ds->Data_lim_sys.cpu_type_solver = ds->System_config.limits.cpu_type_solver = level;
        ds->Data_lim_sys.nrhs_blk_type = ds->electrode_solves_index = 2;
        // This call comes after omp_set_num_threads and after the requested settings, because the
        // block width depends on the thread count in force.
        ds->Limit_Block_Solver_Settings();
        const int32_t result = Run_Complex(0);
        // The thread count is restored before the assertion: a failing ASSERT returns from the
        // test at once and would leave the changed count to later tests.
        omp_set_num_threads(saved);
        ASSERT_EQ(result, 0) << Last_Box_Text();
        double rm_error = 0, ip_error = 0;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            rm_error = std::max(rm_error, std::fabs(double(ds->rm[i]) - rm0[i]) / rm0[i]);
            ip_error = std::max(ip_error, std::fabs(double(ds->ipm[i]) - ip0[i]) / ip0[i]);
        }
        std::printf("[figures] two-layer chargeable ground, %d data, block road at %d threads against the default "
                    "road: apparent resistivity %.2e, IP %.2e (relative)\n",
                    ds->mdata, threads, rm_error, ip_error);
        EXPECT_LT(rm_error, 1e-4);
        EXPECT_LT(ip_error, 1e-3);
    }
    // Both copies go back to the default road.
    ds->Data_lim_sys.cpu_type_solver = ds->System_config.limits.cpu_type_solver = 0;
    EXPECT_TRUE(Message_Box_Transcript().empty()) << Last_Box_Text();
}

// Checks the step from pair potentials to apparent values alone, with no mesh or solver. Tables
// with a known formula are written as the potentials files, and each datum is compared with the
// same formula combined over its electrodes.
TEST_F(Complex_Forward_Test, ComplexValuesFromThePairPotentials)
{
    Read_Grid(7, 2);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t N = ds->num_point_elecs, m = ds->mdata;
    Potential_Pairs& store = ds->Model_grid.Potential_pairs;
    // Both formulas take 1-based electrode numbers with a < b. The term 0.001 a keeps the ratio of
    // imaginary to real part from being 0.1 for every pair: for a = 2, b = 4 the parts are 0.5 and
    // 0.052, a ratio of 0.104. A wrong pair therefore shows in the IP too.
    auto real = [](int a, int b) { return 1.0f / float(b - a); };
    auto imag = [](int a, int b) { return 0.1f / float(b - a) + 0.001f * float(a); };
    // The expected values from the same pair rule.
    auto expected = [&](const Data_Point& p, auto f) {
        // The data hold 0-based electrodes in either order, the formulas want the smaller number
        // first. Electrodes 5 and 2 become f(3, 6); unswapped, the real part would change sign.
        auto P = [&](int x, int y) { return x < y ? f(x + 1, y + 1) : f(y + 1, x + 1); };
        if (p.num_elec == 3) return P(p.nc1, p.np1) - P(p.nc1, p.np2);
        if (p.num_elec == 4) return P(p.nc1, p.np1) - P(p.nc1, p.np2) - P(p.nc2, p.np1) + P(p.nc2, p.np2);
        return P(p.nc1, p.np1);
    };
    struct Case {
        const char* name;
        int use_file;
        bool real_file, imag_file, dipoles;
        // Number of the page allocation that is refused, with 0 for none. 1 hits the work arrays,
        // 7 the buffer for the potentials.
        int64_t failing_allocation;
        const char* box; // null: success
    };
    const Case cases[] = {
        {"memory mode", 0, true, true, false, 0, nullptr},
        {"disk mode", 1, true, true, false, 0, nullptr},
        {"no buffer: disk mode", 0, true, true, false, 7, "Error in allocating complex v"},
        {"imaginary file missing, memory mode", 0, true, false, false, 0, "Error in opening imaginary potentials file"},
        {"imaginary file missing, disk mode", 1, true, false, false, 0, "Error in opening binary file"},
        {"real file missing, memory mode", 0, false, true, false, 0, "Error in opening binary file"},
        {"dipole sources", 0, true, true, true, 0, "does not use dipole sources"},
        {"work arrays", 0, true, true, false, 1, "Insufficient memory for the complex apparent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_Message_Box_Transcript();
        // The imaginary table is built first and saved under v_file_i, because the second
        // Pair_Table call leaves the real table in v_file. In the opposite order v_file would hold
        // the imaginary values.
        const std::vector<float> im_table = Pair_Table(N, imag);
        Write_Floats(ds->v_file_i, im_table);
        Pair_Table(N, real);
        std::snprintf(store.file_name_real, sizeof store.file_name_real, "%s", ds->v_file);
        std::snprintf(store.file_name_imag, sizeof store.file_name_imag, "%s", ds->v_file_i);
        if (!c.real_file) std::remove(ds->v_file);
        if (!c.imag_file) std::remove(ds->v_file_i);
        store.use_file = c.use_file;
        ds->use_dipoles_fem = c.dipoles ? 1 : 0;
        // The fill of -7 makes a datum that was never written fail the comparison.
        std::vector<float> v_r(2 * size_t(m) + 1, -7), v_i(2 * size_t(m) + 1, -7);
        Set_Page_Allocation_Countdown(c.failing_allocation);
        const int32_t result = Cal_App_Resis_cmplx_VC(*ds, m, v_r.data(), v_i.data());
        // Switched off directly after the call, so that no later allocation is refused.
        Set_Page_Allocation_Countdown(0);
        ds->use_dipoles_fem = 0;
        // The files must be gone after every case, failed ones included.
        EXPECT_FALSE(Exists(ds->v_file) || Exists(ds->v_file_i));
        if (c.box) EXPECT_NE(Last_Box_Text().find(c.box), std::string::npos) << Last_Box_Text();
        // A refused buffer is the one reported problem that does not end the calculation: the box
        // appears, the work goes on in disk mode and the values are still checked.
        if (c.box && c.failing_allocation != 7) {
            EXPECT_EQ(result, 1);
            continue;
        }
        ASSERT_EQ(result, 0);
        for (int32_t i = 0; i < m; ++i) {
            const Data_Point& p = ds->data_point[i];
            const float vr = expected(p, real), vi = expected(p, imag);
            // The outputs are the potential difference over gfacm and the ratio of imaginary to
            // real part, while the store keeps the plain differences and the inverse of gfacm.
            EXPECT_NEAR(v_r[i], vr / p.gfacm, 1e-5 * std::fabs(vr / p.gfacm)) << i;
            EXPECT_NEAR(v_i[i], vi / vr, 1e-5 * std::fabs(vi / vr)) << i;
            EXPECT_FLOAT_EQ(store.datum_volt_real[i], vr);
            EXPECT_FLOAT_EQ(store.datum_volt_imag[i], vi);
            EXPECT_NEAR(store.datum_geometric_factor[i], 1 / p.gfacm, 1e-6 / p.gfacm);
        }
    }
}

TEST_F(Complex_Forward_Test, ConversionAndRangeRules)
{
    LS_Method& ls = ds->LS_method;
    // Potential differences to apparent resistivity and IP in both modes.
    struct Conversion {
        int mode;
        float re, im, k, resistivity, ip;
    };
    // Mode 0 gives re x k and im / re: -2, 0.2 and k = 3 give -6 and -0.1. Mode 1 works with the
    // magnitude: -3, -4 and k = 2 have magnitude 5, hence 10 and -4 / 5 = -0.8. A zero divisor
    // gives 0 for both results.
    const Conversion conversions[] = {
        {0, 0, 0.5f, 2, 0, 0},       {0, -2, 0.2f, 3, -6, -0.1f}, {0, 4, 0.2f, 0.5f, 2, 0.05f},
        {1, -3, -4, 2, 10, -0.8f},   {1, 0, 0, 2, 0, 0},          {1, 3, 4, 1, 5, 0.8f},
    };
    for (const Conversion& c : conversions) {
        ls.complex_forward_model_type_method_cal_app_values = c.mode;
        float re = c.re, im = c.im, rc = 0, ic = 0;
        // The conversion overwrites re and im in place and hands the original parts back in rc and
        // ic.
        ls.Complex_To_Res_IP(1, &rc, &ic, &re, &im, &c.k);
        EXPECT_FLOAT_EQ(re, c.resistivity) << c.mode << " " << c.re;
        EXPECT_FLOAT_EQ(im, c.ip) << c.mode << " " << c.re;
        EXPECT_EQ(rc, c.re);
        EXPECT_EQ(ic, c.im);
    }
    ls.complex_forward_model_type_method_cal_app_values = 0;

    // The range test and the automatic removal, on three data.
    Read_Grid(7, 2);
    ASSERT_FALSE(HasFatalFailure());
    ds->mdata = 3;
    for (int32_t i = 0; i < 3; ++i) ds->data_point[i].value = 50, ds->data_point[i].ip = 0.02f;
    struct Range {
        int32_t appres_inv;
        float r[3], q[3];
        uint8_t ip_flag_in[3];
        bool out;
        float r_after[3], q_after[3];
        uint8_t used_after[3], ip_after[3];
    };
    // An IP of exactly 0.9 in size passes and 0.9001 does not. A rejected IP takes the observed
    // 0.02 and loses only its IP flag; a rejected resistivity takes the observed 50 and loses both
    // flags. Negative values are accepted for appres_inv 2 and 3. In the last row the third IP is
    // replaced although 0.2 is in range, because its flag was already 0.
    const Range ranges[] = {
        {0, {10, 20, 30}, {0.9f, -0.9f, 0.1f}, {1, 1, 1}, false, {10, 20, 30}, {0.9f, -0.9f, 0.1f}, {1, 1, 1}, {1, 1, 1}},
        {0, {10, 20, 30}, {0.9001f, 0, 0}, {1, 1, 1}, true, {10, 20, 30}, {0.02f, 0, 0}, {1, 1, 1}, {0, 1, 1}},
        {0, {-1, 20, 2e7f}, {0.1f, 0, 0}, {1, 1, 1}, true, {50, 20, 50}, {0.02f, 0, 0.02f}, {0, 1, 0}, {0, 1, 0}},
        {3, {-10, 20, 30}, {0, 0, 0}, {1, 1, 1}, false, {-10, 20, 30}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
        {2, {-1, 20, 30}, {0.95f, 0.1f, 0.2f}, {1, 1, 0}, true, {-1, 20, 30}, {0.02f, 0.1f, 0.02f}, {1, 1, 1}, {0, 1, 0}},
    };
    for (const Range& c : ranges) {
        SCOPED_TRACE(testing::Message() << "appres_inv " << c.appres_inv << " r " << c.r[0] << " q " << c.q[0]);
        ds->appres_inv = c.appres_inv;
        float r[3], q[3];
        for (int i = 0; i < 3; ++i) {
            r[i] = c.r[i], q[i] = c.q[i];
            ds->data_used_flag[i] = 1;
            ds->ip_valid_flag[i] = c.ip_flag_in[i];
        }
        // The plain test runs first, on values the removal has not yet changed, since the next
        // call edits r, q and the flags in place.
        EXPECT_EQ(Calculated_Values_Out_Of_Range(*ds, r, q), c.out);
        // Starting from -1 shows that the call itself sets the count to 0.
        int32_t trimmed = -1;
        ds->remove_negative_calculated = 1;
        EXPECT_EQ(Check_Negative_Apparent_Resistivity_Out_Range_IP(*ds, trimmed, r, q, ds->data_point, nullptr),
                  c.out ? 1 : 0);
        EXPECT_EQ(trimmed, 0);
        for (int i = 0; i < 3 && c.out; ++i) {
            EXPECT_FLOAT_EQ(r[i], c.r_after[i]) << i;
            EXPECT_FLOAT_EQ(q[i], c.q_after[i]) << i;
            EXPECT_EQ(ds->data_used_flag[i], c.used_after[i]) << i;
            EXPECT_EQ(ds->ip_valid_flag[i], c.ip_after[i]) << i;
        }
    }

    // The IP misfit of data without a valid IP value is 0, not a division by zero.
    for (int i = 0; i < 3; ++i) ds->ip_valid_flag[i] = 0;
    EXPECT_EQ(Calculate_IP_Data_Misfit(*ds), 0.0f);
    ds->ip_valid_flag[1] = 1;
    // With one valid datum the misfit is its plain difference, 0.05 - 0.02 = 0.03.
    ds->ipm[1] = 0.05f;
    EXPECT_NEAR(Calculate_IP_Data_Misfit(*ds), 0.03f, 1e-6);
}

// A failed run must leave nothing behind that changes the next one, so the results of a good run
// are kept, a failure is forced, and the good run is repeated.
TEST_F(Complex_Forward_Test, EveryFailingStepEndsTheModel)
{
    Read_Grid(5, 2);
    ASSERT_FALSE(HasFatalFailure());
    Set_IP(0.05f);
    ASSERT_EQ(Run_Complex(1), 0);
    const std::vector<float> rm(ds->rm, ds->rm + ds->mdata), ipm(ds->ipm, ds->ipm + ds->mdata);
    const std::vector<float> J = Read_Floats(ds->grrowt), Jip = Read_Floats(ds->grrowtip);

    // A model value that is not a number stops the model before any solve.
    ds->ipt[3] = std::nanf("");
    Clear_Message_Box_Transcript();
    EXPECT_NE(Run_Complex(1), 0);
    EXPECT_FALSE(Exists(ds->v_file) || Exists(ds->potentials_nodes));
    EXPECT_FALSE(Message_Box_Transcript().empty());
    // Refills the whole IP model, which also removes the NaN.
    Set_IP(0.05f);

    // The model after the failures is the model before them.
    ASSERT_EQ(Run_Complex(1), 0);
    // Equality is exact, without tolerance: the same input has to repeat the same values, and any
    // state left by the failure would show.
    EXPECT_EQ(Read_Floats(ds->grrowtip), Jip);
    EXPECT_EQ(Read_Floats(ds->grrowt), J);
    for (int32_t i = 0; i < ds->mdata; ++i) EXPECT_EQ(ds->ipm[i], ipm[i]);
    EXPECT_EQ(ds->Model_grid.Potential_pairs.ipcmplx, 0);
}

} // namespace
