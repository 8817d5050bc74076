// The Jacobian of a homogeneous half-space in closed form (see half_space_jacobian.h): the
// kernel, the rows of single data, the fill of the cells outside a segment and the
// sensitivity sums of all data before the first finite-element Jacobian.
#include "jacobian/half_space_jacobian.h"

#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "inversion/model_constraints.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <cmath>
#include <cstdio>

namespace {

// Model_grid.blkc holds x, y, depth, volume and a spare value per block.
constexpr int64_t Cell_Record = 5;

// Double-precision product of the cell value and the datum factor, stored as float.
inline float Row_Entry(float cell_value, double factor)
{
    return float(double(cell_value) * factor);
}

} // namespace

// Cells are 1-based here while the arrays are 0-based, and the lambda drops a number outside 1 to
// nmodel, so small models need no special case. With nmodel 8 the loops print 1 to 5 and then 6 to
// 8, the list drops 21, 31 and 41, and its last entry prints cell 4 a second time.
void Trace_Sensitivity_Cells(const float* sens, const float* reso, int32_t nmodel)
{
    auto line = [&](int32_t cell) {
        if (cell >= 1 && cell <= nmodel)
            Trace_Line("%5d %8.5f %8.5f\n", cell, double(sens[cell - 1]), double(reso[cell - 1]));
    };
    for (int32_t c = 1; c <= 5; ++c) line(c);
    // The start can be below 1 for a tiny model (nmodel 3 starts at -1). The test for c > 5 skips
    // those values as well as the cells already printed by the loop above.
    for (int32_t c = nmodel - 4; c <= nmodel; ++c)
        if (c > 5) line(c);
    for (int32_t c : {21, 31, 41, nmodel / 2}) line(c);
}

// The sign follows the dot product of the two vectors to the point. With A at (-1, 0) and B at (1,
// 0), the point (0, 0, 1) gives a = (1, 0, 1) and b = (-1, 0, 1), so K is 0 there; shallower
// points between the electrodes give negative values and deeper ones positive. The point must not
// coincide with an electrode, as the divisor would be 0.
double Half_Space_Sensitivity_Kernel(float x, float y, float z, double xa, double ya, double xb, double yb)
{
    const double ax = double(x) - xa, ay = double(y) - ya, az = z;
    const double dx = float(xb - xa), dy = float(yb - ya);
    // The vector from B is the vector from A less the rounded separation, not x - xb, so the
    // single-precision rounding of dx and dy carries into b. Computing it directly would change
    // the low digits of the result.
    const double bx = ax - dx, by = ay - dy, bz = az;
    const double a2 = ax * ax + ay * ay + az * az, b2 = bx * bx + by * by + bz * bz;
    // sqrt(a2 * b2) * a2 * b2 equals |a|^3 |b|^3 and takes one square root instead of two.
    return (ax * bx + ay * by + az * bz) / (std::sqrt(a2 * b2) * a2 * b2 * 39.47841877);
}

// The cell index is 0-based: cell 2 starts at blkc[10] and has its volume at blkc[13]. Coordinates
// of electrodes the datum lacks are passed in but not read. The terms are summed in double and
// rounded to float once, after the multiplication by the volume.
float Homogeneous_Point_Sensitivity(const Model_Grid& grid, int32_t electrodes, int32_t cell, double xc1, double yc1,
                                    double xc2, double yc2, double xp1, double yp1, double xp2, double yp2)
{
    const float* c = grid.blkc + Cell_Record * cell;
    double s = Half_Space_Sensitivity_Kernel(c[0], c[1], c[2], xc1, yc1, xp1, yp1);
    if (electrodes >= 3) s -= Half_Space_Sensitivity_Kernel(c[0], c[1], c[2], xc1, yc1, xp2, yp2);
    if (electrodes == 4) {
        s -= Half_Space_Sensitivity_Kernel(c[0], c[1], c[2], xc2, yc2, xp1, yp1);
        s += Half_Space_Sensitivity_Kernel(c[0], c[1], c[2], xc2, yc2, xp2, yp2);
    }
    return float(double(c[3]) * s);
}

void Jacobian_Row_Half_Space(const Data_Set& ds, int32_t i, float* row)
{
    const Model_Grid& g = ds.Model_grid;
    const Data_Point& d = ds.data_point[i];
    // The factor is the same for the whole row, so it is formed once; gfacm must not be 0. In the
    // loop below each pass writes its own row[j] and only reads the data set, so the threads need
    // no lock.
    const double factor = 1.0 / d.gfacm;
    const int32_t nmodel = g.nmodel_blocks;
#pragma omp parallel for schedule(static) if (nmodel > Parallel_Loop_Minimum / 16)
    for (int32_t j = 0; j < nmodel; ++j)
        row[j] = Row_Entry(Homogeneous_Point_Sensitivity(g, d.num_elec, j, d.xc1, d.yc1, d.xc2, d.yc2, d.xp1, d.yp1,
                                                         d.xp2, d.yp2),
                           factor);
}

// The entry value 0 is the marker for a cell still to be filled, so the caller must have set those
// cells to 0 beforehand. A row of 0, 0.3, 0 keeps its 0.3 and gets half-space values at both ends.
void Jacobian_Homogeneous_Seq(const Data_Set& ds, int32_t i, float* row)
{
    const Model_Grid& g = ds.Model_grid;
    const Data_Point& d = ds.data_point[i];
    const double factor = 1.0 / d.gfacm;
    const int32_t nmodel = g.nmodel_blocks;
    // The electrode positions and factors are traced for the first datum only, which keeps the
    // trace short when the routine is called for each row.
    if (i == 0 && trace_file.enabled) {
        Trace_Line("\nJacobian_Homogeneous_Seq idata %d  narray %d nmodel_main %d\n", i, d.num_elec, nmodel);
        Trace_Line("c1=%6.2f,%6.2f  c2=%6.2f,%6.2f  p1=%6.2f,%6.2f  p2=%6.2f,%6.2f\n", d.xc1, d.yc1, d.xc2, d.yc2,
                   d.xp1, d.yp1, d.xp2, d.yp2);
        Trace_Line("gfac %9.5f gfacm %9.5f nmodel_main %d mult_fac %9.5f\n\n", d.gfac, d.gfacm, nmodel, factor);
    }
#pragma omp parallel for schedule(static) if (nmodel > Parallel_Loop_Minimum / 16)
    for (int32_t j = 0; j < nmodel; ++j)
        if (row[j] == 0.0f)
            row[j] = Row_Entry(Homogeneous_Point_Sensitivity(g, d.num_elec, j, d.xc1, d.yc1, d.xc2, d.yc2, d.xp1,
                                                             d.yp1, d.xp2, d.yp2),
                               factor);
}

int32_t Calculated_Jacobian_Half_Space(Data_Set& ds)
{
    const int32_t mdata = ds.mdata, nmodel = ds.Model_grid.nmodel_blocks;
    Trace_Line("\nStart Calculated_Jacobian_Half_Space() mdata %d nmodel_blocks %d\n", mdata, nmodel);
    if (mdata < 1 || nmodel < 1) return 0;
    float* sens = ds.Sens_reso.sens_reso();
    float* reso = ds.Sens_reso.approx_reso();
    float* row = Allocate_Array<float>(size_t(nmodel));
    float* squares = Allocate_Array<float>(size_t(nmodel));
    // sens and reso belong to the data set and are left alone on failure; only the two work
    // vectors are released here.
    if (!sens || !reso || !row || !squares || !ds.Model_grid.blkc) {
        char text[300];
        std::snprintf(text, sizeof text,
                      "Insufficient memory for the half-space Jacobian\nof %d model blocks\nfor sensitivity "
                      "calculations.",
                      nmodel);
        Trace_Line("%s\n", text);
        Message_Box(nullptr, text, "Sensitivity Error Message", Box_Ok | Box_Icon_Exclamation);
        Release_Array(row);
        Release_Array(squares);
        return 1;
    }
    for (int32_t j = 0; j < nmodel; ++j) sens[j] = 0;

    char text[100];
    std::snprintf(text, sizeof text, "Calculation Jacobian Homogeneous Half-Space %d", mdata);
    Update_Progress(text, 1.0f / float(mdata));
    for (int32_t i = 0; i < mdata; ++i) {
        if (i % 16 == 0) {
            std::snprintf(text, sizeof text, "Jacobian %d/%d", i + 1, mdata);
            Update_Progress(text, float(i + 1) / float(mdata));
        }
        // The data are taken one after another and the cells are shared among threads, so each
        // sens[j] and squares[j] is updated by one thread at a time and needs no reduction.
        Jacobian_Row_Half_Space(ds, i, row);
#pragma omp parallel for schedule(static) if (nmodel > Parallel_Loop_Minimum)
        for (int32_t j = 0; j < nmodel; ++j) {
            sens[j] += std::fabs(row[j]);
            squares[j] += row[j] * row[j];
        }
    }
    // The ratio runs from 0 for a cell no datum sees towards 1. A sum of squares of 0.001 gives
    // 0.5 and one of 0.009 gives 0.9.
    for (int32_t j = 0; j < nmodel; ++j) reso[j] = float(double(squares[j]) / (double(squares[j]) + 0.001));
    Release_Array(row);
    Release_Array(squares);

    // This has to follow the summing loop, since it may divide sens in place. The reso values come
    // from the squares and are not touched by that division.
    Mean_Sensitivity_Values(ds);
    const Sens_Reso& s = ds.Sens_reso;
    Trace_Line("End Calculated_Jacobian_Half_Space()\nSens_reso aver %8.5f  min %8.5f  max %8.5f\n i  Sens_reso[] "
               "approx_reso[]\n",
               double(s.sens_aver), double(s.sens_min), double(s.sens_max));
    if (trace_file.enabled) Trace_Sensitivity_Cells(sens, reso, nmodel);
    // The status of the constraint step becomes the result of the whole routine, so a non-zero
    // return need not mean that memory ran out.
    return Calculate_Sensitivity_Constraints(ds);
}

// sens must have room for at least nmodel + 2 values. With sums 1 and 3 the mean is 2; when
// normalising, the cells become 0.5 and 1.5.
void Mean_Sensitivity_Values(Data_Set& ds)
{
    Sens_Reso& s = ds.Sens_reso;
    float* sens = s.sens_reso();
    const int32_t nmodel = ds.Model_grid.nmodel_blocks;
    if (!sens || nmodel < 1) return;
    float sum = 0;
    for (int32_t j = 0; j < nmodel; ++j) sum += sens[j];
    const float mean = sum / float(nmodel);
    // The mean is stored before the division, so the value behind the cells keeps the scale of the
    // raw sums.
    sens[nmodel + 1] = mean;
    // Data that see no cell at all would turn every value into a NaN.
    if (s.sens_normalise == 1 && mean != 0.0f)
        for (int32_t j = 0; j < nmodel; ++j) sens[j] /= mean;
    float largest = 0;
    // The extremes are searched after the division, whereas sens_aver keeps the raw mean. For the
    // sums 1 and 3 with normalisation on, sens_min is 0.5, sens_max 1.5 and sens_aver 2.
    s.sens_min = find_min_max_float(nmodel, sens, largest);
    s.sens_max = largest;
    s.sens_aver = mean;
}

