// The forward model of a grid in 2 x 2 segments against the one-mesh model of the same survey,
// and the segment Jacobians: the resort of one segment covering the whole grid against the
// compression of the whole Jacobian, the index of a datum in two segments, and failures.
#include "../jacobian/compression_fixture.h"

#include "segment_work_copy_fixture.h"
#include "water_surveys.h"
#include "jacobian/segment_jacobians.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

namespace {

struct Model_Case {
    const char* name;
    bool block;  // a conductive block across the segment boundaries
};

} // namespace

class Segment_Model_Test : public Compression_Test {
protected:
    Segment_Work_Copy copy;
    Data_Set* work = copy.work;

    std::vector<float> Run(int32_t sx, int32_t sy, int32_t jacob)
    {
        Model_Grid& g = ds->Model_grid;
        g.num_splice_x = sx;
        g.num_splice_y = sy;
        ds->LS_method.jacob = jacob;
        float misfit = 0;
        std::vector<float> m = rt;
        EXPECT_EQ(Forward_Model_Real(*ds, 0, m.data(), rm.data(), rm_b.data(), &misfit, ydiff.data(), nullptr), 0)
            << Last_Box_Text();
        return std::vector<float>(rm.begin(), rm.begin() + rows);
    }
};

TEST_F(Segment_Model_Test, TwoByTwoSegmentsAgreeWithOneMesh)
{
    Survey(9, 8, 2);
    ASSERT_FALSE(HasFatalFailure());
    Model_Grid& g = ds->Model_grid;
    g.segment_overlap = 2;
    double worst_all = 0;
    for (const Model_Case& c : {Model_Case{"half-space", false}, Model_Case{"conductive block", true}}) {
        SCOPED_TRACE(c.name);
        std::fill(rt.begin(), rt.end(), 100.0f);
        if (c.block) // 10 ohm m under the middle of the grid, the first three layers
            for (int32_t l = 0; l < 3; ++l)
                for (int32_t j = 4; j < 7; ++j)
                    for (int32_t i = 4; i < 8; ++i) rt[static_cast<size_t>((l * (g.ngridy - 1) + j) * (g.ngridx - 1) + i)] = 10.0f;
        const std::vector<float> one = Run(1, 1, 0);
        const std::vector<float> split = Run(2, 2, 0);
        double worst = 0;
        for (int32_t d = 0; d < rows; ++d) {
            ASSERT_GT(one[static_cast<size_t>(d)], 0) << d;
            worst = std::max(worst, double(std::fabs(split[static_cast<size_t>(d)] / one[static_cast<size_t>(d)] - 1)));
        }
        std::printf("[figures] %s: largest difference of 2 x 2 segments from one mesh %.3f%% over %d data\n", c.name,
                    100 * worst, rows);
        EXPECT_LT(worst, 0.02);
        worst_all = std::max(worst_all, worst);
    }
    // With the Jacobian: the compressed rows of every datum, the segment file gone.
    Run(2, 2, 1);
    EXPECT_GT(ds->LS_method.numwave[rows], ds->LS_method.numwave[0]);
    EXPECT_FALSE(Exists(ds->gradsplice));
    EXPECT_TRUE(Exists(ds->gradcomp));
    // A segment Jacobian file that cannot be created ends the run with 1.
    std::filesystem::create_directory(ds->gradsplice);
    std::filesystem::create_directory(std::string(ds->gradsplice) + "/keep");
    Clear_Message_Box_Transcript();
    float misfit = 0;
    std::vector<float> m = rt;
    EXPECT_EQ(Forward_Model_Real(*ds, 0, m.data(), rm.data(), rm_b.data(), &misfit, ydiff.data(), nullptr), 1);
    EXPECT_EQ(Boxes("File create error"), 1);
    // The work copy gives back everything it took.
    EXPECT_EQ(work->data_point, nullptr);
    EXPECT_EQ(work->point_elec_main, nullptr);
}

// Electrodes on the bottom of 20 ohm-m water 1 deep over 100 ohm-m, the water column uniform
// or, with a corner of the ground above the water, following the ground with air above it and
// dry columns: the segments' meshes carry the main mesh's water levels, air levels and wet
// marks, so 2 x 2 segments read what one mesh reads.
TEST_F(Segment_Model_Test, TwoByTwoSegmentsOfAWaterSurveyAgreeWithOneMesh)
{
    const std::vector<Grid_Datum> data = Grid_Data(9, 8, 1.0, 2);
    for (const double ground : {0.0, 1.5}) {
        SCOPED_TRACE(testing::Message() << "corner ground " << ground);
        Survey(Underwater_Survey(9, 8, data, 20, 1.0, ground));
        ASSERT_FALSE(HasFatalFailure());
        Model_Grid& g = ds->Model_grid;
        ASSERT_EQ(g.Underwater.mode, 1);
        ASSERT_GT(g.nwater, 0);
        EXPECT_EQ(g.nwater_top, ground > 1.0 ? 2 : 0);
        g.segment_overlap = 2;
        const std::vector<float> one = Run(1, 1, 0);
        const std::vector<float> split = Run(2, 2, 0);
        double worst = 0;
        for (int32_t d = 0; d < rows; ++d) {
            ASSERT_GT(one[size_t(d)], 0) << d;
            worst = std::max(worst, double(std::fabs(split[size_t(d)] / one[size_t(d)] - 1)));
        }
        std::printf("[figures] underwater (corner ground %.1f, %d water levels): largest difference of 2 x 2 "
                    "segments from one mesh %.3f%% over %d data\n",
                    ground, g.nwater, 100 * worst, rows);
        EXPECT_LT(worst, 0.02);
    }
}

// A segment's rows are formed with its data's own errors and direct-data weights: doubling
// every error halves each compressed value, doubling every weight of resistances doubles it.
TEST_F(Segment_Model_Test, SegmentRowsCarryTheirDataErrorsAndWeights)
{
    Survey(9, 8, 2);
    ASSERT_FALSE(HasFatalFailure());
    ds->Model_grid.segment_overlap = 2;
    ds->LS_method.cut_off = 0; // every coefficient kept, so the values scale with the rows
    ds->Model_grid.outside_segment_approx = 0; // the half-space fill is the same for every error
    std::vector<float> errors(2 * static_cast<size_t>(rows) + 1, 1.0f), weights(errors.size(), 0.01f);
    ds->data_error_vector = errors.data();
    ds->ydiff_factor = weights.data();
    struct Case {
        const char* name;
        int32_t appres_inv, error_flag;
        std::vector<float>* scaled;
        float factor; // of the values after the scaling
    };
    for (const Case& c : {Case{"apparent resistivity, errors", 0, 1, &errors, 0.5f},
                          Case{"resistances, direct-data weights", 1, 0, &weights, 2.0f}}) {
        SCOPED_TRACE(c.name);
        ds->appres_inv = c.appres_inv;
        ds->data_error_present = c.error_flag;
        std::fill(errors.begin(), errors.end(), 1.0f);
        std::fill(weights.begin(), weights.end(), 0.01f);
        Run(2, 2, 1);
        const std::vector<float> before = Read_Floats(ds->gradcomp);
        for (float& v : *c.scaled) v *= 2;
        Run(2, 2, 1);
        const std::vector<float> after = Read_Floats(ds->gradcomp);
        ASSERT_EQ(before.size(), after.size());
        ASSERT_FALSE(before.empty());
        double worst = 0, largest = 0;
        for (size_t k = 0; k < before.size(); ++k) {
            worst = std::max(worst, std::fabs(double(after[k]) - c.factor * before[k]));
            largest = std::max(largest, std::fabs(double(before[k])));
        }
        EXPECT_LT(worst, 1e-5 * largest);
    }
    ds->data_error_vector = ds->ydiff_factor = nullptr;
    ds->appres_inv = ds->data_error_present = 0;
}

// An L-shaped survey: the lower-left quarter of a 9 x 8 electrode grid holds no electrode in
// use, so the first segment of 2 x 2 has no data and is passed over. In the merge mode (forced
// for vector arrays) a leftover segment Jacobian file of a killed run must not be read as this
// run's rows: two runs give the same compressed files, byte for byte, as the single-file mode.
TEST_F(Segment_Model_Test, LShapedSurveyInMergeModeIgnoresALeftoverSegmentFile)
{
    std::vector<Grid_Datum> data;
    for (const Grid_Datum& d : Grid_Data(9, 8, 1.0, 2)) {
        // Data run along lines in x: a datum is off the corner when its first electrode is.
        if (d.c1.y >= 4.5 || d.c1.x >= 4.5) data.push_back(d);
    }
    Survey(9, 8, data);
    ASSERT_FALSE(HasFatalFailure());
    Model_Grid& g = ds->Model_grid;
    g.segment_overlap = 2;
    const std::vector<float> one = Run(1, 1, 0);
    ds->use_single_jacobian_file_segments = 0;
    const std::vector<float> split = Run(2, 2, 1);
    EXPECT_EQ(g.num_data_segment[0], 0);
    for (int32_t s = 1; s < 4; ++s) EXPECT_GT(g.num_data_segment[s], 0) << s;
    double worst = 0;
    for (int32_t d = 0; d < rows; ++d)
        worst = std::max(worst, double(std::fabs(split[size_t(d)] / one[size_t(d)] - 1)));
    std::printf("[figures] L-shaped survey: largest difference of 2 x 2 segments from one mesh %.3f%% over %d data\n",
                100 * worst, rows);
    EXPECT_LT(worst, 0.02);
    const std::vector<char> values = Bytes(ds->gradcomp), positions = Bytes(ds->gradcomp_i);
    ASSERT_FALSE(values.empty());

    // The rows a killed run left behind, then the same run again.
    {
        const std::vector<float> old(size_t(rows) * nmodel, 1.0f);
        std::ofstream(ds->gradsplice, std::ios::binary)
            .write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size() * sizeof(float)));
    }
    Run(2, 2, 1);
    EXPECT_EQ(Bytes(ds->gradcomp), values);
    EXPECT_EQ(Bytes(ds->gradcomp_i), positions);
    ds->use_single_jacobian_file_segments = 1;
    Run(2, 2, 1);
    EXPECT_EQ(Bytes(ds->gradcomp), values);
    EXPECT_EQ(Bytes(ds->gradcomp_i), positions);
}

// The average node count of the segment meshes counts only the segments that built one: with
// all data in one corner a single segment meshes, and the average is its node count.
TEST_F(Segment_Model_Test, AverageSegmentNodesCountOnlySegmentsWithData)
{
    std::vector<Grid_Datum> data;
    for (const Grid_Datum& d : Grid_Data(12, 10, 1.0, 3))
        if (d.c1.x >= 7 && d.c1.y >= 6) data.push_back(d);
    Survey(12, 10, data);
    ASSERT_FALSE(HasFatalFailure());
    ds->Model_grid.segment_overlap = 2;
    Run(2, 2, 0);
    int32_t meshed = 0;
    for (int32_t s = 0; s < 4; ++s) meshed += ds->Model_grid.num_data_segment[s] > 0 ? 1 : 0;
    ASSERT_EQ(meshed, 1);
    EXPECT_GT(ds->Model_grid.number_nodes_segment_max, 0);
    EXPECT_EQ(ds->Semistructured.number_nodes_ss, ds->Model_grid.number_nodes_segment_max);
}

class Segment_Resort_Test : public Compression_Test {
protected:
    // A smooth Jacobian over a 6 x 5 x 4 grid (rows of Gaussian bumps), as the segment rows of
    // one segment that covers the whole grid.
    void Rows(int32_t data_rows)
    {
        Model_Grid& g = ds->Model_grid;
        g.ngridx = 7, g.ngridy = 6, g.nlayers = 4;
        nmodel = g.nmodel_blocks = 6 * 5 * 4;
        rows = ds->mdata = data_rows;
        J.assign(static_cast<size_t>(rows) * nmodel, 0.0f);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t b = 0; b < nmodel; ++b) {
                const float x = float(b % 6) - 0.3f * r, y = float((b / 6) % 5) - 0.1f * r, z = float(b / 30);
                J[static_cast<size_t>(r) * nmodel + b] = std::exp(-(x * x + y * y + z * z) / 4.0f) * (r % 3 ? 1.0f : -1.0f);
            }
        Cell_Arrays();
        ds->LS_method.incomplete_solve = 2;
        ds->LS_method.scale_cg = 1;
        g.outside_segment_approx = 1;
    }
};

TEST_F(Segment_Resort_Test, OneSegmentResortEqualsTheCompressionOfTheWholeJacobian)
{
    Rows(37);
    std::vector<int64_t> offset(static_cast<size_t>(rows));
    std::vector<int32_t> start(static_cast<size_t>(rows), 0), length(static_cast<size_t>(rows), nmodel), map(static_cast<size_t>(nmodel));
    for (int32_t d = 0; d < rows; ++d) offset[static_cast<size_t>(d)] = int64_t(d) * nmodel;
    std::iota(map.begin(), map.end(), 0);
    std::vector<float> rd(static_cast<size_t>(rows));
    for (int32_t d = 0; d < rows; ++d) rd[static_cast<size_t>(d)] = 1.0f / (1.0f + d);
    ds->LS_method.dataconstr = 1;
    // Small blocks of rows, so the resort runs several with a last partial one.
    ds->Data_lim_sys.ssd_cache = 8.0 * nmodel / double(1 << 28);
    Write_Floats(ds->gradsplice, J);
    ASSERT_EQ(Resort_Compress_Jacobian_Files_Segments(*ds, 0, offset.data(), start.data(), length.data(), map.data(),
                                                      rd.data()),
              0);
    EXPECT_FALSE(Exists(ds->gradsplice));
    const std::vector<char> values = Bytes(ds->gradcomp), positions = Bytes(ds->gradcomp_i);
    const std::vector<int64_t> table(ds->LS_method.numwave, ds->LS_method.numwave + rows + 1);
    const std::vector<double> diagonal(ds->LS_method.diagonal, ds->LS_method.diagonal + nmodel);
    const std::vector<float> sums(ds->Sens_reso.sens_reso(), ds->Sens_reso.sens_reso() + nmodel);
    Write_Floats(folder + "whole", J);
    ASSERT_EQ(Compress_Jacobian_File_One_Inv(*ds, rows, (folder + "whole").c_str(), rd.data()), 0);
    EXPECT_EQ(Bytes(ds->gradcomp), values);
    EXPECT_EQ(Bytes(ds->gradcomp_i), positions);
    EXPECT_EQ(std::vector<int64_t>(ds->LS_method.numwave, ds->LS_method.numwave + rows + 1), table);
    for (int32_t b = 0; b < nmodel; ++b) {
        EXPECT_DOUBLE_EQ(ds->LS_method.diagonal[b], diagonal[static_cast<size_t>(b)]);
        EXPECT_NEAR(ds->Sens_reso.sens_reso()[b], sums[static_cast<size_t>(b)], 1e-6 * sums[static_cast<size_t>(b)]);
    }
}

TEST_F(Segment_Resort_Test, LaterRowsOfADatumAndShortOrMissingSegmentFiles)
{
    Rows(6);
    // Datum 2 lies in two segments: its first row (all 7) is left unread, the index names the
    // later one. The rows are laid out as a segment of half the blocks would write them.
    const int32_t half = nmodel / 2;
    std::vector<float> file;
    std::vector<int64_t> offset(6);
    std::vector<int32_t> start(6, 0), length(6, half), map(static_cast<size_t>(2 * nmodel));
    for (int32_t e = 0; e < half; ++e) map[static_cast<size_t>(e)] = e;
    file.insert(file.end(), static_cast<size_t>(half), 7.0f);
    for (int32_t d = 0; d < 6; ++d) {
        offset[static_cast<size_t>(d)] = int64_t(file.size());
        file.insert(file.end(), J.begin() + int64_t(d) * nmodel, J.begin() + int64_t(d) * nmodel + half);
    }
    ds->Model_grid.outside_segment_approx = 0;
    ds->LS_method.cut_off = 0;
    Write_Floats(ds->gradsplice, file);
    ASSERT_EQ(Resort_Compress_Jacobian_Files_Segments(*ds, 0, offset.data(), start.data(), length.data(), map.data(),
                                                      nullptr),
              0);
    const std::vector<int32_t> positions = Positions();
    const std::vector<float> values = Read_Floats(ds->gradcomp);
    const std::vector<float> row = Rebuilt_Row(2, positions, values);
    for (int32_t b = 0; b < nmodel; ++b)
        EXPECT_NEAR(row[static_cast<size_t>(b)], b < half ? J[2 * static_cast<size_t>(nmodel) + b] : 0.0f, 1e-6) << b;
    // A segment file short of the last row, then none at all: reported, result 1.
    file.resize(file.size() - 1);
    Write_Floats(ds->gradsplice, file);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Resort_Compress_Jacobian_Files_Segments(*ds, 0, offset.data(), start.data(), length.data(), map.data(),
                                                      nullptr),
              1);
    EXPECT_EQ(Boxes("File Error RSJ 4"), 1);
    EXPECT_EQ(Resort_Compress_Jacobian_Files_Segments(*ds, 0, offset.data(), start.data(), length.data(), map.data(),
                                                      nullptr),
              1);
    EXPECT_EQ(Boxes("File Error RSJ 1"), 1);
}
