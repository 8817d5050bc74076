// The record types of the data set's survey arrays: one measurement (Data_Point), one point
// electrode (Point_Electrode, with its mesh-node data Electrode_Nodes) and one dipole.
//
// The electrode fields of a data point are 0-based indexes into the point-electrode list.
// Time series j of data point i is record i + j x mdata of the data-point array. Positions
// are in file units while a data file is read and in normalised units afterwards.
#pragma once
#include <cstdint>

struct Data_Point {
    int32_t num_elec = 0;                         // 2 (C1 P1), 3 (C1 P1 P2) or 4 (C1 C2 P1 P2)
    int32_t nc1 = 0, nc2 = 0, np1 = 0, np2 = 0;   // indexes into point_elec; with fewer than 4
                                                  // electrodes nc2 = ngridx x ngridy + 1, and with 2
                                                  // np2 = ngridx x ngridy + 2
    double gfac = 0;                              // inverse geometric factor, normalised units
    double gfacm = 0;                             // geometric term of the forward model on the mesh
    double geo_fac = 0, geo_fac_ratio = 0;        // geometric factor k and its ratio to the smallest
    double xc1 = 0, yc1 = 0, zc1 = 0;             // z: depth of a buried electrode, else 0
    double xc2 = 0, yc2 = 0, zc2 = 0;
    double xp1 = 0, yp1 = 0, zp1 = 0;
    double xp2 = 0, yp2 = 0, zp2 = 0;
    double x_centre = 0, y_centre = 0, z_centre = 0;
    double pseudodepth = 0;
    float gfac_rel_err = 0;
    float gfac_weight = 0, rel_err_weight = 0;
    int32_t np3 = 0;                              // third potential electrode of a vector array
    double xp3 = 0, yp3 = 0, zp3 = 0;
    double dipole_angle = 0;                      // radians, between the two potential dipoles
    float value = 0;                              // apparent resistivity (vector arrays: amplitude)
    float ip = 0;                                 // internal units; 0.901 marks a missing value
    float value_err = 0, ip_err = 0;
    float comp1 = 0, comp2 = 0;
    float ratio = 0, ratio_ip = 0;
    float ratio_err = 0, ratio_ip_err = 0;
    float comp1_err = 0, comp2_err = 0;
    float volt_ab = 0;
    float comp1_ip_volt = 0, comp2_ip_volt = 0, ip_volt_ab = 0, ip_comp_ratio = 0, ip_ampl_ratio = 0;
    float comp1_ip = 0, comp2_ip = 0;
    float comp1_ip_err = 0, comp2_ip_err = 0;
    float dipole_angle_cos = 0;
    float vector_angle = 0;
    float ip_raw = 0, ip_raw2 = 0;                // IP as read, in the file's unit
    int32_t current_dipole = 0, potential_dipole = 0;
    float volt_c1p1 = 0, volt_c1p2 = 0, volt_c2p1 = 0, volt_c2p2 = 0;
    float calc_value = 0, calc_ip = 0;
    int32_t missing_c1 = 0, missing_c2 = 0, missing_p1 = 0, missing_p2 = 0, missing_p3 = 0; // 1 = not in point_elec
    float misfit = 0;
};

// Mesh nodes tied to one electrode, with their interpolation weights.
struct Electrode_Nodes {
    int32_t first_node = 0;                       // 1-based number of the nearest mesh node
    int32_t elec_number_nodes = 0;                // 1, 2, 4 or up to 8
    int32_t nodes[48] = {};                       // 1-based node numbers
    int32_t smallest_node = 0;
    float weights[16] = {};                       // sum to 1
    // Block-solver fields of the electrode as a source, set before every block solve:
    // permuted row of each node, smallest node, smallest row (first non-zero row of its
    // right-hand side) and the row down to which its back substitution must run.
    int32_t invp_node[16] = {};
    int32_t node_ss_low = 0, invp_node_low = 0, invp_pot_low = 0;
};

struct Point_Electrode {
    uint8_t flag = 0;                             // cleared when the electrode is read
    double xloc = 0, yloc = 0;                    // position
    double zloc = 0;                              // elevation
    double dloc = 0;                              // depth of a buried electrode, 0 at the surface
    int32_t file_number = 0;                      // the number its line in the file read gives it
    int64_t file_line = 0;                        // that line (1-based); 0 when no line gave it
    double node_distance = 0;                     // distance to the nearest mesh node
    int32_t node_i = 0, node_j = 0, node_k = 0;   // that node's mesh-line indices
    int32_t used_flag = 0;                        // data points that use the electrode
    int32_t current_use = 0;                      // data points that use it as C1 or C2
    Electrode_Nodes elec_int;
    int32_t long_electrode = 0;                   // 1 = stands for a long (line) electrode
    int32_t long_nodes[4] = {};
    float long_length = 0;
    float misfit_max = 0, misfit_average = 0;
    int32_t misfit_count = 0;
    int32_t point_flag = 0;                       // >= 1: drawn in crimson in the model-grid picture
    int32_t close_type = 0;                       // close electrodes: 1 highlighted, 2 yellow, other dark red
};

// One distinct dipole of the data (the ordered pair of electrodes elec1, elec2). Its nodes are
// the first electrode's mesh nodes with their weights, then the second's with the weights
// negated, so the weights balance. Each electrode holds at most 16 weighted nodes, so the
// record has room for both whole.
struct Dipole_Record {
    int32_t elec1 = 0, elec2 = 0;
    int32_t valid = 0;                            // 1 = a source of the solve
    int32_t first_node = 0;                       // first node of elec1
    int32_t nodes[32] = {};
    float weights[32] = {};
    int32_t number_nodes = 0;                     // entries of nodes and weights in use
    int32_t invp_node[32] = {};                   // block-solver fields, as for an electrode
    int32_t node_ss_low = 0, invp_node_low = 0, invp_pot_low = 0;
};

// The nodes of dipole d: electrode a's nodes and weights, then electrode b's with the weights
// negated. 0, or 1 when an electrode record claims more weighted nodes than it holds (the
// dipole is then left without nodes).
inline int32_t Set_Dipole_Nodes(Dipole_Record& d, const Electrode_Nodes& a, const Electrode_Nodes& b)
{
    constexpr int32_t per_electrode = static_cast<int32_t>(sizeof a.weights / sizeof a.weights[0]);
    static_assert(2 * per_electrode <= static_cast<int32_t>(sizeof d.nodes / sizeof d.nodes[0]));
    const int32_t m1 = a.elec_number_nodes, m2 = b.elec_number_nodes;
    d.number_nodes = 0;
    d.first_node = 0;
    if (m1 < 0 || m1 > per_electrode || m2 < 0 || m2 > per_electrode) return 1;
    for (int32_t i = 0; i < m1; ++i) {
        d.nodes[i] = a.nodes[i];
        d.weights[i] = a.weights[i];
    }
    for (int32_t i = 0; i < m2; ++i) {
        d.nodes[m1 + i] = b.nodes[i];
        d.weights[m1 + i] = -b.weights[i];
    }
    d.number_nodes = m1 + m2;
    d.first_node = m1 > 0 ? d.nodes[0] : 0;
    return 0;
}

// The positions of a datum's electrodes: C1 and P1, then P2 and C2 as its count has them, and
// the third potential electrode P3 of vector arrays. Returns how many (2 to 5).
inline int32_t Datum_Electrode_Positions(const Data_Point& p, bool vector, double (&x)[5], double (&y)[5])
{
    x[0] = p.xc1, y[0] = p.yc1, x[1] = p.xp1, y[1] = p.yp1;
    int32_t count = 2;
    if (p.num_elec > 2) x[count] = p.xp2, y[count++] = p.yp2;
    if (p.num_elec > 3) x[count] = p.xc2, y[count++] = p.yc2;
    if (vector) x[count] = p.xp3, y[count++] = p.yp3;
    return count;
}

// The per-datum record of vector-array data: the two components of the calculated potential
// difference, their amplitude and direction (real and imaginary parts), with the datum's
// angle, its cosine and geometric term; 23 floats per datum.
struct Vector_Datum {
    float volt_a = 0, volt_b = 0, volt_ab = 0;
    float volt_a_i = 0, volt_b_i = 0, volt_ab_i = 0;
    float angle = 0;
    float cos_angle = 0;
    float gfacm = 0;
    float direc = 0, direc_i = 0;
    float spare[6] = {};
    // The calculated direction ratio of the last forward model (the apparent-resistivity
    // ratio) and that of the IP components: what the inverse-model file lists per iteration.
    float ratio_calc = 0, ratio_ip_calc = 0;
    float spare_end[4] = {};
};
static_assert(sizeof(Vector_Datum) == 23 * sizeof(float), "a vector record is 23 floats");
