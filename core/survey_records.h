// The record types of the data set's survey arrays: one measurement, one point electrode and
// one dipole. Their readers and users extend them.
#pragma once
#include <cstdint>

struct Data_Point {
    int32_t nelec = 0;                    // 2, 3 or 4 electrodes
    int32_t nc1 = 0, nc2 = 0, np1 = 0, np2 = 0; // 0-based indexes into point_elec
    double gfac = 0;                      // inverse geometric factor, normalised units
    double xc1 = 0, yc1 = 0, zc1 = 0, xc2 = 0, yc2 = 0, zc2 = 0;
    double xp1 = 0, yp1 = 0, zp1 = 0, xp2 = 0, yp2 = 0, zp2 = 0;
    float value = 0, ip_value = 0, error = 0, ip_error = 0;
    int32_t current_dipole = 0, potential_dipole = 0;
};

struct Electrode_Nodes {
    int32_t elec_number_nodes = 0;
    int32_t nodes[8] = {};
    float weights[8] = {};
};

struct Point_Electrode {
    int32_t flag = 0;
    double xloc = 0, yloc = 0, zloc = 0, dloc = 0;
    int32_t mesh_i = 0, mesh_j = 0, mesh_k = 0; // nearest mesh node
    int32_t used_flag = 0;
    int32_t current_use = 0;
    Electrode_Nodes elec_int;
};

struct Dipole_Record {
    int32_t elec1 = 0, elec2 = 0;
    int32_t valid = 0;
    int32_t nodes[16] = {};
    float weights[16] = {};
};
