// The Jacobians of the complex forward model against central differences of that model and
// against the real Jacobian, the linear-perturbation IP Jacobian against the complex one, the
// same rows by every road, the IP Jacobian from a complex Jacobian file, and the failures of
// the conversion and of the perturbation driver.
#include "jacobian/complex_jacobian.h"
#include "jacobian/linear_perturbation_ip.h"
#include "jacobian/wavelet_compression.h"

#include "../file_size_limit.h"
#include "../forward/ip_fixture.h"

#include "forward/apparent_resistivity.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

class Complex_Jacobian_Test : public IP_Test {
protected:
    int32_t nmodel() const { return ds->Model_grid.nmodel_blocks; }

    // A chargeable block in a chargeable background.
    int32_t Chargeable_Block(float background, float block)
    {
        Read_Grid(7, 3);
        if (HasFatalFailure()) return -1;
        const int32_t b = Block(4, 3, 1);
        Set_IP(background);
        ds->rt[b] = 30.0f;
        ds->ipt[b] = block;
        Set_Parameters();
        return b;
    }

    // Largest |entry| of each row.
    std::vector<double> Row_Max(const std::vector<float>& J) const
    {
        std::vector<double> m(J.size() / nmodel(), 0);
        for (size_t r = 0; r < m.size(); ++r)
            for (int32_t j = 0; j < nmodel(); ++j) m[r] = std::max(m[r], double(std::fabs(J[r * nmodel() + j])));
        return m;
    }

    // Central differences of ln rm (rho_j x e^+-0.05) and of ipm (the block's transformed IP
    // parameter x (1 +- 0.02)) against the entries of J and Jip of block j that are at least 5 %
    // of their row's largest. Returns the worst relative differences.
    void Central_Differences(int32_t j, const std::vector<float>& J, const std::vector<float>& Jip, double& worst_res,
                             double& worst_ip, int& compared)
    {
        const std::vector<double> max_res = Row_Max(J), max_ip = Row_Max(Jip);
        const float rho = ds->rt[j], m = ds->ipt[j];
        const float t = ds->LS_method.Transform_IP_Model(0, m);
        std::vector<float> up, down, up_ip, down_ip;
        const int32_t m_rows = int32_t(J.size() / nmodel()); // mdata, or 2 mdata with direction rows
        auto run = [&](std::vector<float>& rm_out, std::vector<float>& ip_out) {
            ASSERT_EQ(Run_Complex(0), 0) << Last_Box_Text();
            rm_out.assign(ds->rm, ds->rm + m_rows);
            ip_out.assign(ds->ipm, ds->ipm + m_rows);
        };
        ds->rt[j] = float(rho * std::exp(0.05));
        run(up, up_ip);
        ds->rt[j] = float(rho * std::exp(-0.05));
        run(down, down_ip);
        ds->rt[j] = rho;
        std::vector<float> ip_up_rm, ip_down_rm, ip_up, ip_down;
        ds->ipt[j] = ds->LS_method.Transform_IP_Model(1, t * 1.02f);
        run(ip_up_rm, ip_up);
        ds->ipt[j] = ds->LS_method.Transform_IP_Model(1, t * 0.98f);
        run(ip_down_rm, ip_down);
        ds->ipt[j] = m;
        for (int32_t i = 0; i < m_rows; ++i) {
            // Amplitude rows: ln of the calculated value; direction rows: the ratio itself.
            const bool amplitude = i < ds->mdata;
            const double entry = J[size_t(i) * nmodel() + j];
            if (std::fabs(entry) >= 0.05 * max_res[i]) {
                const double fd = amplitude ? (std::log(double(up[i])) - std::log(double(down[i]))) / 0.1
                                            : (double(up[i]) - double(down[i])) / 0.1;
                worst_res = std::max(worst_res, std::fabs(fd - entry) / std::fabs(entry));
                EXPECT_NEAR(fd, entry, 0.02 * std::fabs(entry)) << "resistivity, row " << i << " block " << j;
                ++compared;
            }
            const double entry_ip = Jip[size_t(i) * nmodel() + j];
            if (std::fabs(entry_ip) >= 0.05 * max_ip[i]) {
                const double fd = (double(ip_up[i]) - double(ip_down[i])) / (0.04 * t);
                worst_ip = std::max(worst_ip, std::fabs(fd - entry_ip) / std::fabs(entry_ip));
                EXPECT_NEAR(fd, entry_ip, 0.02 * std::fabs(entry_ip)) << "IP, row " << i << " block " << j;
                ++compared;
            }
        }
    }

    // Largest |a - b| of each row over the row's largest |b|.
    double Worst_Row_Difference(const std::vector<float>& a, const std::vector<float>& b) const
    {
        EXPECT_EQ(a.size(), b.size());
        const std::vector<double> max_b = Row_Max(b);
        double worst = 0;
        for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
            worst = std::max(worst, std::fabs(double(a[k]) - b[k]) / max_b[k / nmodel()]);
        return worst;
    }

    // Largest |a - b| of each row over the row's largest |b|, over rows whose entries are at
    // least `floor` of their row's largest; `relative` gives the entries' relative difference.
    double Worst_Entry_Difference(const std::vector<float>& a, const std::vector<float>& b, double floor) const
    {
        const std::vector<double> max_b = Row_Max(b);
        double worst = 0;
        for (size_t r = 0; r < max_b.size(); ++r)
            for (int32_t j = 0; j < nmodel(); ++j) {
                const double y = b[r * nmodel() + j];
                if (std::fabs(y) < floor * max_b[r]) continue;
                worst = std::max(worst, std::fabs(a[r * nmodel() + j] - y) / std::fabs(y));
            }
        return worst;
    }
};

TEST_F(Complex_Jacobian_Test, CentralDifferencesOfTheComplexModel)
{
    const int32_t b = Chargeable_Block(0.02f, 0.1f);
    ASSERT_GE(b, 0);
    for (const int32_t transip : {0, 3}) {
        SCOPED_TRACE(transip);
        ds->LS_method.transip = transip;
        Set_Parameters();
        ASSERT_EQ(Run_Complex(1), 0) << Last_Box_Text();
        const std::vector<float> J = Read_Floats(ds->grrowt), Jip = Read_Floats(ds->grrowtip);
        ASSERT_EQ(J.size(), size_t(ds->mdata) * nmodel());
        ASSERT_EQ(Jip.size(), J.size());
        EXPECT_FALSE(Exists(ds->potentials_nodes) || Exists(ds->potentials_nodes_i));
        EXPECT_EQ(ds->Model_grid.complex_jacobian_pre_calculate, 1);
        // The diagonals come from the raw complex rows; they are there and positive.
        EXPECT_GT(ds->LS_method.diag_hessian_res[b], 0);
        EXPECT_GT(ds->LS_method.diag_hessian_ip[b], 0);
        double worst_res = 0, worst_ip = 0;
        int compared = 0;
        Central_Differences(b, J, Jip, worst_res, worst_ip, compared);
        Central_Differences(Block(3, 2, 0), J, Jip, worst_res, worst_ip, compared);
        std::printf("[figures] complex Jacobian, transip %d: %d entries against central differences, worst %.3f%% "
                    "(resistivity) %.3f%% (IP)\n",
                    transip, compared, 100 * worst_res, 100 * worst_ip);
        EXPECT_GT(compared, 40);
    }

    // Without IP the complex resistivity rows are the real ones, up to the rounding of the
    // real and the complex single-precision factors of the same matrix (1.1e-5 of the row's
    // largest on the adaptive mesh that is fine out into the buffer, 8e-6 before; 2.5e-5 on 3
    // or 4 threads, whose factors order their sums otherwise).
    Set_IP(0.0f);
    ASSERT_EQ(Run_Complex(1), 0);
    const std::vector<float> complex_rows = Read_Floats(ds->grrowt);
    ASSERT_EQ(Run_Real(1), 0);
    const double worst = Worst_Row_Difference(complex_rows, Read_Floats(ds->grrowt));
    std::printf("[figures] IP 0: complex against real resistivity rows, %.2e of the row's largest\n", worst);
    EXPECT_LT(worst, 4e-5);
}

TEST_F(Complex_Jacobian_Test, VectorArrayAmplitudeAndDirectionRows)
{
    Read_IP(IP_Vector_Survey_Text(8, 4));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ds->array2, 16);
    ASSERT_EQ(ds->LS_method.vector_use_direction_component, 1);
    const int32_t b = Block(4, 3, 1);
    Set_IP(0.02f);
    ds->rt[b] = 30.0f;
    ds->ipt[b] = 0.1f;
    Set_Parameters();
    ASSERT_EQ(Run_Complex(1), 0) << Last_Box_Text();
    const std::vector<float> J = Read_Floats(ds->grrowt), Jip = Read_Floats(ds->grrowtip);
    ASSERT_EQ(J.size(), 2 * size_t(ds->mdata) * nmodel());
    ASSERT_EQ(Jip.size(), J.size());
    // The direction rows were produced in their own files and follow the amplitude rows.
    const std::vector<float> direction = Read_Floats(ds->grrowtip_b);
    EXPECT_TRUE(std::equal(direction.begin(), direction.end(), Jip.begin() + int64_t(ds->mdata) * nmodel()));
    double worst_res = 0, worst_ip = 0;
    int compared = 0;
    Central_Differences(b, J, Jip, worst_res, worst_ip, compared);
    std::printf("[figures] vector arrays, complex Jacobian: %d entries against central differences, worst %.3f%% "
                "(resistivity) %.3f%% (IP)\n",
                compared, 100 * worst_res, 100 * worst_ip);
    EXPECT_GT(compared, 40);
}

TEST_F(Complex_Jacobian_Test, PerturbationAgainstComplexAtLowIP)
{
    ASSERT_GE(Chargeable_Block(0.01f, 0.03f), 0);
    for (const int32_t appres_inv : {0, 2, 1}) {
        SCOPED_TRACE(appres_inv);
        ds->appres_inv = appres_inv;
        for (const float scale : {1.0f, 10.0f / 3.0f}) {
            const int32_t b = Block(4, 3, 1);
            Set_IP(0.01f * scale);
            ds->ipt[b] = 0.03f * scale;
            Set_Parameters();
            ASSERT_EQ(Run_Complex(1), 0);
            const std::vector<float> complex_ip = Read_Floats(ds->grrowtip);
            ASSERT_EQ(Run_Real(1), 0);
            ASSERT_EQ(Forward_Model_LS_IP_Linear_perturbation(*ds, nullptr, nullptr), 0) << Last_Box_Text();
            const std::vector<float> perturbation_ip = Read_Floats(ds->grrowtip);
            const double worst = Worst_Entry_Difference(perturbation_ip, complex_ip, 0.1);
            std::printf("[figures] appres_inv %d, IP %.2f in %.3f: perturbation against complex IP rows, worst %.2f%% "
                        "(entries of at least 10%% of the row's largest)\n",
                        appres_inv, 0.03 * scale, 0.01 * scale, 100 * worst);
            if (scale == 1.0f) EXPECT_LT(worst, 0.05);
            if (appres_inv == 2 && scale == 1.0f) {
                double lo = 1e30, hi = 0;
                for (int32_t i = 0; i < ds->mdata; ++i)
                    lo = std::min(lo, ds->data_point[i].gfac), hi = std::max(hi, ds->data_point[i].gfac);
                std::printf("[figures] appres_inv 2: a datum factor carrying gfac would scale these rows by %.3g .. "
                            "%.3g\n", lo, hi);
            }
        }
    }
}

TEST_F(Complex_Jacobian_Test, OneAnswerByEveryRoad)
{
    Chargeable_Block(0.02f, 0.1f);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Run_Complex(1), 0);
    const std::vector<float> J = Read_Floats(ds->grrowt), Jip = Read_Floats(ds->grrowtip);
    Model_Grid& g = ds->Model_grid;
    struct Road {
        const char* name;
        int memory;
        double ssd_cache;
    };
    for (const Road road : {Road{"disk", 0, 2.0}, Road{"16-row blocks", 1, 1e-6}, Road{"16-row blocks on disk", 0, 1e-6}}) {
        g.always_load_potentials_Jacobian_ram = road.memory;
        ds->Data_lim_sys.ssd_cache = road.ssd_cache;
        ASSERT_EQ(Run_Complex(1), 0) << road.name;
        // The solve's block width follows the memory budget too, which rounds the potentials apart.
        EXPECT_LT(Worst_Row_Difference(Read_Floats(ds->grrowt), J), 1e-5) << road.name;
        EXPECT_LT(Worst_Row_Difference(Read_Floats(ds->grrowtip), Jip), 1e-5) << road.name;
    }
    g.always_load_potentials_Jacobian_ram = 1;
    ds->Data_lim_sys.ssd_cache = 2.0;
    EXPECT_TRUE(Message_Box_Transcript().empty()) << Last_Box_Text();
}

TEST_F(Complex_Jacobian_Test, ConversionOfBlocksAndItsFailures)
{
    Read_Grid(7, 2);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t rows = ds->mdata, n = nmodel();
    Potential_Pairs& store = ds->Model_grid.Potential_pairs;
    ASSERT_EQ(store.Allocate_Datum_Arrays(rows), 0);
    for (int32_t i = 0; i < rows; ++i) {
        ds->rm[i] = 50.0f + i;
        store.datum_volt_real[i] = 0.01f * (i + 1);
        store.datum_volt_imag[i] = 0.0005f * (i + 2);
        store.datum_geometric_factor[i] = 3.0f + 0.1f * i;
    }
    Set_IP(0.05f);
    std::vector<float> R(size_t(rows) * n), I(R.size());
    for (size_t k = 0; k < R.size(); ++k) R[k] = std::sin(0.37f * k), I[k] = 0.1f * std::cos(0.11f * k);
    auto modify = [&](int32_t ngr) {
        return Jacobian_Complex_Modify(*ds, 1, ngr, rows, 0, R.data(), I.data(), nullptr, nullptr, n, ds->rt, ds->ipt,
                                       ds->ydiff_factor, ds->rm, ds->data_error_vector, nullptr, ds->ip_error_vector);
    };
    ASSERT_EQ(modify(rows), 0);
    const std::vector<float> J = Read_Floats(ds->grrowt), Jip = Read_Floats(ds->grrowtip);
    ASSERT_EQ(J.size(), R.size());
    // Entry checks of the two formulas at t = 0.05 for one datum and block.
    const int32_t i = 3, j = 5;
    const double t = 0.05, rho = 100, u = (1 + t * t) * rho * rho, v = rho * (1 + t * t) * (1 + t * t);
    const double r = R[size_t(i) * n + j], s = I[size_t(i) * n + j];
    const double re_rho = -(r + t * s) / u;
    EXPECT_NEAR(J[size_t(i) * n + j], rho / ds->rm[i] * store.datum_geometric_factor[i] * re_rho, 1e-5 * std::fabs(J[size_t(i) * n + j]));
    const double alpha = -2 * t / v, beta = -(1 - t * t) / v;
    const double re_t = r * alpha - s * beta, im_t = r * beta + s * alpha;
    const double Vr = store.datum_volt_real[i], Vi = store.datum_volt_imag[i];
    const double mprime = ds->LS_method.IP_Derivative_From_Model(0.05f);
    EXPECT_NEAR(Jip[size_t(i) * n + j], mprime * (Vr * im_t - Vi * re_t) / (Vr * Vr), 1e-5 * std::fabs(Jip[size_t(i) * n + j]));
    EXPECT_EQ(ds->Model_grid.complex_jacobian_pre_calculate, 1);

    // The output buffer that falls back to its smaller size converts the block in pieces.
    const int32_t ngr = rows / 2; // room for the whole block, until the first allocation fails
    Set_Page_Allocation_Countdown(1);
    EXPECT_EQ(modify(ngr), 0);
    Set_Page_Allocation_Countdown(0);
    EXPECT_EQ(Read_Floats(ds->grrowt), J);
    EXPECT_EQ(Read_Floats(ds->grrowtip), Jip);
    EXPECT_LT(2 * std::max(ngr / 4, 32) + 8, rows);

    // A row block that cannot be written whole.
    Clear_Message_Box_Transcript();
    {
        File_Size_Limit full(static_cast<rlim_t>(4 * n * 10));
        EXPECT_EQ(modify(rows), 1);
    }
    EXPECT_EQ(Boxes("Jacobian Save Error"), 1) << Last_Box_Text();
    EXPECT_EQ(ds->Model_grid.complex_jacobian_pre_calculate, 0);

    // Segments with vector direction rows have nowhere to put them.
    ds->array2 = 16;
    ds->Model_grid.num_splice_x = 2;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(modify(rows), 1);
    EXPECT_NE(Last_Box_Text().find("direction rows"), std::string::npos);
    ds->array2 = 0;
    ds->Model_grid.num_splice_x = 1;
}

TEST_F(Complex_Jacobian_Test, IPJacobianFromAComplexFile)
{
    Read_Grid(7, 2);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t m = ds->mdata, n = nmodel();
    std::vector<float> complex_file(4 * size_t(m) * n);
    for (size_t k = 0; k < complex_file.size(); ++k) complex_file[k] = float(k);
    const std::string name = folder + "gradarra_cmplx.bin";
    Write_Floats(name, complex_file);
    std::vector<float> expected;
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j) expected.push_back(complex_file[(size_t(m) + i) * 2 * n + n + j]);

    ds->Model_grid.complex_jacobian_pre_calculate = 1;
    EXPECT_EQ(Jacobian_Cmplx_to_IP(*ds, n, name.c_str()), 0);
    EXPECT_FALSE(Exists(ds->grrowtip));
    ds->Model_grid.complex_jacobian_pre_calculate = 0;

    // The memory and the disk branch, over an older and longer "grrowtip".
    for (const int64_t failing : {0, 1}) {
        Write_Floats(ds->grrowtip, std::vector<float>(complex_file.size(), -1.0f));
        Set_Page_Allocation_Countdown(failing);
        EXPECT_EQ(Jacobian_Cmplx_to_IP(*ds, n, name.c_str()), 0) << failing;
        Set_Page_Allocation_Countdown(0);
        EXPECT_EQ(Read_Floats(ds->grrowtip), expected) << (failing ? "disk" : "memory");
    }
    // A short file fails on both branches.
    complex_file.resize(complex_file.size() - 3);
    Write_Floats(name, complex_file);
    for (const int64_t failing : {0, 1}) {
        Clear_Message_Box_Transcript();
        Set_Page_Allocation_Countdown(failing);
        EXPECT_NE(Jacobian_Cmplx_to_IP(*ds, n, name.c_str()), 0) << failing;
        Set_Page_Allocation_Countdown(0);
        EXPECT_FALSE(Message_Box_Transcript().empty());
    }

    // Several time series: the series file is the IP Jacobian; "grrowt" stays.
    Write_Floats(ds->grrowt, {1, 2, 3});
    ds->ntime = 2;
    EXPECT_EQ(Jacobian_Cmplx_to_IP(*ds, n, name.c_str()), 0);
    ds->ntime = 1;
    EXPECT_EQ(Read_Floats(ds->grrowtip), complex_file);
    EXPECT_EQ(Read_Floats(ds->grrowt), (std::vector<float>{1, 2, 3}));
}

TEST_F(Complex_Jacobian_Test, FailedPerturbedModelStopsThePerturbationDriver)
{
    Read_Grid(7, 2);
    ASSERT_FALSE(HasFatalFailure());
    Set_IP(0.05f);
    ASSERT_EQ(Run_Real(1), 0);
    const std::vector<float> J = Read_Floats(ds->grrowt);
    std::fill(ds->ipm, ds->ipm + ds->mdata, 0.5f);
    ds->rmslogip = 0.25f;
    ds->ipt[2] = std::nanf(""); // the perturbed model cannot be mapped
    Clear_Message_Box_Transcript();
    EXPECT_NE(Forward_Model_LS_IP_Linear_perturbation(*ds, nullptr, nullptr), 0);
    EXPECT_EQ(Boxes("Message IP 3"), 1);
    EXPECT_EQ(ds->LS_method.jacob, 1);
    EXPECT_EQ(Read_Floats(ds->grrowt), J);
    EXPECT_FALSE(Exists(ds->grrowtip) || Exists(ds->grrowt_temp));
    EXPECT_EQ(ds->ipm[0], 0.5f);
    EXPECT_EQ(ds->rmslogip, 0.25f);

    // A datum without a valid IP value gets a row of 1e-10 and keeps its observed IP.
    Set_IP(0.05f);
    ds->ip_valid_flag[4] = 0;
    ds->data_point[4].ip = 0.07f;
    ASSERT_EQ(Forward_Model_LS_IP_Linear_perturbation(*ds, nullptr, nullptr), 0);
    const std::vector<float> Jip = Read_Floats(ds->grrowtip);
    ASSERT_EQ(Jip.size(), J.size());
    for (int32_t j = 0; j < nmodel(); ++j) EXPECT_EQ(Jip[size_t(4) * nmodel() + j], 1e-10f);
    EXPECT_EQ(ds->ipm[4], 0.07f);
    EXPECT_EQ(Read_Floats(ds->grrowt), J);

    // A resistivity Jacobian shorter than its rows is reported, not read past.
    Write_Floats(ds->grrowt, std::vector<float>(J.begin(), J.end() - 1));
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Forward_Model_LS_IP_Linear_perturbation(*ds, nullptr, nullptr), 1);
    EXPECT_EQ(Boxes("Message IP 4"), 1);
    EXPECT_NE(Message_Box_Transcript().front().text.find("shorter"), std::string::npos);
}

// The IP rows from compressed resistivity rows (segment runs keep no full Jacobian) equal
// those from "grrowt" when every coefficient is kept, by both inverse transforms; compressed
// while they are formed, the IP rows equal the compression of the IP Jacobian file byte for
// byte, and "grrowtip" stays empty.
TEST_F(Complex_Jacobian_Test, PerturbationFromCompressedRowsAndCompressedInPlace)
{
    ASSERT_GE(Chargeable_Block(0.02f, 0.1f), 0);
    LS_Method& ls = ds->LS_method;
    ASSERT_EQ(Run_Real(1), 0);
    ASSERT_EQ(Forward_Model_LS_IP_Linear_perturbation(*ds, nullptr, nullptr), 0) << Last_Box_Text();
    const std::vector<float> J = Read_Floats(ds->grrowt), full_ip = Read_Floats(ds->grrowtip);
    const std::vector<float> perturbed(ds->rm_lp, ds->rm_lp + ds->mdata), ones(size_t(ds->mdata) + 1, 1.0f);

    ls.cut_off = 0;
    ASSERT_EQ(Compress_Jacobian_File_One_Inv(*ds, ds->mdata, ds->grrowt, ones.data()), 0) << Last_Box_Text();
    std::filesystem::remove(ds->grrowt); // the segment road has no full rows
    Model_Grid& g = ds->Model_grid;
    g.num_splice_x = 2;
    ls.use_subdivide_comp_file = 1;
    for (const int32_t simd : {0, 1}) {
        ds->use_simd_expand = simd;
        ASSERT_EQ(ds->Calculate_Jacobian_IP_Linear_perturbation(ones.data(), perturbed.data()), 0) << Last_Box_Text();
        const double worst = Worst_Row_Difference(Read_Floats(ds->grrowtip), full_ip);
        std::printf("[figures] IP rows from compressed resistivity rows (cut-off 0, %s inverse): worst %.2e of the "
                    "row's largest\n", simd ? "FMA" : "plain", worst);
        EXPECT_LT(worst, 1e-5);
    }
    g.num_splice_x = 1;
    ls.use_subdivide_comp_file = 0;
    ds->use_simd_expand = 0;

    Write_Floats(ds->grrowt, J);
    ls.cut_off = 0.01f;
    ls.data_compression = ls.compress_type = 1;
    ds->compress_lp_jacobian_direct = 1;
    ASSERT_EQ(ds->Calculate_Jacobian_IP_Linear_perturbation(ones.data(), perturbed.data()), 0) << Last_Box_Text();
    EXPECT_TRUE(Read_Floats(ds->grrowtip).empty());
    const std::vector<float> values = Read_Floats(ds->gradcomp), positions = Read_Floats(ds->gradcomp_i);
    const std::vector<int64_t> offsets(ls.numwave, ls.numwave + ds->mdata + 1);
    ds->compress_lp_jacobian_direct = 0;
    ASSERT_EQ(ds->Calculate_Jacobian_IP_Linear_perturbation(ones.data(), perturbed.data()), 0);
    EXPECT_EQ(Read_Floats(ds->grrowtip), full_ip);
    ASSERT_EQ(Compress_Jacobian_File_One_Inv(*ds, ds->mdata, ds->grrowtip, ones.data()), 0);
    EXPECT_FALSE(values.empty());
    EXPECT_EQ(Read_Floats(ds->gradcomp), values);
    EXPECT_EQ(Read_Floats(ds->gradcomp_i), positions);
    EXPECT_EQ(std::vector<int64_t>(ls.numwave, ls.numwave + ds->mdata + 1), offsets);
    ls.data_compression = 0;
}

} // namespace
