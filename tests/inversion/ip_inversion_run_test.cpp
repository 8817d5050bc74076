// Whole IP inversions through the "&Data set inversion" command: synthetic data of the
// complex forward model over a chargeable block (IP 0.1 in 0.01, 100 ohm-m), written with the
// data-file writer, read back and inverted on the concurrent complex road and on the
// sequential road (linear perturbation after the resistivity iterations).
#include "inversion_run_fixture.h"

#include "inversion/inversion_driver.h"
#include "mesh/model_block_services.h"

#include "platform/memory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace {

constexpr int Electrodes = 5;

bool In_Block(const Model_Block& b)
{
    return std::fabs(Centre(b, 0) - 2.0f) < 1.0f && std::fabs(Centre(b, 1) - 2.0f) < 1.0f && Centre(b, 2) > 0.3f &&
           Centre(b, 2) < 1.2f;
}

// The last iteration's IP model (data units) of an inverse-model file: the second half of its
// last section's block values.
std::vector<float> Last_IP_Model(const Inverse_File& file, int32_t cells)
{
    if (file.last_blocks.size() != 2 * size_t(cells)) return {};
    return std::vector<float>(file.last_blocks.begin() + cells, file.last_blocks.end());
}

// The cells above a flat boundary at 2 m (the block's layer among them) a fixed group of
// 100 ohm-m with group weight 5, below it a free group.
const std::string Fixed_Group_Section =
    "Sharp layers present\nNumber of boundaries\n1\nBoundary 1 parameters\nBoundary type\nLayer\nGroup weight\n5\n"
    "Fix resistivity of model cells above boundary (0=No.1=Yes)\n1\nResistivity value\n100\nNumber of points on "
    "boundary\n4\nx and y and z coordinates of points\n-1 -1 2\n5 -1 2\n-1 5 2\n5 5 2\n";

// A reference run: a misfit of every iteration and values of the last model (the IP misfits and
// IP model, or the resistivity misfits and the resistivity of some cells), from a file of '#'
// comment lines, a line "misfit" with the misfits, then the model's values.
struct Run_Reference {
    std::vector<float> misfits, model;
};

Run_Reference Read_Run_Reference(const std::string& path)
{
    Run_Reference r;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        const bool misfits = line.rfind("misfit ", 0) == 0;
        if (misfits) words.ignore(7);
        for (float v; words >> v;) (misfits ? r.misfits : r.model).push_back(v);
    }
    return r;
}

} // namespace

class IP_Inversion_Run_Test : public Inversion_Run_Test {
protected:
    // The survey of Cross_Data with IP values (chargeability, msec), every value 100 and IP 10.
    std::string IP_Template(int n, const std::string& sections = "")
    {
        std::string text = Grid_Survey_Text(n, n, 1.0, {}, 100.0, 1);
        text.resize(text.size() - 12); // the data count 0 and the five closing zeros
        const std::vector<Grid_Datum> data = Cross_Data(n);
        char b[256];
        std::snprintf(b, sizeof b, "%d\nIP present\nChargeability\nmsec\n0.12,1.0\n", int(data.size()));
        text += b;
        for (const Grid_Datum& d : data) {
            if (d.count == 2)
                std::snprintf(b, sizeof b, "2 %g %g %g %g 100 10\n", d.c1.x, d.c1.y, d.p1.x, d.p1.y);
            else
                std::snprintf(b, sizeof b, "4 %g %g %g %g %g %g %g %g 100 10\n", d.c1.x, d.c1.y, d.c2.x, d.c2.y,
                              d.p1.x, d.p1.y, d.p2.x, d.p2.y);
            text += b;
        }
        return text + sections + "0\n0\n0\n0\n0\n";
    }

    // A block of its own resistivity and IP, held by a fixed region of the survey file.
    struct Fixed_Block {
        float rho, ip, background_ip, weight;
    };

    // The survey "chargeable.dat": values and IP of the complex forward model of 100 ohm-m
    // with IP 0.1 in the block and 0.01 elsewhere (everywhere without the block); with
    // `fixed`, the block and background of that case, and the block a fixed region of the file;
    // `sections` are trailing sections of the file (read, then written back with the data).
    std::string Make_IP_Survey(int n, bool block = true, const Fixed_Block* fixed = nullptr,
                               const std::string& sections = "")
    {
        if (!Read_Template(IP_Template(n, sections), "ip_template.dat")) return "";
        Data_Set& ds = *Data_set;
        EXPECT_GT(ds.Data_ip.typeip, 0);
        const Model_Grid& g = ds.Model_grid;
        const size_t rows = 2 * size_t(ds.mdata) + 1, cells = size_t(g.nmodel_blocks) + 1;
        std::vector<float*> made;
        auto array = [&](float*& a, size_t n_values, float value) {
            a = Allocate_Array<float>(n_values);
            std::fill(a, a + n_values, value);
            made.push_back(a);
        };
        float* rt = nullptr;
        array(rt, cells, 100.0f);
        array(ds.rm, rows, 0), array(ds.ipm, rows, 0), array(ds.yip, rows, 0), array(ds.ydiff, rows, 0);
        array(ds.rm_dir, rows, 0), array(ds.ydiff_factor, rows, 1), array(ds.ip_error_vector, rows, 1);
        array(ds.data_error_vector, rows, 1), array(ds.ipt, cells, fixed ? fixed->background_ip : 0.01f);
        Fix_Regions& f = ds.Fix_regions;
        f.x[0] = f.y[0] = f.z[0] = 1e30f;
        f.x[1] = f.y[1] = f.z[1] = -1e30f;
        for (int32_t k = 0; k < g.nmodel_blocks; ++k) {
            const Model_Block& b = g.blocks[k];
            if (!block || !In_Block(b)) continue;
            ds.ipt[k] = fixed ? fixed->ip : 0.1f;
            if (!fixed) continue;
            rt[k] = fixed->rho;
            f.x[0] = std::min(f.x[0], b.x[0]), f.x[1] = std::max(f.x[1], b.x[6]);
            f.y[0] = std::min(f.y[0], b.y[0]), f.y[1] = std::max(f.y[1], b.y[6]);
            f.z[0] = std::min(f.z[0], b.z[0]), f.z[1] = std::max(f.z[1], b.z[6]);
        }
        if (fixed) {
            f.nfix = 1;
            f.resistivity[0] = fixed->rho;
            f.ip[0] = fixed->ip;
            f.weight[0] = fixed->weight;
        }
        ds.LS_method.jacob = 0;
        ds.LS_method.complex_forward_model = 1;
        float misfit = 0, misfit_res = 0, misfit_ip = 0;
        EXPECT_EQ(Forward_Model_Cmplx(ds, rt, ds.rm, ds.ipt, ds.ipm, &misfit, ds.ydiff, ds.yip, &misfit_res, &misfit_ip,
                                      main),
                  0);
        for (int32_t i = 0; i < ds.mdata; ++i) {
            ds.data_point[i].value = ds.rm[i];
            ds.data_point[i].ip = ds.ipm[i];
        }
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (root / "chargeable.dat").c_str());
        EXPECT_EQ(ds.File_Save(path, main), 0);
        f.nfix = 0;
        for (float* a : made) Release_Array(a);
        ds.rm = ds.ipm = ds.yip = ds.ydiff = ds.rm_dir = ds.ydiff_factor = ds.ip_error_vector = nullptr;
        ds.data_error_vector = ds.ipt = nullptr;
        ds.LS_method.jacob = 1;
        Clear_Message_Box_Transcript();
        return path;
    }

    // The IP misfit (msec, root mean square) of the starting model: the median observed IP.
    static float Starting_IP_Misfit(const Data_Set& ds)
    {
        std::vector<float> ip;
        for (int32_t i = 0; i < ds.mdata; ++i) ip.push_back(ds.data_point[i].ip);
        std::vector<float> sorted = ip;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const float median = sorted[sorted.size() / 2];
        double sum = 0;
        for (float v : ip) sum += (double(v) - median) * (double(v) - median);
        return float(std::sqrt(sum / double(ip.size())) * 1000.0);
    }
    // One iteration of `survey`, whose block is a fixed region, on the IP transform: the last IP
    // model's values of the cells wholly inside the region and of those wholly outside it.
    void Invert_Fixed_Block(const std::string& survey, int32_t transform, const std::string& name,
                            std::vector<float>& inside, std::vector<float>& outside)
    {
        before_run = [transform](Data_Set& d) {
            d.LS_method.reduceside = 0;
            d.LS_method.nit = 1;
            d.LS_method.transip = transform;
        };
        const std::string inv = (root / (name + std::to_string(transform) + ".inv")).string();
        const int result = Invert(survey, "file " + inv + "\n");
        before_run = nullptr;
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(Has_Box("Message", "Inversion completed"));
        const Data_Set& ds = *Data_set;
        ASSERT_EQ(ds.Fix_regions.nfix, 1);
        ASSERT_EQ(ds.LS_method.transip, transform);
        const Fix_Regions& f = ds.Fix_regions;
        const Model_Grid& g = ds.Model_grid;
        const std::vector<float> ip = Last_IP_Model(Read_Inverse_File(inv), g.nmodel_blocks);
        ASSERT_EQ(ip.size(), size_t(g.nmodel_blocks));
        for (int32_t k = 0; k < g.nmodel_blocks; ++k) {
            const Model_Block& b = g.blocks[k];
            const float t = Fraction_Box_In_Region(b.x[0], b.x[6], b.y[0], b.y[6], b.z[0], b.z[6], f.x[0], f.x[1],
                                                   f.y[0], f.y[1], f.z[0], f.z[1]);
            if (t == 1.0f) inside.push_back(ip[size_t(k)]);
            if (t == 0.0f) outside.push_back(ip[size_t(k)]);
        }
    }
    struct Road {
        const char* name;
        int32_t sequential, complex, compressed;
        int32_t segments = 1, compressed_rows = 0; // segments in x and y; IP rows from compressed rows
        int32_t insitu = 0;                        // segment runs form the IP rows beside their own
    };

    // Inverts the survey on the road: the largest IP of the final model lies in or next to the
    // block and its mean is at least twice the background's; the IP misfit falls below a
    // quarter of its start; the file holds the IP model and apparent IP of every iteration.
    void Check_Road(const std::string& survey, const Road& road)
    {
        SCOPED_TRACE(road.name);
    ASSERT_TRUE(Read_Survey(survey));
    Data_Set& ds = *Data_set;
    ds.LS_method.reduceside = 0;
    ds.LS_method.nit = 5;
    ds.LS_method.nit_ip = 5;
    ds.LS_method.sequential_ip = road.sequential;
    ds.LS_method.complex_forward_model = road.complex;
    ds.LS_method.data_compression = road.compressed;
    Model_Grid& grid = ds.Model_grid;
    grid.num_splice_x = grid.num_splice_y = road.segments;
    grid.splice_setting_a = grid.splice_setting_b = grid.min_blocks_subdivide = 1;
    grid.segment_overlap = 2;
    ds.LS_method.use_subdivide_comp_file = road.compressed_rows;
    ds.insitu_IP_Jacobian_splice = road.insitu;
    ds.LS_method.incomplete_solve = 2;
    const float start = Starting_IP_Misfit(ds);
    const std::string inv = (root / (std::string(road.name) + ".inv")).string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    // The Jacobian sums of the summary read only files the road writes.
    EXPECT_FALSE(Has_Box("Message", "Error in reading Jacobian file") || Has_Box("Message", "Jacobian file"))
        << road.name;
    const Model_Grid& g = ds.Model_grid;
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_FALSE(file.iterations.empty());
    EXPECT_EQ(Count_Lines_Containing(inv, "IP MODEL"), int(file.iterations.size()));
    EXPECT_EQ(Count_Lines_Containing(inv, "CALCULATED APPARENT IP"), int(file.iterations.size()));
    const std::vector<float> ip = Last_IP_Model(file, g.nmodel_blocks);
    ASSERT_EQ(ip.size(), size_t(g.nmodel_blocks));

    std::vector<std::array<int, 3>> block_cells;
    double block_sum = 0, background_sum = 0;
    int block_count = 0;
    for (int32_t k = 0; k < g.nmodel_blocks; ++k) {
        if (In_Block(g.blocks[k])) {
            block_cells.push_back({k % g.nblockx, (k / g.nblockx) % g.nblocky, k / (g.nblockx * g.nblocky)});
            block_sum += ip[size_t(k)];
            ++block_count;
        } else {
            background_sum += ip[size_t(k)];
        }
    }
    ASSERT_GT(block_count, 0);
    const double block_mean = block_sum / block_count;
    const double background_mean = background_sum / (g.nmodel_blocks - block_count);
    const int32_t top = int32_t(std::max_element(ip.begin(), ip.end()) - ip.begin());
    const int x = top % g.nblockx, y = (top / g.nblockx) % g.nblocky, z = top / (g.nblockx * g.nblocky);
    bool near = false;
    for (const auto& c : block_cells)
        near = near || (std::abs(c[0] - x) <= 1 && std::abs(c[1] - y) <= 1 && std::abs(c[2] - z) <= 1);
    const int last = file.iterations.back();
    const float end = ds.rmsip[last];
    std::printf("[figures] %s IP: %d iterations, largest IP %.2f msec at (%d,%d,%d), block mean %.2f, background "
                "mean %.2f msec, IP misfit %.3f -> %.3f msec, resistivity misfit %.3f%%\n",
                road.name, int(file.iterations.size()), double(ip[size_t(top)]), x, y, z, block_mean,
                background_mean, double(start), double(end), double(file.last_misfit));
    EXPECT_TRUE(near) << "largest IP at cell " << top;
    EXPECT_GE(block_mean, 2.0 * background_mean);
    EXPECT_LT(end, 0.25f * start);
    EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
    EXPECT_EQ(grid.num_splice, road.segments * road.segments);
    ds.LS_method.sequential_ip = 0;
    ds.LS_method.complex_forward_model = 1;
    ds.LS_method.data_compression = ds.LS_method.use_subdivide_comp_file = 0;
    grid.num_splice_x = grid.num_splice_y = 1;
    }
};

// The roads of the IP inversion find the block: concurrent (complex and linear perturbation)
// and sequential, with the whole and the compressed Jacobian.
TEST_F(IP_Inversion_Run_Test, ChargeableBlockIsFoundOnEveryRoad)
{
    const std::string survey = Make_IP_Survey(Electrodes);
    ASSERT_FALSE(survey.empty());
    for (const Road& road : {Road{"concurrent complex", 0, 1, 0}, Road{"sequential", 1, 1, 0},
                             Road{"concurrent perturbation", 0, 0, 0}, Road{"concurrent complex compressed", 0, 1, 1},
                             Road{"sequential compressed", 1, 1, 1}})
        Check_Road(survey, road);
}

// In 2 x 2 segments (the survey's size minimums lowered so a small survey stays segmented):
// the concurrent perturbation road reads the full rows the segment run writes beside the
// compressed ones, the sequential road rebuilds its rows from the compressed ones (asked for,
// or because the resistivity phase, run without the IP data, wrote no full rows); the in-situ
// road forms the IP rows in the segment run from the perturbed model's values computed just
// before it; the complex roads run the complex model in every segment.
TEST_F(IP_Inversion_Run_Test, ChargeableBlockIsFoundInSegments)
{
    const std::string survey = Make_IP_Survey(7);
    ASSERT_FALSE(survey.empty());
    for (const Road& road : {Road{"concurrent perturbation in segments", 0, 0, 1, 2, 0},
                             Road{"sequential in segments", 1, 0, 1, 2, 1},
                             Road{"sequential in segments without full rows", 1, 0, 1, 2, 0},
                             Road{"concurrent in-situ perturbation in segments", 0, 0, 1, 2, 0, 1},
                             Road{"concurrent complex in segments", 0, 1, 1, 2, 0}})
        Check_Road(survey, road);
}

std::vector<char> File_Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The IP step leaves the resistivity Jacobian as it found it, on its normal exit and when its
// solve fails; its damping floors; an IP model that cannot be brought under mip_max.
TEST_F(IP_Inversion_Run_Test, RefinementKeepsTheResistivityJacobian)
{
    const std::string survey = Make_IP_Survey(Electrodes);
    ASSERT_FALSE(survey.empty());
    Data_Set& ds = *Data_set;
    std::vector<char> at_entry, after;
    const char* file = ds.grrowt;
    Progress_Watch later;
    Progress_Watch entry{"Refine IP model", 1, [&] {
                             at_entry = File_Bytes(file);
                             progress_watch = &later;
                         }};

    // Normal exit: the next iteration's right-hand side reads the Jacobian the step found;
    // with the compressed Jacobian the IP rows stood in the compressed files for the step.
    for (const int32_t compressed : {0, 1}) {
        SCOPED_TRACE(compressed);
        file = compressed ? ds.gradcomp : ds.grrowt;
        at_entry.clear();
        after.clear();
        entry.seen = 0;
        later = {"Calculate final RHS vector", 1, [&] { after = File_Bytes(file); }};
        ASSERT_TRUE(Read_Survey(survey));
        ds.LS_method.reduceside = 0;
        ds.LS_method.nit = 2;
        ds.LS_method.ip_damping_factor = 0.005f;
        ds.LS_method.data_compression = compressed;
        Watch_Progress(entry);
        EXPECT_EQ(Invert(survey, "file " + (root / "kept.inv").string() + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        ASSERT_FALSE(at_entry.empty());
        EXPECT_EQ(after, at_entry);
        // Damping floors: 0.15 in the first iteration, 0.01 later; the setting is kept.
        EXPECT_FLOAT_EQ(ds.LCurve.damp_ip_iter[1], 0.15f);
        EXPECT_FLOAT_EQ(ds.LCurve.damp_ip_iter[2], 0.01f);
        EXPECT_FLOAT_EQ(ds.LS_method.ip_damping_factor, 0.005f);
    }
    ds.LS_method.data_compression = 0;
    file = ds.grrowt;

    // The IP solve fails: the run ends with its code, and the Jacobian kept at the end is the
    // one the step found.
    at_entry.clear();
    later = {"Solving IP least-squares equation IP.", 1, [] { Set_Page_Allocation_Countdown(1); }};
    entry.seen = 0;
    ASSERT_TRUE(Read_Survey(survey));
    ds.LS_method.nit = 2;
    Watch_Progress(entry);
    EXPECT_GT(Invert(survey, "file " + (root / "failed.inv").string() + "\n"), 0);
    progress_watch = nullptr;
    Set_Page_Allocation_Countdown(0);
    bool solve_box = false;
    for (const Shown_Box& b : Message_Box_Transcript())
        solve_box = solve_box || (b.caption == "Error Message" &&
                                  b.text.find("in solving IP least squares equation") != std::string::npos);
    EXPECT_TRUE(solve_box);
    EXPECT_FALSE(Has_Box("Message", "Inversion completed"));
    ASSERT_FALSE(at_entry.empty());
    EXPECT_EQ(File_Bytes(ds.grrowt_res), at_entry);
    EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});

    // An upper IP limit below the starting IP model: the second solve and the halvings cannot
    // bring the largest value under it; the user is told, and the run goes on.
    ASSERT_TRUE(Read_Survey(survey));
    ds.LS_method.nit = 1;
    ds.LS_method.transip = 0;
    ds.LS_method.mip_max = 0.005f;
    EXPECT_EQ(Invert(survey, "file " + (root / "range.inv").string() + "\n"), 0);
    EXPECT_TRUE(Has_Box("IP range message", "Maximum and minimum model IP value are"));
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));

    // The range-bound transform with an empty range is refused before the run.
    ASSERT_TRUE(Read_Survey(survey));
    ds.LS_method.transip = 3;
    ds.LS_method.mip_min = ds.LS_method.mip_max = 0.2f;
    EXPECT_EQ(Invert(survey, ""), 1);
    EXPECT_TRUE(Has_Box("Message", "The upper limit of the model IP values"));
    ds.LS_method.mip_min = 0;
    ds.LS_method.mip_max = 0.8f;
}

// A chargeable half-space (IP 10 msec) with exact data: the starting IP model fits already, so
// the IP right-hand side is zero. The IP step is then a zero step (the IP model stays) and the
// run goes on, with the whole and the compressed Jacobian; data without a valid IP value give
// nothing to fit and are still refused.
TEST_F(IP_Inversion_Run_Test, StartingModelThatFitsTheIPDataGivesAZeroStep)
{
    const std::string survey = Make_IP_Survey(Electrodes, false);
    ASSERT_FALSE(survey.empty());
    Data_Set& ds = *Data_set;
    auto settings = [](int32_t compressed, bool valid_ip) {
        return [=](Data_Set& d) {
            d.LS_method.reduceside = 0;
            d.LS_method.nit = 2;
            d.LS_method.complex_forward_model = 1;
            d.LS_method.sequential_ip = 0;
            d.LS_method.incomplete_solve = 2;
            d.LS_method.data_compression = compressed;
            if (!valid_ip)
                for (int32_t i = 0; i < d.mdata; ++i) d.ip_valid_flag[i] = 0;
        };
    };
    for (const int32_t compressed : {0, 1}) {
        SCOPED_TRACE(compressed);
        before_run = settings(compressed, true);
        const std::string inv = (root / ("fits" + std::to_string(compressed) + ".inv")).string();
        EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        EXPECT_FALSE(Has_Box("Data error", "Error in solving least-squares equation"));
        const Inverse_File file = Read_Inverse_File(inv);
        ASSERT_EQ(file.iterations.size(), 2u);
        const std::vector<float> ip = Last_IP_Model(file, ds.Model_grid.nmodel_blocks);
        ASSERT_FALSE(ip.empty());
        for (float v : ip) EXPECT_NEAR(v, 10.0f, 0.05f);
    }

    // No valid IP value: the data give nothing to fit, and the refusal stands.
    before_run = settings(0, false);
    EXPECT_NE(Invert(survey, "file " + (root / "no_ip.inv").string() + "\n"), 0);
    EXPECT_TRUE(Has_Box("Data error", "Error in solving least-squares equation"));
    before_run = nullptr;
    ds.LS_method.data_compression = 0;
}

// A fixed region that holds the block's resistivity and IP (10 ohm-m and 40 msec in 100 ohm-m
// and 5 msec, weight 100000), with data of that model: after one iteration the cells of the
// block keep its IP, on the default range-bound transform and on every other one, and the
// cells outside it stay near the model's 5 msec.
TEST_F(IP_Inversion_Run_Test, FixedRegionKeepsItsIPOnEveryTransform)
{
    const Fixed_Block block{10.0f, 0.04f, 0.005f, 100000.0f};
    const std::string survey = Make_IP_Survey(Electrodes, true, &block);
    ASSERT_FALSE(survey.empty());
    for (const int32_t transform : {3, 0, 1, 2}) {
        SCOPED_TRACE(transform);
        std::vector<float> inside, outside;
        Invert_Fixed_Block(survey, transform, "fixed_ip_", inside, outside);
        const Data_Set& ds = *Data_set;
        ASSERT_FALSE(inside.empty());
        ASSERT_FALSE(outside.empty());
        const auto [low, high] = std::minmax_element(inside.begin(), inside.end());
        std::nth_element(outside.begin(), outside.begin() + outside.size() / 2, outside.end());
        const float median = outside[outside.size() / 2];
        std::printf("[figures] fixed region, IP transform %d: %zu cells inside, IP %.2f to %.2f msec (fixed 40); "
                    "median of %zu cells outside %.2f msec (model 5), IP misfit %.3f msec\n",
                    transform, inside.size(), double(*low), double(*high), outside.size(), double(median),
                    double(ds.rmsip[1]));
        EXPECT_NEAR(*low, 40.0f, 1.2f);
        EXPECT_NEAR(*high, 40.0f, 1.2f);
        // With the logarithmic transform the sensitivities to the parameters scale with the IP
        // value (5 msec), so the roughness of the parameters outweighs the data and the first
        // step smooths the model outside towards the block; no file or dialog offers it.
        if (transform != 2) EXPECT_NEAR(median, 5.0f, 1.5f);
    }
}

// A fixed sharp-boundary group over the chargeable block (Fixed_Group_Section): the group's
// weight enters the roughness rows and the damping of the IP step as it does those of the
// resistivity step, so five iterations give the IP misfits and IP model of the reference run,
// made by the program before the fixed regions' weights were left out of the IP filter. A fixed
// region inside such a group (the block held at 10 ohm-m and 40 msec, weight 100000) keeps its
// IP, its filter rows carrying the group's weight but not its own.
TEST_F(IP_Inversion_Run_Test, FixedGroupWeightsEnterTheIPStep)
{
    const Run_Reference reference = Read_Run_Reference(std::string(KELVORA_SOURCE_DIR) +
                                                     "/tests/inversion/data/fixed_group_ip_model.txt");
    ASSERT_EQ(reference.misfits.size(), 5u);
    const std::string survey = Make_IP_Survey(Electrodes, true, nullptr, Fixed_Group_Section);
    ASSERT_FALSE(survey.empty());
    before_run = [](Data_Set& d) {
        d.LS_method.reduceside = 0;
        d.LS_method.nit = 5;
    };
    const std::string inv = (root / "fixed_group.inv").string();
    ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    ASSERT_TRUE(Has_Box("Message", "Inversion completed"));
    const Data_Set& ds = *Data_set;
    const Sharp_Boundary& s = ds.Sharp_boundary;
    ASSERT_EQ(s.nregions, 2);
    ASSERT_EQ(s.group_fix, 1);
    ASSERT_EQ(ds.Fix_regions.nfix, 0);
    const Model_Grid& g = ds.Model_grid;
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_EQ(file.iterations, (std::vector<int>{1, 2, 3, 4, 5}));
    const std::vector<float> ip = Last_IP_Model(file, g.nmodel_blocks);
    ASSERT_EQ(ip.size(), reference.model.size());
    int in_group = 0;
    for (int32_t k = 0; k < g.nmodel_blocks; ++k) in_group += s.groupno[k] == 0 && In_Block(g.blocks[k]);
    ASSERT_GT(in_group, 0) << "the block lies inside the fixed group";
    double largest = 0, misfit = 0;
    for (size_t k = 0; k < ip.size(); ++k)
        largest = std::max(largest, std::fabs(double(ip[k]) - reference.model[k]) / reference.model[k]);
    for (int it = 1; it <= 5; ++it) {
        const float r = reference.misfits[size_t(it - 1)];
        misfit = std::max(misfit, std::fabs(double(ds.rmsip[it]) - r) / r);
    }
    std::printf("[figures] fixed group: IP model against the reference, largest relative difference of %zu cells "
                "%.2e; IP misfit %.4f -> %.4f msec (reference %.4f -> %.4f), largest relative difference %.2e\n",
                ip.size(), largest, double(ds.rmsip[1]), double(ds.rmsip[5]), double(reference.misfits[0]),
                double(reference.misfits[4]), misfit);
    // The model file holds four significant digits.
    EXPECT_LT(largest, 2e-3);
    EXPECT_LT(misfit, 2e-3);

    const Fixed_Block block{10.0f, 0.04f, 0.005f, 100000.0f};
    const std::string held = Make_IP_Survey(Electrodes, true, &block, Fixed_Group_Section);
    ASSERT_FALSE(held.empty());
    for (const int32_t transform : {3, 0, 1, 2}) {
        SCOPED_TRACE(transform);
        std::vector<float> inside, outside;
        Invert_Fixed_Block(held, transform, "held_", inside, outside);
        ASSERT_EQ(s.group_fix, 1);
        ASSERT_FALSE(inside.empty());
        const auto [low, high] = std::minmax_element(inside.begin(), inside.end());
        std::printf("[figures] fixed region in a fixed group, IP transform %d: %zu cells inside, IP %.2f to %.2f msec "
                    "(fixed 40), IP misfit %.3f msec\n",
                    transform, inside.size(), double(*low), double(*high), double(ds.rmsip[1]));
        EXPECT_NEAR(*low, 40.0f, 1.2f);
        EXPECT_NEAR(*high, 40.0f, 1.2f);
    }
}


// The demo survey with a fixed region (the box 4 2 0 - 8 6 2 at 10 ohm-m and 40 msec, weight
// 1000) inside a fixed group (the cells above a layer boundary at 2 m held at 100 ohm-m, group
// weight 5), inverted as the demo inverts it: five iterations of resistivity and IP give the
// resistivity misfit of every iteration and the resistivity of the cells the region reaches of
// the reference run, made by the program whose IP filter carried no fixed weight at all. The
// weights of the IP filter reach the resistivity only through the IP model in the complex
// forward model, a change in the fifth digit; the damping of the resistivity steps follows
// their own misfits, whatever the IP step did. (The IP of those cells is the IP filter's own
// and is not compared.)
TEST_F(IP_Inversion_Run_Test, FixedRegionInAFixedGroupKeepsTheResistivitySteps)
{
    const std::string source = std::string(KELVORA_SOURCE_DIR);
    const Run_Reference reference = Read_Run_Reference(source + "/tests/inversion/data/demo_fixed_region_in_group.txt");
    ASSERT_EQ(reference.misfits.size(), 5u);
    std::ifstream demo(source + "/examples/demo_survey.dat");
    std::string text((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
    const std::string closing = "0\n0\n0\n0\n0\n";
    ASSERT_GE(text.size(), closing.size());
    ASSERT_EQ(text.substr(text.size() - closing.size()), closing);
    text.resize(text.size() - closing.size());
    text += "FIXED REGIONS\n1\nR\n4 2 0\n8 6 2\n10\n40\n1000\n";
    text += "Sharp layers present\nNumber of boundaries\n1\nBoundary 1 parameters\nBoundary type\nLayer\nGroup "
            "weight\n5\nFix resistivity of model cells above boundary (0=No.1=Yes)\n1\nResistivity value\n100\n"
            "Number of points on boundary\n4\nx and y and z coordinates of points\n-1 -1 2\n19 -1 2\n-1 11 2\n"
            "19 11 2\n";
    text += closing;
    const std::string survey = (root / "demo_fixed.dat").string();
    std::ofstream(survey) << text;
    const std::string inv = (root / "demo_fixed.inv").string();
    ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    ASSERT_TRUE(Has_Box("Message", "Inversion completed"));
    const Data_Set& ds = *Data_set;
    ASSERT_EQ(ds.Fix_regions.nfix, 1);
    ASSERT_EQ(ds.Sharp_boundary.group_fix, 1);
    ASSERT_GT(ds.Data_ip.typeip, 0);
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_EQ(file.iterations, (std::vector<int>{1, 2, 3, 4, 5}));
    // The resistivity misfit closes each iteration's section of calculated apparent resistivity.
    ASSERT_EQ(file.misfits.size(), 5u);
    double misfit = 0;
    std::string listed;
    for (int it = 0; it < 5; ++it) {
        const float r = reference.misfits[size_t(it)], m = file.misfits[size_t(it)];
        misfit = std::max(misfit, std::fabs(double(m) - r) / r);
        listed += " " + std::to_string(m);
    }

    const Model_Grid& g = ds.Model_grid;
    const Fix_Regions& f = ds.Fix_regions;
    ASSERT_EQ(file.last_blocks.size(), 2 * size_t(g.nmodel_blocks));
    std::vector<float> rho, ip;
    for (int32_t k = 0; k < g.nmodel_blocks; ++k) {
        const Model_Block& b = g.blocks[k];
        if (Fraction_Box_In_Region(b.x[0], b.x[6], b.y[0], b.y[6], b.z[0], b.z[6], f.x[0], f.x[1], f.y[0], f.y[1],
                                   f.z[0], f.z[1]) <= 0.0f)
            continue;
        rho.push_back(file.last_blocks[size_t(k)]);
        ip.push_back(file.last_blocks[size_t(g.nmodel_blocks + k)]);
    }
    const std::vector<float>& held = reference.model;
    ASSERT_EQ(rho.size(), held.size());
    double cells = 0;
    for (size_t k = 0; k < rho.size(); ++k) cells = std::max(cells, std::fabs(double(rho[k]) - held[k]) / held[k]);
    std::printf("[figures] demo, fixed region in a fixed group: resistivity misfit (%%) of iterations 1-5%s; largest "
                "relative difference from the reference %.2e; %zu region cells, resistivity %.2f to %.2f ohm-m "
                "(largest relative difference %.2e), IP %.2f to %.2f msec\n",
                listed.c_str(), misfit, rho.size(), double(*std::min_element(rho.begin(), rho.end())),
                double(*std::max_element(rho.begin(), rho.end())), cells, double(*std::min_element(ip.begin(), ip.end())),
                double(*std::max_element(ip.begin(), ip.end())));
    EXPECT_LT(misfit, 1e-3);
    EXPECT_LT(cells, 2e-3);
}

// Only the IP step's filter changes between two runs over the chargeable block with the fixed
// group of Fixed_Group_Section: a light IP reference term, or one a hundred times the weight
// of the rest that pulls the IP model to zero. With the IP by linear perturbation no IP value
// enters the resistivity model, so the resistivity misfits and model of every iteration are
// the same to the bit, though the IP misfit of the first step falls in one run and rises in
// the other.
TEST_F(IP_Inversion_Run_Test, ResistivityStepsDoNotFollowTheIPFilter)
{
    const std::string survey = Make_IP_Survey(Electrodes, true, nullptr, Fixed_Group_Section);
    ASSERT_FALSE(survey.empty());
    struct Run {
        float reference_weight = 0;
        int32_t reference_at_zero = 0;
        std::vector<float> misfits, model, ip_misfits;
    };
    std::vector<Run> runs(2);
    runs[0].reference_weight = 0.01f, runs[0].reference_at_zero = 0;
    runs[1].reference_weight = 100.0f, runs[1].reference_at_zero = 1;
    float start = 0;
    for (Run& run : runs) {
        SCOPED_TRACE(run.reference_weight);
        before_run = [&run](Data_Set& d) {
            d.LS_method.reduceside = 0;
            d.LS_method.nit = 3;
            d.LS_method.complex_forward_model = 0;
            d.LS_method.use_reference_model = 1;
            d.LS_method.same_reference_damping_ip = 0;
            d.LS_method.wsdampip = run.reference_weight;
            d.LS_method.set_reference_ip_to_zero = run.reference_at_zero;
        };
        const std::string inv = (root / "ip_filter.inv").string();
        ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        before_run = nullptr;
        ASSERT_TRUE(Has_Box("Message", "Inversion completed"));
        const Data_Set& ds = *Data_set;
        ASSERT_EQ(ds.LS_method.complex_forward_model, 0);
        ASSERT_EQ(ds.Sharp_boundary.group_fix, 1);
        start = Starting_IP_Misfit(ds);
        for (int it = 1; it <= 3; ++it) {
            run.misfits.push_back(ds.rmsl[it]);
            run.ip_misfits.push_back(ds.rmsip[it]);
        }
        run.model.assign(ds.rt, ds.rt + ds.Model_grid.nmodel_blocks);
        std::printf("[figures] IP reference weight %g%s: resistivity misfit %.6f %.6f %.6f, IP misfit %.3f -> %.3f "
                    "%.3f %.3f msec\n",
                    double(run.reference_weight), run.reference_at_zero ? " (IP reference 0)" : "",
                    double(run.misfits[0]), double(run.misfits[1]), double(run.misfits[2]), double(start),
                    double(run.ip_misfits[0]), double(run.ip_misfits[1]), double(run.ip_misfits[2]));
    }
    EXPECT_LT(runs[0].ip_misfits[0], start);
    EXPECT_GT(runs[1].ip_misfits[0], start);
    EXPECT_EQ(runs[0].misfits, runs[1].misfits);
    EXPECT_EQ(runs[0].model, runs[1].model);
}
