// Distances, angles and areas in the plane and in space, and interpolation from the nearest
// points.
#include "core/plane_geometry.h"

#include "core/sorting.h"

#include <cmath>
#include <cstdlib>

// Works out lengths, angles and areas from float coordinates, and a distance-weighted average over
// scattered points. The functions share no state, so they can be called in any order; running
// maxima, side lengths and the half perimeter are kept by the caller. Only the triangle area
// builds on another function here, the planar distance. Argument order differs: the distances and
// areas take all x values before the y values, while the angle takes x, y pairs.
float distance_2d(float x1, float x2, float y1, float y2)
{
    const float sq = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
    // A NaN coordinate also fails this comparison and gives 0, not NaN.
    return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

float distance_3d(float x1, float x2, float y1, float y2, float z1, float z2)
{
    const float sq = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2);
    return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

float angle_law_of_cosines(float x1, float y1, float x2, float y2, float x0, float y0)
{
    const float a_sq = (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1);
    const float b_sq = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    const float c_sq = (x2 - x0) * (x2 - x0) + (y2 - y0) * (y2 - y0);
    // The side facing point 1 is c. With point 1 at (0, 0), point 2 at (1, 0) and point 0 at (0,
    // 1), the squares are 1, 1 and 2, so the cosine is 0 and the angle pi/2. Point 1 must differ
    // from both others, as their distances divide.
    float cosine = (a_sq + b_sq - c_sq) / (2.0f * std::sqrt(a_sq) * std::sqrt(b_sq));
    // Rounding can carry collinear points just past +-1, where acos has no value.
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    return std::acos(cosine);
}

float atan_ratio_guarded(float a, float b, float& largest_a, float& largest_b)
{
    // The maxima only grow, so the caller sets their starting values before a series of calls.
    if (a > largest_a) largest_a = a;
    if (b > largest_b) largest_b = b;
    if (b > a * 0.0001f) return std::atan(a / b);
    return 1.5707963f;
}

float triangle_area(float* sides, float& half_perimeter, float x1, float x2, float x3, float y1,
                    float y2, float y3)
{
    sides[0] = distance_2d(x1, x2, y1, y2);
    sides[1] = distance_2d(x2, x3, y2, y3);
    sides[2] = distance_2d(x3, x1, y3, y1);
    const float s = 0.5f * (sides[0] + sides[1] + sides[2]);
    half_perimeter = s;
    // Sides 3, 4 and 5 give s = 6 and a product of 6 x 3 x 2 x 1 = 36, so the area is 6.
    const float product = s * (s - sides[0]) * (s - sides[1]) * (s - sides[2]);
    // Rounding makes the product of a flat triangle slightly negative; its area is 0.
    return product > 0.0f ? std::sqrt(product) : 0.0f;
}

float Quadrilateral_Area(float x1, float x2, float x3, float x4, float y1, float y2, float y3,
                         float y4)
{
    const float first = 0.5f * std::fabs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1));
    const float second = 0.5f * std::fabs((x4 - x1) * (y3 - y1) - (x3 - x1) * (y4 - y1));
    return first + second;
}

float nearest_point_spacing(int weighting, int n, const float* x, const float* y,
                            const float* value, float tx, float ty)
{
    if (n < 1) return 0.0f;
    float* distance = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    int32_t* index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n)));
    if (!distance || !index) {
        std::free(distance);
        std::free(index);
        return 0.0f;
    }
    for (int i = 0; i < n; ++i) {
        const float dx = x[i] - tx;
        const float dy = y[i] - ty;
        distance[i] = (std::fabs(dx) <= 0.00001f && std::fabs(dy) <= 0.00001f)
                          ? 0.0f
                          : std::sqrt(dx * dx + dy * dy);
    }
    // The Shell sort's order among equal distances decides which of them is taken.
    sortfloat_shell_i(1, distance, index, n);

    float result;
    // The sort leaves distances ascending and index holding point numbers from 1, hence the - 1 on
    // each lookup. Returning here also keeps a zero distance out of the weights below.
    if (distance[0] <= 0.01f) {
        result = value[index[0] - 1];
    } else {
        // Up to four points in distance order, each distinct from the one chosen before it.
        int chosen[4] = {0, 0, 0, 0};
        int count = 1;
        int next = 1;
        while (count < 4 && next < n) {
            // The entries of chosen are ranks in the sorted order, not point numbers; index turns
            // a rank into a point.
            const int before = index[chosen[count - 1]] - 1;
            const int candidate = index[next] - 1;
            const float dx = x[candidate] - x[before];
            const float dy = y[candidate] - y[before];
            if (dx * dx + dy * dy >= 0.00001f) chosen[count++] = next;
            ++next;
        }
        double weighted = 0.0;
        double weights = 0.0;
        for (int k = 0; k < count; ++k) {
            const float d = distance[chosen[k]];
            // Values 10 and 40 at distances 1 and 2 give (10 + 10) / 1.25 = 16 with squared
            // weights, and (10 + 20) / 1.5 = 20 otherwise.
            const double w = weighting == 1 ? 1.0 / (double(d) * d) : 1.0 / d;
            weighted += w * value[index[chosen[k]] - 1];
            weights += w;
        }
        result = static_cast<float>(weighted / weights);
    }
    std::free(distance);
    std::free(index);
    return result;
}
