// Geometric factors of electrode arrays on the surface and below it.
//
// An array has 2, 3 or 4 electrodes: C1 and P1; C1, P1 and P2; or C1, C2, P1 and P2. The
// number of electrodes comes first and the positions of the missing electrodes are ignored.
// Depths are measured downwards from the surface. The image of a buried electrode lies as
// far above the surface as the electrode lies below it (a homogeneous half-space).
#pragma once

// Factor k of a surface array from plane distances r11 = C1P1, r12 = C1P2, r21 = C2P1,
// r22 = C2P2: 2 pi r11 for two electrodes, 2 pi / (1/r11 - 1/r12) for three and
// 2 pi / (1/r11 - 1/r12 - 1/r21 + 1/r22) for four; 1,000,000 when the sum is 0.
double geometric_factor_surface(int n_electrodes, double xc1, double yc1, double xc2,
                                double yc2, double xp1, double yp1, double xp2, double yp2);

// Factor from plane positions and depths looked up in `depth` by the electrodes' depth
// indexes. With both buried flags set, each pair distance is taken in space and its image
// distance with the depths added (the image term equals the direct one when either depth is
// not positive), and the factor is 4 pi / w over both sets of terms; otherwise the plane
// distances give 2 pi / w. A pair with a missing electrode has the distance 1,000,000.
float geofacsurf_distances(int n_electrodes, int buried_first, int buried_second,
                           const float* depth, double xc1, double yc1, int depth_c1, double xc2,
                           double yc2, int depth_c2, double xp1, double yp1, int depth_p1,
                           double xp2, double yp2, int depth_p2);

// The inverse geometric factor of a possibly buried array: with all depths 0,
// (1/r11 - 1/r12 - 1/r21 + 1/r22) / 2 pi over plane distances; otherwise the same sum with
// each term's image term added, over 4 pi. Pairs with a missing electrode drop out.
double geometric_factor_buried(int n_electrodes, float xc1, float yc1, float zc1, float xc2,
                               float yc2, float zc2, float xp1, float yp1, float zp1,
                               float xp2, float yp2, float zp2);

// 1/r + 1/r' between a point and an electrode, r' to the electrode's image.
float inverse_distance_mirror(float x, float y, float z, float xe, float ye, float ze);
