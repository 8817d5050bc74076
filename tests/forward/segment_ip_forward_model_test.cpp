// The segment forward model with IP data (complex potentials) and with vector arrays, in 2 x 2
// segments against one mesh: the calculated values of every datum, and with the Jacobian the
// compressed resistivity and IP rows of all data (direction rows of vector data included).
#include "ip_fixture.h"

#include "segment_work_copy_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

class Segment_IP_Test : public IP_Test {
protected:
    Segment_Work_Copy copy;
    Data_Set* work = copy.work;

    void TearDown() override
    {
        Release_Array(ds->LS_method.diagonal);
        Release_Array(ds->LS_method.diagonal_ip);
        IP_Test::TearDown();
    }

    // The grid's data without the pole-pole ones, whose far current spreads beyond any segment,
    // on the mesh's own side and bottom buffers.
    void Read_Local_Grid(int x, int y)
    {
        std::vector<Index_Datum> data = IP_Grid_Data(x, y);
        data.erase(std::remove_if(data.begin(), data.end(), [](const Index_Datum& d) { return d.count == 2; }),
                   data.end());
        nx = x, ny = y;
        Read_IP(IP_Survey_Text(x, y, data), 0, 0);
    }

    // A 10 ohm-m, 0.08 chargeable block across the segment boundaries in 100 ohm-m, IP 0.01.
    void Block_Model()
    {
        const Model_Grid& g = ds->Model_grid;
        for (int32_t j = 0; j < g.nmodel_blocks; ++j) ds->rt[j] = 100.0f, ds->ipt[j] = 0.01f;
        const int bx = g.ngridx - 1, by = g.ngridy - 1;
        for (int k = 0; k < 2; ++k)
            for (int j = by / 2 - 1; j <= by / 2; ++j)
                for (int i = bx / 2 - 1; i <= bx / 2; ++i) ds->rt[Block(i, j, k)] = 10.0f, ds->ipt[Block(i, j, k)] = 0.08f;
        Set_Parameters();
    }

    struct Values {
        std::vector<float> rm, second; // apparent resistivity; IP or the direction value
    };

    Values Run(bool complex, int32_t segments, int32_t jacob)
    {
        ds->Model_grid.num_splice_x = ds->Model_grid.num_splice_y = segments;
        std::vector<float> rt(ds->rt, ds->rt + ds->Model_grid.nmodel_blocks);
        std::fill(ds->rm, ds->rm + 2 * ds->mdata, 0.0f); // no value of an earlier run stays
        std::fill(ds->ipm, ds->ipm + 2 * ds->mdata, 0.0f);
        std::fill(ds->rm_dir, ds->rm_dir + ds->mdata, 0.0f);
        const int32_t r = complex ? Run_Complex(jacob) : Run_Real(jacob);
        EXPECT_EQ(r, 0) << Last_Box_Text();
        std::copy(rt.begin(), rt.end(), ds->rt);
        // The complex model of vector data puts the direction values behind the amplitudes.
        const int32_t m = ds->mdata, v = complex ? ds->LS_method.vector_data_fac : 1;
        return {std::vector<float>(ds->rm, ds->rm + v * m),
                complex ? std::vector<float>(ds->ipm, ds->ipm + v * m) : std::vector<float>(ds->rm_dir, ds->rm_dir + m)};
    }

    // Largest difference of the segment values from one mesh's, relative to each datum's value
    // (to the largest magnitude for the second values, which pass through 0).
    static double Worst(const std::vector<float>& one, const std::vector<float>& split, bool relative,
                        size_t first = 0, size_t end = size_t(-1))
    {
        end = std::min(end, one.size());
        double scale = 0, worst = 0;
        for (size_t d = first; d < end; ++d) scale = std::max(scale, std::fabs(double(one[d])));
        for (size_t d = first; d < end; ++d) {
            const double denominator = relative ? std::fabs(double(one[d])) : scale;
            worst = std::max(worst, std::fabs(double(split[d]) - one[d]) / std::max(denominator, 1e-30));
        }
        return worst;
    }
};

// The complex model of a chargeable block on a pole-pole ... dipole-dipole grid, and the real
// and complex models of a vector-array survey: every datum within 2 % of one mesh's.
TEST_F(Segment_IP_Test, TwoByTwoSegmentsAgreeWithOneMesh)
{
    struct Case {
        const char* name;
        bool vector, complex;
    };
    for (const Case c : {Case{"real, grid survey", false, false}, Case{"complex, grid survey", false, true},
                         Case{"real, vector arrays", true, false}, Case{"complex, vector arrays", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.vector) Read_IP(IP_Vector_Survey_Text(10, 8));
        else Read_Local_Grid(10, 8);
        ASSERT_FALSE(HasFatalFailure());
        ds->Model_grid.segment_overlap = 4;
        Block_Model();
        const Values one = Run(c.complex, 1, 0);
        const Values split = Run(c.complex, 2, 0);
        // Direction values pass through 0: they are held to the survey's largest magnitude.
        const size_t m = size_t(ds->mdata);
        const double first = Worst(one.rm, split.rm, true, 0, m), second = Worst(one.second, split.second, false, 0, m);
        const double own = c.complex ? Worst(one.second, split.second, true, 0, m) : 0.0;
        std::printf("[figures] %s: 2 x 2 segments against one mesh over %d data: apparent resistivity %.3f%%, %s "
                    "%.3f%% of the largest (%.3f%% of the datum's own)\n",
                    c.name, ds->mdata, 100 * first, c.complex ? "apparent IP" : "direction value", 100 * second,
                    100 * own);
        EXPECT_LT(first, 0.02);
        EXPECT_LT(c.complex ? own : second, 0.02);
        if (c.complex && c.vector) {
            ASSERT_EQ(one.rm.size(), 2 * m);
            const double direction = Worst(one.rm, split.rm, false, m), ip_direction = Worst(one.second, split.second, false, m);
            std::printf("[figures] %s: direction values %.3f%%, IP direction values %.3f%% of the largest\n", c.name,
                        100 * direction, 100 * ip_direction);
            EXPECT_LT(direction, 0.02);
            EXPECT_LT(ip_direction, 0.02);
        }
        Release_Array(ds->vector_datum);
    }
    EXPECT_FALSE(Exists(ds->gradsplice) || Exists(ds->gradsplice_ip));
}

// With the Jacobian: the resistivity and IP rows of every datum (and the direction rows of
// vector data) are compressed, the segment files are gone, and the IP rows are marked for the
// IP step; a complex model needs its IP values.
TEST_F(Segment_IP_Test, JacobianRowsOfEveryDatumAreCompressed)
{
    struct Case {
        const char* name;
        bool vector, complex;
    };
    for (const Case c : {Case{"complex, grid survey", false, true}, Case{"real, vector arrays", true, false},
                         Case{"complex, vector arrays", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.vector) Read_IP(IP_Vector_Survey_Text(10, 8));
        else Read_Grid(10, 8);
        ASSERT_FALSE(HasFatalFailure());
        ds->Model_grid.segment_overlap = 2;
        LS_Method& ls = ds->LS_method;
        const int32_t nmodel = ds->Model_grid.nmodel_blocks;
        for (double** d : {&ls.diagonal, &ls.diagonal_ip}) {
            Release_Array(*d);
            *d = Allocate_Array<double>(size_t(nmodel) + 3);
        }
        ls.incomplete_solve = 2, ls.scale_cg = 1;
        Block_Model();
        Run(c.complex, 2, 1);
        const int64_t R = int64_t(ls.vector_data_fac) * ds->mdata;
        EXPECT_EQ(R, c.vector ? 2 * ds->mdata : ds->mdata);
        for (int64_t r = 0; r < R; ++r) ASSERT_GT(ls.numwave[r + 1], ls.numwave[r]) << "row " << r;
        EXPECT_FALSE(Exists(ds->gradsplice) || Exists(ds->gradsplice_ip));
        EXPECT_EQ(ds->segment_ip_rows, c.complex ? 1 : 0);
        if (c.complex) {
            for (int64_t r = 0; r < R; ++r) ASSERT_GT(ls.numwave_ip[r + 1], ls.numwave_ip[r]) << "IP row " << r;
            // The IP solve's column scaling holds the IP rows' sums, the resistivity one its own.
            double res = 0, ip = 0;
            for (int32_t j = 0; j < nmodel; ++j) res += ls.diagonal[j], ip += ls.diagonal_ip[j];
            EXPECT_GT(ip, 0);
            EXPECT_GT(res, 0);
            EXPECT_NE(res, ip);
        }
        Release_Array(ds->vector_datum);
    }
    // The complex model in segments refuses to run without its IP arrays.
    Read_Grid(10, 8);
    ds->Model_grid.num_splice_x = ds->Model_grid.num_splice_y = 2;
    ds->Model_grid.Potential_pairs.ipcmplx = 1;
    Clear_Message_Box_Transcript();
    float misfit_out = 0;
    EXPECT_EQ(Forward_Model_Subdivide(*ds, *work, ds->rt, ds->rm, nullptr, Segment_IP_Values{}, &misfit_out,
                                      ds->ydiff, nullptr),
              1);
    EXPECT_FALSE(Message_Box_Transcript().empty());
    ds->Model_grid.Potential_pairs.ipcmplx = 0;

    // A complex model in segments that fails is reported as the complex model's failure.
    Block_Model();
    std::filesystem::create_directories(std::string(ds->gradsplice) + "/keep");
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Run_Complex(1), 1);
    std::filesystem::remove_all(ds->gradsplice);
    int complex_boxes = 0;
    for (const Shown_Box& b : Message_Box_Transcript()) {
        EXPECT_EQ(b.text.find("Subdivide"), std::string::npos) << b.text;
        if (b.caption == "Error Message" && b.text == "Error 1 in complex forward modelling!") ++complex_boxes;
    }
    EXPECT_EQ(complex_boxes, 1);
}

} // namespace
