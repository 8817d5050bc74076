// The finite-element Jacobian against central differences of the forward model, the same
// rows by every road (memory and disk, grouped and alone, small and large row buffers, one
// thread and all, dipole and point sources), against the half-space Jacobian, and its
// failures; the central differences also on a mesh that follows a valley.
#include "jacobian/finite_element_jacobian.h"
#include "forward/block_solver.h"
#include "jacobian/half_space_jacobian.h"

#include "../file_size_limit.h"
#include "../forward/earth_models.h"
#include "../forward/forward_fixture.h"
#include "../forward/segment_work_copy_fixture.h"
#include "../forward/tank_survey.h"
#include "../forward/topography_reference.h"

#include "data/survey_file_reading.h"
#include "forward/apparent_resistivity.h"
#include "forward/forward_model.h"
#include "jacobian/wavelet_compression.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

class FE_Jacobian_Test : public Forward_Test {
protected:
    std::vector<float> rt, rm, rm_b, ydiff;
    float misfit = 0;
    int nx = 0, ny = 0;

    void TearDown() override
    {
        Release_Array(ds->vector_datum);
        Forward_Test::TearDown();
    }

    // The survey read and set up as the read command leaves it, with the run's settings, the
    // diagonal of J^T J and, for vector arrays, their records.
    void Read(const std::string& text, int32_t dense_rect = -1)
    {
        Read_For_Forward_Model(text, 0, 0, dense_rect);
        if (HasFatalFailure()) return;
        const int32_t mdata = ds->mdata, nmodel = ds->Model_grid.nmodel_blocks;
        rm.assign(size_t(mdata) + 1, 0);
        rm_b.assign(size_t(mdata) + 1, 0);
        ydiff.assign(2 * size_t(mdata) + 1, 0);
        rt.assign(size_t(nmodel) + 1, 100.0f);
        Release_Array(ds->LS_method.diag_hessian_res);
        ds->LS_method.diag_hessian_res = Allocate_Array<double>(size_t(nmodel) + 1);
        if (ds->array2 == 16) {
            ds->LS_method.vector_data_fac = 2;
            ds->vector_datum = Allocate_Array<Vector_Datum>(2 * size_t(mdata) + 1);
            for (int32_t i = 0; i < mdata; ++i) {
                ds->vector_datum[i].cos_angle = ds->data_point[i].dipole_angle_cos;
                ds->vector_datum[i].gfacm = float(ds->data_point[i].gfacm);
            }
        }
    }

    void Read_Grid(int x, int y, int pole_reach)
    {
        nx = x, ny = y;
        Read(Grid_Survey_Text(nx, ny, 1.0, Grid_Data(nx, ny, 1.0, pole_reach)));
    }

    int32_t Run(int32_t jacob, const std::vector<float>& model)
    {
        ds->LS_method.jacob = jacob;
        std::vector<float> m = model;
        return Forward_Model_Real(*ds, 0, m.data(), rm.data(), rm_b.data(), &misfit, ydiff.data(), nullptr);
    }

    // Block (column i, row j, layer k) of the model grid, 0-based.
    int32_t Block(int i, int j, int k) const
    {
        const Model_Grid& g = ds->Model_grid;
        return i + (g.ngridx - 1) * (j + (g.ngridy - 1) * k);
    }

    std::vector<float> Jacobian() const { return Read_Floats(ds->grrowt); }

    // A block on a side of the model grid or in its bottom layer.
    bool Outer_Block(int32_t b) const
    {
        const Model_Grid& g = ds->Model_grid;
        const int32_t bx = g.ngridx - 1, by = g.ngridy - 1, i = b % bx, j = (b / bx) % by, k = b / (bx * by);
        return i == 0 || i == bx - 1 || j == 0 || j == by - 1 || k == g.nlayers - 1;
    }

    // The solve of the present model with the mesh kept, and the two work files saved, so the
    // Jacobian can run again and again on them.
    void Solve_Keeping_Mesh()
    {
        Model_Grid& g = ds->Model_grid;
        ds->LS_method.jacob = 1;
        Build_Mesh_Of_Model(rt);
        ASSERT_FALSE(HasFatalFailure());
        Potential_Pairs& store = g.Potential_pairs;
        store.nelecs = ds->num_point_elecs;
        g.Free_Potential_Pairs_Arrays();
        store.ipcmplx = 0;
        ASSERT_EQ(Call_Forward_Model_Calculation(*ds, nullptr), 0);
        ASSERT_EQ(Cal_App_Resis_Real(*ds, ds->mdata, rm.data(), rm_b.data()), 0);
        std::filesystem::copy_file(ds->LS_method.jacobfx_file, folder + "jacobfx.saved");
        std::filesystem::copy_file(ds->potentials_nodes, folder + "potentials.saved");
    }

    int32_t Jacobian_Again()
    {
        using std::filesystem::copy_options;
        std::filesystem::copy_file(folder + "jacobfx.saved", ds->LS_method.jacobfx_file,
                                   copy_options::overwrite_existing);
        std::filesystem::copy_file(folder + "potentials.saved", ds->potentials_nodes, copy_options::overwrite_existing);
        return Finite_Element_Jacobian_Real_data_ss(*ds, 0, rt.data(), rm.data(), nullptr);
    }

    // Runs the Jacobian on the saved files with its first, second, third ... allocation made to
    // fail, until three runs in a row succeed (a row buffer that cannot be had falls back to
    // fewer rows); each failure must name its array in a box and return 1, and every run must
    // give back everything it took. Returns the first lines of the boxes.
    std::set<std::string> Allocation_Sweep()
    {
        std::set<std::string> named;
        const int64_t base = Pages_Bytes_In_Use();
        for (int64_t k = 1, successes = 0; successes < 3; ++k) {
            using std::filesystem::copy_options;
            std::filesystem::copy_file(folder + "jacobfx.saved", ds->LS_method.jacobfx_file,
                                       copy_options::overwrite_existing);
            std::filesystem::copy_file(folder + "potentials.saved", ds->potentials_nodes,
                                       copy_options::overwrite_existing);
            Clear_Message_Box_Transcript();
            Set_Page_Allocation_Countdown(k);
            const int32_t result = Finite_Element_Jacobian_Real_data_ss(*ds, 0, rt.data(), rm.data(), nullptr);
            Set_Page_Allocation_Countdown(0);
            EXPECT_EQ(Pages_Bytes_In_Use(), base) << k;
            const auto boxes = Message_Box_Transcript();
            successes = result == 0 ? successes + 1 : 0;
            if (result == 0) continue;
            if (boxes.empty() || k > 40) {
                ADD_FAILURE() << "no box when allocation " << k << " fails";
                break;
            }
            named.insert(boxes.back().text.substr(0, boxes.back().text.find('\n')));
        }
        return named;
    }

    std::vector<int32_t> Classes() const
    {
        std::vector<int32_t> c(size_t(ds->mdata));
        Check_Data_Electrode_Hits(*ds, ds->data_point, c.data());
        return c;
    }

    // Largest |sum - 1| over the rows of d ln rho_a / d ln rho: 0 where scaling every
    // resistivity by c scales every apparent resistivity by c.
    double Worst_Row_Sum_Off_One(const std::vector<float>& J) const
    {
        const int32_t mdata = ds->mdata, nmodel = ds->Model_grid.nmodel_blocks;
        double worst = 0;
        for (int32_t i = 0; i < mdata; ++i) {
            double sum = 0;
            for (int32_t j = 0; j < nmodel; ++j) sum += J[size_t(i) * nmodel + j];
            worst = std::max(worst, std::fabs(sum - 1));
        }
        return worst;
    }

    // Largest |a - b| of each row of nmodel values over the row's largest |a|.
    double Worst_Row_Difference(const std::vector<float>& a, const std::vector<float>& b) const
    {
        const int32_t nmodel = ds->Model_grid.nmodel_blocks;
        EXPECT_EQ(a.size(), b.size());
        double worst = 0;
        for (size_t r = 0; r * nmodel < std::min(a.size(), b.size()); ++r) {
            double largest = 0, d = 0;
            for (int32_t j = 0; j < nmodel; ++j) {
                largest = std::max(largest, double(std::fabs(a[r * nmodel + j])));
                d = std::max(d, double(std::fabs(a[r * nmodel + j] - b[r * nmodel + j])));
            }
            worst = std::max(worst, d / largest);
        }
        return worst;
    }

    // Central differences of the data quantities with ln rho_j +- 0.05 for the blocks, against
    // the rows (amplitude rows: ln rm; direction rows, vector data: rm_b) wherever the entry is
    // at least 5 % of its row's largest. Returns the worst relative difference.
    double Finite_Difference_Check(const std::vector<float>& J, const std::vector<int32_t>& blocks, int rows_per_datum,
                                   int& compared)
    {
        const int32_t mdata = ds->mdata, nmodel = ds->Model_grid.nmodel_blocks;
        std::vector<double> row_max(size_t(rows_per_datum) * mdata, 0);
        for (size_t r = 0; r < row_max.size(); ++r)
            for (int32_t j = 0; j < nmodel; ++j) row_max[r] = std::max(row_max[r], double(std::fabs(J[r * nmodel + j])));
        double worst = 0;
        for (int32_t j : blocks) {
            std::vector<float> up = rt, down = rt;
            up[j] = float(rt[j] * std::exp(0.05));
            down[j] = float(rt[j] * std::exp(-0.05));
            EXPECT_EQ(Run(0, up), 0);
            const std::vector<float> rm_up = rm, rb_up = rm_b;
            EXPECT_EQ(Run(0, down), 0);
            for (int32_t i = 0; i < mdata; ++i)
                for (int part = 0; part < rows_per_datum; ++part) {
                    const size_t r = size_t(part) * mdata + i;
                    const double entry = J[r * nmodel + j];
                    if (std::fabs(entry) < 0.05 * row_max[r]) continue;
                    const double fd = part == 0 ? (std::log(double(rm_up[i])) - std::log(double(rm[i]))) / 0.1
                                                : (double(rb_up[i]) - double(rm_b[i])) / 0.1;
                    const double e = std::fabs(fd - entry) / std::fabs(entry);
                    worst = std::max(worst, e);
                    ++compared;
                    EXPECT_LT(e, 0.02) << "datum " << i << " part " << part << " block " << j << " entry " << entry
                                       << " difference " << fd;
                }
        }
        return worst;
    }
};

TEST_F(FE_Jacobian_Test, CentralDifferencesOfTheForwardModel)
{
    Read_Grid(7, 2, 5);
    ASSERT_FALSE(HasFatalFailure());
    // Every hit class occurs among the data.
    const std::vector<int32_t> classes = Classes();
    for (int c = 0; c <= 4; ++c) EXPECT_GT(std::count(classes.begin(), classes.end(), c), 0) << "class " << c;

    // A 10 ohm-m block in 100 ohm-m.
    const int32_t anomaly = Block(4, 2, 1);
    rt[anomaly] = 10.0f;
    ASSERT_EQ(Run(1, rt), 0);
    const std::vector<float> J = Jacobian();
    const int32_t mdata = ds->mdata, nmodel = ds->Model_grid.nmodel_blocks;
    ASSERT_EQ(int64_t(J.size()), int64_t(mdata) * nmodel);
    EXPECT_FALSE(Exists(ds->potentials_nodes));
    EXPECT_FALSE(Exists(ds->LS_method.jacobfx_file));
    EXPECT_FALSE(Exists(ds->grrowt_b));
    // The diagonal of J^T J is the file's column sums of squares.
    for (int32_t j = 0; j < nmodel; ++j) {
        double s = 0;
        for (int32_t i = 0; i < mdata; ++i) s += double(J[size_t(i) * nmodel + j]) * J[size_t(i) * nmodel + j];
        EXPECT_NEAR(ds->LS_method.diag_hessian_res[j], s, 1e-6 * s + 1e-30);
    }

    int compared = 0;
    const double worst =
        Finite_Difference_Check(J, {anomaly, Block(5, 2, 0), Block(3, 3, 2)}, 1, compared);
    std::printf("[figures] finite differences: %d entries compared, worst relative difference %.3f%%\n", compared,
                100 * worst);
    EXPECT_GT(compared, 50);
}

// Pole-pole and pole-dipole data feel the whole buffer around the model and the outer faces'
// boundary terms: their rows must be the derivative of the forward model for the edge and
// bottom blocks too, on every mesh. Scaling every resistivity by c scales every apparent
// resistivity by c, so each row of d ln rho_a / d ln rho sums to 1 over all blocks.
TEST_F(FE_Jacobian_Test, RemoteElectrodeDataOnEveryMesh)
{
    nx = 5, ny = 2;
    std::vector<Grid_Datum> data;
    auto at = [](int i, int j) { return Surface_Point{double(i), double(j)}; };
    for (int a = 0; a < nx * ny; ++a)
        for (int b = a + 1; b < nx * ny; ++b) data.push_back({2, at(a % nx, a / nx), {}, at(b % nx, b / nx), {}, 0});
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (int p = 0; p + 1 < nx; ++p)
                if (p != i && p + 1 != i) data.push_back({3, at(i, j), {}, at(p, j), at(p + 1, j), 3});
    const std::string text = Grid_Survey_Text(nx, ny, 1.0, data, 100.0, 1);
    struct Mesh {
        const char* name;
        int32_t dense_rect, type;
    };
    for (const Mesh mesh : {Mesh{"adaptive", 0, -1}, Mesh{"adaptive type 0", 0, 0}, Mesh{"adaptive type 2", 0, 2},
                            Mesh{"rectangular", 1, -1}}) {
        SCOPED_TRACE(mesh.name);
        Read(text, mesh.dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        if (mesh.type >= 0) ds->Semistructured.type_ss_mesh = mesh.type;
        const Model_Grid& g = ds->Model_grid;
        const int32_t mdata = ds->mdata, nmodel = g.nmodel_blocks, bx = g.ngridx - 1, last = g.nlayers - 1;
        ASSERT_EQ(ds->LS_method.reduceside, 3); // the side blocks' reduction is on
        // Two layers, 100 over 40 ohm-m, with a 20 ohm-m block in the top one.
        for (int32_t k = 0; k < nmodel; ++k) rt[k] = k < nmodel / 2 ? 100.0f : 40.0f;
        rt[Block(2, 1, 0)] = 20.0f;
        ASSERT_EQ(Run(1, rt), 0);
        const std::vector<float> J = Jacobian();
        ASSERT_EQ(int64_t(J.size()), int64_t(mdata) * nmodel);
        const double worst_sum = Worst_Row_Sum_Off_One(J);
        EXPECT_LT(worst_sum, 2e-3);
        // The corner block of the top layer and an edge block of the bottom layer, whose
        // cells reach out to the mesh's sides and bottom.
        int compared = 0;
        const double worst = Finite_Difference_Check(J, {Block(0, 0, 0), Block(bx - 1, 1, last)}, 1, compared);
        std::printf("[figures] %s mesh, %d pole-pole and pole-dipole data: rows sum to 1 within %.1e; %d edge "
                    "entries against finite differences, worst %.3f%%\n",
                    mesh.name, mdata, worst_sum, compared, 100 * worst);
        EXPECT_GT(compared, 40);
        ds->Semistructured.Free_Arrays_ss();
    }
}

// In a tank the cells beyond the walls and the bottom keep the outside's value whatever the
// model, so they carry no sensitivity; the blocks at the walls and the bottom own them in the
// mesh. With the outside insulating, scaling the water scales every datum, so each row of a
// homogeneous tank sums to 1, and the rows of the wall and bottom blocks are the derivative
// of the forward model, on both meshes.
TEST_F(FE_Jacobian_Test, TankRowsAreTheDerivativeAtTheWallsAndTheBottom)
{
    struct Layout {
        const char* name;
        int nx, ny;
        Tank_Walls walls;
        int32_t dense_rect;
    };
    for (const Layout& t : {Layout{"box tank", 6, 4, {0, 0.6, 0, 0.4, 0.3}, 0},
                            Layout{"box tank, rectangular mesh", 6, 4, {0, 0.6, 0, 0.4, 0.3}, 1}}) {
        SCOPED_TRACE(t.name);
        Read(Tank_Survey_Text(t.nx, t.ny, 0.1, 0.05, 0.05, t.walls, Tank_Data(t.nx, t.ny, 0.1, 0.05, 0.05)),
             t.dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        const Model_Grid& g = ds->Model_grid;
        ASSERT_EQ(g.tank.model, 1);
        const int32_t mdata = ds->mdata, nmodel = g.nmodel_blocks, bx = g.ngridx - 1, by = g.ngridy - 1;
        ASSERT_EQ(Run(1, rt), 0);
        const std::vector<float> J = Jacobian();
        ASSERT_EQ(int64_t(J.size()), int64_t(mdata) * nmodel);
        const double worst_sum = Worst_Row_Sum_Off_One(J);
        EXPECT_LT(worst_sum, 0.02);
        int compared = 0;
        const double worst =
            Finite_Difference_Check(J, {Block(0, 0, 0), Block(bx / 2, by - 1, g.nlayers - 1)}, 1, compared);
        std::printf("[figures] %s, %d data: rows sum to 1 within %.1e; %d wall and bottom entries against finite "
                    "differences, worst %.3f%%\n",
                    t.name, mdata, worst_sum, compared, 100 * worst);
        EXPECT_GT(compared, 20);
        ds->Semistructured.Free_Arrays_ss();
    }
}

// The same data on a grid forward-modelled in two segments: the mesh of each segment carries
// the far buffers on the grid's own sides, while beyond its inner side its buffer cells carry
// the blocks outside the segment (their sensitivities come from the half-space). Each row,
// rebuilt from the compressed Jacobian with every coefficient kept and no half-space fill, is
// the derivative of the segments' forward model for the outer corner and bottom blocks and
// for the blocks on both inner sides.
TEST_F(FE_Jacobian_Test, RemoteElectrodeDataOnASegmentedGrid)
{
    nx = 12, ny = 2;
    std::vector<Grid_Datum> data;
    auto at = [](int i, int j) { return Surface_Point{double(i), double(j)}; };
    // Short reaches, so that neither segment widens over the whole grid.
    for (int a = 0; a < nx * ny; ++a)
        for (int b = a + 1; b < nx * ny; ++b)
            if (std::abs(a % nx - b % nx) <= 2) data.push_back({2, at(a % nx, a / nx), {}, at(b % nx, b / nx), {}, 0});
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (int p = std::max(0, i - 3); p + 1 < nx && p <= i + 1; ++p)
                if (p != i && p + 1 != i) data.push_back({3, at(i, j), {}, at(p, j), at(p + 1, j), 3});
    Read(Grid_Survey_Text(nx, ny, 1.0, data, 100.0, 1));
    ASSERT_FALSE(HasFatalFailure());
    Segment_Work_Copy copy;
    Model_Grid& g = ds->Model_grid;
    LS_Method& ls = ds->LS_method;
    const int32_t mdata = ds->mdata, nmodel = g.nmodel_blocks, bx = g.ngridx - 1, last = g.nlayers - 1;
    ASSERT_EQ(ls.reduceside, 3);
    g.num_splice_x = 2, g.num_splice_y = 1, g.segment_overlap = 1;
    g.outside_segment_approx = 0;
    ls.cut_off = 0;
    Release_Array(ls.diagonal);
    ls.diagonal = Allocate_Array<double>(size_t(nmodel) + 3);
    ds->Allocate_Sens_Reso_Arrays(nmodel + 2);
    for (int32_t k = 0; k < nmodel; ++k) rt[k] = k < nmodel / 2 ? 100.0f : 40.0f;
    rt[Block(5, 0, 0)] = 20.0f;
    ASSERT_EQ(Run(1, rt), 0) << Last_Box_Text();
    // Both segments stop short of the grid on their inner sides.
    ASSERT_LT(g.segment_x2[0], bx);
    ASSERT_GT(g.segment_x1[1], 0);
    std::vector<float> J(size_t(mdata) * nmodel), wave(size_t(ls.n2) + 2);
    {
        std::ifstream values_file(ds->gradcomp, std::ios::binary), positions_file(ds->gradcomp_i, std::ios::binary);
        const int64_t kept = ls.numwave[mdata];
        std::vector<float> values(static_cast<size_t>(kept));
        std::vector<int32_t> positions(static_cast<size_t>(kept));
        values_file.read(reinterpret_cast<char*>(values.data()), std::streamsize(4 * kept));
        positions_file.read(reinterpret_cast<char*>(positions.data()), std::streamsize(4 * kept));
        ASSERT_TRUE(values_file && positions_file);
        for (int32_t i = 0; i < mdata; ++i) {
            const int64_t first = ls.numwave[i];
            ASSERT_EQ(Expand_Compressed_Row(*ds, ls.numwave[i + 1] - first, positions.data() + first,
                                            values.data() + first, wave.data(), J.data() + size_t(i) * nmodel),
                      0);
        }
    }
    int compared = 0;
    const double worst = Finite_Difference_Check(
        J, {Block(0, 0, 0), Block(bx - 1, 0, last), Block(g.segment_x2[0] - 1, 0, 0), Block(g.segment_x1[1], 0, 0)},
        1, compared);
    std::printf("[figures] 2 x 1 segments, %d pole-pole and pole-dipole data: %d outer and inner edge entries "
                "against finite differences, worst %.3f%%\n",
                mdata, compared, 100 * worst);
    EXPECT_GT(compared, 40);
}

// The mesh under the topography reference survey's valley (its model no longer frozen): the
// elements of every block moved down their node columns carry the block's sensitivity.
TEST_F(FE_Jacobian_Test, CentralDifferencesUnderAValley)
{
    Read(Without_Lines(File_Text(reference_folder + "valley.dat"), "FIXED REGIONS", "", 7));
    ASSERT_FALSE(HasFatalFailure());
    const int32_t anomaly = Block(4, 4, 1);
    rt[anomaly] = 30.0f;
    ASSERT_EQ(Run(1, rt), 0);
    const std::vector<float> J = Jacobian();
    ASSERT_EQ(int64_t(J.size()), int64_t(ds->mdata) * ds->Model_grid.nmodel_blocks);
    int compared = 0;
    const double worst = Finite_Difference_Check(J, {anomaly, Block(3, 5, 2)}, 1, compared);
    std::printf("[figures] finite differences under a valley: %d entries compared, worst relative difference %.3f%%\n",
                compared, 100 * worst);
    EXPECT_GT(compared, 300);
}

TEST_F(FE_Jacobian_Test, VectorArrayAmplitudeAndDirectionRows)
{
    // Current dipoles along x, the two potential dipoles P1-P2 along x and P1-P3 along y.
    nx = 8, ny = 4;
    char b[256];
    std::string data;
    int count = 0;
    for (int c = 0; c < nx - 4; ++c)
        for (int p = c + 2; p + 1 < nx; ++p)
            for (int j = 0; j + 1 < ny; ++j) {
                std::snprintf(b, sizeof b, "4 %d 1 %d 1 %d %d %d %d %d %d 1.0 0.5\n", c, c + 1, p, j, p + 1, j, p,
                              j + 1);
                data += b;
                ++count;
            }
    std::string text = Grid_Survey_Text(nx, ny, 1.0, {});
    const size_t at = text.find("11\n0\nType");
    text.replace(at, std::string("11\n0\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n").size(),
                 "11\n16\nType of measurement\n0\n");
    // The data count 0 and the five closing zeros give way to the vector data.
    text.resize(text.size() - 12);
    std::snprintf(b, sizeof b, "%d\n", count);
    text += b + data + "0\n0\n0\n0\n0\n";
    Read(text);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ds->array2, 16);
    ds->Model_grid.always_load_potentials_Jacobian_ram = 0; // vector arrays keep them in memory anyway

    const int32_t anomaly = Block(4, 3, 1);
    rt[anomaly] = 10.0f;
    ASSERT_EQ(Run(1, rt), 0);
    EXPECT_EQ(ds->Model_grid.always_load_potentials_Jacobian_ram, 1);
    const std::vector<float> J = Jacobian();
    const int32_t mdata = ds->mdata, nmodel = ds->Model_grid.nmodel_blocks;
    ASSERT_EQ(int64_t(J.size()), 2 * int64_t(mdata) * nmodel);
    // "grrowt_b" holds the direction rows, which follow the amplitude rows.
    const std::vector<float> direction = Read_Floats(ds->grrowt_b);
    EXPECT_TRUE(std::equal(direction.begin(), direction.end(), J.begin() + int64_t(mdata) * nmodel));
    for (int32_t j = 0; j < nmodel; j += 7) {
        double s = 0;
        for (int32_t r = 0; r < 2 * mdata; ++r) s += double(J[size_t(r) * nmodel + j]) * J[size_t(r) * nmodel + j];
        EXPECT_NEAR(ds->LS_method.diag_hessian_res[j], s, 1e-6 * s + 1e-30);
    }
    int compared = 0;
    const double worst = Finite_Difference_Check(J, {anomaly, Block(5, 3, 0)}, 2, compared);
    std::printf("[figures] vector arrays, finite differences: %d entries compared, worst relative difference %.3f%%\n",
                compared, 100 * worst);
    EXPECT_GT(compared, 20);

    // A full disk stops the direction rows at once; the vector buffers that cannot be had are
    // reported like the others.
    Solve_Keeping_Mesh();
    ASSERT_FALSE(HasFatalFailure());
    using std::filesystem::copy_options;
    std::filesystem::copy_file(folder + "jacobfx.saved", ds->LS_method.jacobfx_file, copy_options::overwrite_existing);
    std::filesystem::copy_file(folder + "potentials.saved", ds->potentials_nodes, copy_options::overwrite_existing);
    Clear_Message_Box_Transcript();
    {
        File_Size_Limit full(static_cast<rlim_t>(4 * nmodel));
        EXPECT_EQ(Finite_Element_Jacobian_Real_data_ss(*ds, 0, rt.data(), rm.data(), nullptr), 1);
    }
    EXPECT_EQ(Boxes("Jacobian Save Error"), 1);
    // The direction rows pass, their copy behind the amplitude rows does not.
    std::filesystem::copy_file(folder + "jacobfx.saved", ds->LS_method.jacobfx_file, copy_options::overwrite_existing);
    std::filesystem::copy_file(folder + "potentials.saved", ds->potentials_nodes, copy_options::overwrite_existing);
    Clear_Message_Box_Transcript();
    {
        File_Size_Limit full(static_cast<rlim_t>(4 * int64_t(mdata) * nmodel + 4 * nmodel));
        EXPECT_EQ(Finite_Element_Jacobian_Real_data_ss(*ds, 0, rt.data(), rm.data(), nullptr), 1);
    }
    EXPECT_EQ(Boxes("FEM Jacobian Message"), 1) << Last_Box_Text();
    EXPECT_NE(Last_Box_Text().find("Error in appending the direction rows"), std::string::npos);

    const std::set<std::string> named = Allocation_Sweep();
    for (const char* text : {"Insufficient memory for grtemp_b", "Insufficient memory for qdiff_b"})
        EXPECT_EQ(named.count(text), 1u) << text;
    ds->Semistructured.Free_Arrays_ss();
}

TEST_F(FE_Jacobian_Test, OneAnswerByEveryRoad)
{
    Read_Grid(6, 2, 3);
    ASSERT_FALSE(HasFatalFailure());
    rt[Block(4, 2, 1)] = 10.0f;
    Solve_Keeping_Mesh();
    ASSERT_FALSE(HasFatalFailure());
    Model_Grid& g = ds->Model_grid;
    ASSERT_EQ(Jacobian_Again(), 0);
    const std::vector<float> reference = Jacobian();
    EXPECT_FALSE(Exists(ds->potentials_nodes));
    EXPECT_FALSE(Exists(ds->LS_method.jacobfx_file));

    struct Road {
        const char* name;
        int memory;
        double ssd_cache;
        int threads;
        bool fixed_cell;
    };
    const Road roads[] = {
        {"disk", 0, 2.0, 0, false},        {"16-row buffer", 1, 1e-6, 0, false},
        {"16-row buffer on disk", 0, 1e-6, 0, false}, {"one thread", 1, 2.0, 1, false},
        {"ungrouped", 1, 2.0, 0, true},    {"ungrouped on disk", 0, 2.0, 0, true},
    };
    const int threads = omp_get_max_threads();
    for (const Road& road : roads) {
        g.always_load_potentials_Jacobian_ram = road.memory;
        ds->Data_lim_sys.ssd_cache = road.ssd_cache;
        if (road.threads) omp_set_num_threads(road.threads);
        // A fixed cell makes every datum of a run its own row (class 2).
        if (road.fixed_cell) g.cell_flag[10] = 0;
        ASSERT_EQ(Jacobian_Again(), 0) << road.name;
        omp_set_num_threads(threads);
        g.cell_flag[10] = 1;
        const double worst = Worst_Row_Difference(reference, Jacobian());
        std::printf("[figures] %s against memory mode: %.2e of the row's largest\n", road.name, worst);
        // Memory mode computes batches of groups in one loop, disk mode one group at a time:
        // the same floats either way, whatever the threads or the buffer.
        EXPECT_EQ(worst, 0.0) << road.name;
    }
    g.always_load_potentials_Jacobian_ram = 1;
    ds->Data_lim_sys.ssd_cache = 2.0;
    EXPECT_TRUE(Message_Box_Transcript().empty()) << Last_Box_Text();
    ds->Semistructured.Free_Arrays_ss();

    // Dipole sources: the same rows.
    ds->use_dipoles_fem = 1;
    ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(2), 0);
    ASSERT_EQ(Run(1, rt), 0);
    const double worst = Worst_Row_Difference(reference, Jacobian());
    std::printf("[figures] dipole against point sources: %.2e of the row's largest\n", worst);
    EXPECT_LT(worst, 1e-5);
    ds->Semistructured.Free_Arrays_ss();
    ds->use_dipoles_fem = 0;
    ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(2), 0);
    const int32_t level = Block_Solver_Processor_Level();
    ds->avx_present = level - 1;
    ds->Data_lim_sys.cpu_type_solver = level;
    ds->System_config.limits.cpu_type_solver = level;
    ASSERT_EQ(Run(1, rt), 0);
    const double block = Worst_Row_Difference(reference, Jacobian());
    std::printf("[figures] block solver against the default road: %.2e of the row's largest\n", block);
    EXPECT_LT(block, 1e-3); // single precision on both roads: far data are small differences of potentials
}

// The half-space sensitivity of datum d integrated over block b (4 x 4 x 4 midpoints).
double Integrated_Half_Space(const Data_Point& d, const Model_Block& b)
{
    const double x0 = *std::min_element(b.x, b.x + 8), x1 = *std::max_element(b.x, b.x + 8);
    const double y0 = *std::min_element(b.y, b.y + 8), y1 = *std::max_element(b.y, b.y + 8);
    const double z0 = *std::min_element(b.z, b.z + 8), z1 = *std::max_element(b.z, b.z + 8);
    constexpr int m = 4;
    double sum = 0;
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                const float x = float(x0 + (i + 0.5) * (x1 - x0) / m), y = float(y0 + (j + 0.5) * (y1 - y0) / m);
                const float z = float(z0 + (k + 0.5) * (z1 - z0) / m);
                double s = Half_Space_Sensitivity_Kernel(x, y, z, d.xc1, d.yc1, d.xp1, d.yp1);
                if (d.num_elec >= 3) s -= Half_Space_Sensitivity_Kernel(x, y, z, d.xc1, d.yc1, d.xp2, d.yp2);
                if (d.num_elec == 4)
                    s += Half_Space_Sensitivity_Kernel(x, y, z, d.xc2, d.yc2, d.xp2, d.yp2) -
                         Half_Space_Sensitivity_Kernel(x, y, z, d.xc2, d.yc2, d.xp1, d.yp1);
                sum += s;
            }
    return sum * (x1 - x0) * (y1 - y0) * (z1 - z0) / (m * m * m) / d.gfacm;
}

TEST_F(FE_Jacobian_Test, HomogeneousRowsAgreeInSignWithTheHalfSpace)
{
    Read_Grid(7, 2, 5);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Run(1, rt), 0);
    const std::vector<float> J = Jacobian();
    const int32_t mdata = ds->mdata, nmodel = ds->Model_grid.nmodel_blocks;
    ds->Model_grid.Calculate_Blocks_Centers();
    std::vector<float> half(static_cast<size_t>(nmodel));
    std::vector<double> exact(static_cast<size_t>(nmodel));
    // The half-space rows take each block's centre; over blocks as large as the electrode
    // spacing next to the electrodes that can miss the sign of the block's integral. The
    // oracle is the integral; the centre rows are counted for the figures.
    int compared = 0, disagree = 0, compared_centre = 0, disagree_centre = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        Jacobian_Row_Half_Space(*ds, i, half.data());
        double largest = 0, largest_centre = 0;
        for (int32_t j = 0; j < nmodel; ++j) {
            exact[j] = Integrated_Half_Space(ds->data_point[i], ds->Model_grid.blocks[j]);
            largest = std::max(largest, std::fabs(exact[j]));
            largest_centre = std::max(largest_centre, double(std::fabs(half[j])));
        }
        for (int32_t j = 0; j < nmodel; ++j) {
            const float fe = J[size_t(i) * nmodel + j];
            // The rows of pole-pole data take the whole buffer beyond an edge or bottom block
            // (the forward model gives it the block's value); the integral covers the block's
            // box alone.
            if (ds->data_point[i].num_elec < 4 && Outer_Block(j)) continue;
            if (std::fabs(exact[j]) > 0.05 * largest) {
                ++compared;
                disagree += (exact[j] > 0) != (fe > 0);
            }
            if (std::fabs(half[j]) > 0.05 * largest_centre) {
                ++compared_centre;
                disagree_centre += (half[j] > 0) != (fe > 0);
            }
        }
    }
    std::printf("[figures] homogeneous model: %d integrated half-space entries above 5%%, %d of other sign; %d "
                "centre-point entries, %d of other sign\n",
                compared, disagree, compared_centre, disagree_centre);
    EXPECT_GT(compared, 100);
    EXPECT_EQ(disagree, 0);
}

TEST_F(FE_Jacobian_Test, FailuresAreReportedAndStopTheJacobian)
{
    Read_Grid(6, 2, 3);
    ASSERT_FALSE(HasFatalFailure());
    Solve_Keeping_Mesh();
    ASSERT_FALSE(HasFatalFailure());
    Model_Grid& g = ds->Model_grid;
    const int32_t mdata = ds->mdata, nmodel = g.nmodel_blocks;
    const int64_t n = ds->Semistructured.number_nodes_ss;

    // Disk mode without the potentials file.
    g.always_load_potentials_Jacobian_ram = 0;
    ASSERT_EQ(Jacobian_Again(), 0);
    std::filesystem::copy_file(folder + "jacobfx.saved", ds->LS_method.jacobfx_file);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Finite_Element_Jacobian_Real_data_ss(*ds, 0, rt.data(), rm.data(), nullptr), 1);
    ASSERT_EQ(Boxes("Error Message"), 1);
    EXPECT_NE(Last_Box_Text().find("Cannot find file with potential values in mesh."), std::string::npos);

    // A potentials file cut short, in both modes: the read failure, not a wrong Jacobian.
    const std::vector<float> potentials = Read_Floats(folder + "potentials.saved");
    for (int memory : {1, 0}) {
        g.always_load_potentials_Jacobian_ram = memory;
        std::filesystem::copy_file(folder + "jacobfx.saved", ds->LS_method.jacobfx_file,
                                   std::filesystem::copy_options::overwrite_existing);
        Write_Floats(ds->potentials_nodes, std::vector<float>(potentials.begin(), potentials.end() - n / 2));
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Finite_Element_Jacobian_Real_data_ss(*ds, 0, rt.data(), rm.data(), nullptr), 1) << memory;
        EXPECT_EQ(Boxes("Read File Error Message"), 1) << memory;
    }
    g.always_load_potentials_Jacobian_ram = 1;

    // A full disk at any point of the output: the whole file, or a reported failure.
    const int64_t whole = 4 * int64_t(mdata) * nmodel;
    for (int64_t limit : {int64_t(0), int64_t(4 * nmodel), whole / 2, whole - 4}) {
        using std::filesystem::copy_options;
        std::filesystem::copy_file(folder + "jacobfx.saved", ds->LS_method.jacobfx_file,
                                   copy_options::overwrite_existing);
        std::filesystem::copy_file(folder + "potentials.saved", ds->potentials_nodes, copy_options::overwrite_existing);
        Clear_Message_Box_Transcript();
        int32_t result;
        {
            File_Size_Limit full(static_cast<rlim_t>(limit));
            result = Finite_Element_Jacobian_Real_data_ss(*ds, 0, rt.data(), rm.data(), nullptr);
        }
        EXPECT_EQ(result, 1) << limit;
        EXPECT_EQ(Boxes("Jacobian Save Error"), 1) << limit;
        EXPECT_EQ(Boxes("Error Message"), 1) << limit; // "FEM real Jacobian error"
    }

    // Every work array that cannot be had (disk mode; in memory mode the potentials fall back
    // to it, and so does the row buffer to fewer rows).
    g.always_load_potentials_Jacobian_ram = 0;
    const std::set<std::string> named = Allocation_Sweep();
    for (const char* text : {"Insufficient memory for the data and element tables", "Insufficient memory for cp18",
                             "Cannot allocate memory for FEM", "Insufficient memory for the potentials work area",
                             "Insufficient memory for qdiff", "Insufficient memory for pdiff"})
        EXPECT_EQ(named.count(text), 1u) << text;
    ds->Semistructured.Free_Arrays_ss();
}

} // namespace
