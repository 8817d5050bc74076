// Small geometric routines of the element matrices: 3 x 3 determinants and the area of a
// hexahedron face in its own plane.
#include "forward/element_matrices.h"

#include <cmath>

double Det3_Ones(double a, double b, double c, double d, double e, double f)
{
    return (c - a) * f + (b - d) * e + a * d - b * c;
}

double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double l)
{
    return (c * h - b * l) * d + (e * l - f * h) * a + (b * f - c * e) * g;
}

double Quadrilateral_Area_Face(double u1, double w1, double u2, double w2, double u3, double w3, double u4,
                               double w4)
{
    return std::fabs((u2 - u1) * (w3 - w1) - (w2 - w1) * (u3 - u1)) / 2 +
           std::fabs((u4 - u1) * (w3 - w1) - (w4 - w1) * (u3 - u1)) / 2;
}
