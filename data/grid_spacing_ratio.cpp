// Whether the y grid lines lie much closer together, or much farther apart, than the x lines,
// said when the survey is read.
//
// The mesh cuts every grid interval into four and the layers follow the x spacing (the
// program's unit of length), so y lines much closer together than the x lines make cells thin
// in y against their width and height. The hexahedra are assembled from tetrahedra whose
// central one turns into a flat sliver in such a cell, and a mesh of them is too stiff: on a
// uniform ground the data read high, 2 % at two and a half times, 8 % at four times and a
// third at eight times the x spacing over the y spacing. The read says so and what to do.
#include "data/data_checks.h"
#include "data/survey_text.h"

// The other way round the cells are long across the lines: every cell is a quarter of the y
// interval wide in y but a quarter of the x interval in x and down, and once that width passes
// the electrode spacing along the lines the short arrays read low: on 1 m x lines a line's
// dipole-dipole and Wenner data read up to 5 % off with y lines 2 to 5 m apart, 12 % at 6 m, 26 %
// at 8 m and 37 % at 10 m (the shortest dipole-dipole, on two or three y lines alike).
void Report_Y_Line_Spacing_Against_X(Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    const double x = Model_Grid::Narrowest_Interval(g.xgrid, g.ngridx);
    const double y = Model_Grid::Narrowest_Interval(g.ygrid, g.ngridy);
    if (!(x > 0) || !(y > 0)) return;
    // Two and a half times closer is where a uniform ground's data first read 2 % off.
    if (x >= 2.5 * y) {
        Survey_Warning_Line(ds,
                            "The y grid lines lie %.1f times closer together than the x grid lines (%.3f m against "
                            "%.3f m): the mesh's cells are flat and the data are read several per cent high.",
                            x / y, y * ds.spxx, x * ds.spxx);
        Survey_Warning_Line(ds, "Lay the y grid lines no closer together than half the x spacing (README, Grid lines "
                                "and model blocks).");
    }
    // Up to five times farther apart the data stay within 5 %.
    if (y > 5 * x) {
        Survey_Warning_Line(ds,
                            "The y grid lines lie %.1f times farther apart than the x grid lines (%.3f m against "
                            "%.3f m): the mesh's cells are long across the lines and the shortest arrays can read a "
                            "tenth to a third low.",
                            y / x, y * ds.spxx, x * ds.spxx);
        Survey_Warning_Line(ds, "Lay more y grid lines, no farther apart than five times the x spacing (README, Grid "
                                "lines and model blocks).");
    }
}
