// The distinct dipoles of a data set: every data point's current pair (C1, C2) and potential
// pair (P1, P2) as ordered electrode pairs, listed once each in dipole_list, with every data
// point told the numbers of its two dipoles.
//
// Dipole sources need four electrodes per data point; a data set with a shorter array has no
// dipoles (num_cp_dipoles 0, use_dipoles_fem 0). A pair is keyed by t x first + second with
// t = num_point_elecs + 1, so (3, 5) and (5, 3) are different dipoles, while a current pair
// and a potential pair of the same electrodes in the same order are one. Dipoles are numbered
// by ascending key. Mode 2 leaves the dipoles' mesh nodes alone (the read has no mesh yet);
// mode 1 takes them from the point electrodes' own node lists, the first electrode's weights
// as they are and the second's negated; mode 0 takes the nodes of the finite-element mesh,
// which the mesh driver has given the electrodes (a dipole with an unused electrode is then
// not valid). A dipole whose node lists do not fit its record switches dipole sources off,
// with a box saying why: a cut list would leave its weights unbalanced.
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

int32_t Data_Set::Set_Dipole_Record_Nodes(int32_t u, const Electrode_Nodes& a, const Electrode_Nodes& b)
{
    Dipole_Record& d = dipole_list[u];
    if (Set_Dipole_Nodes(d, a, b) == 0) return 0;
    // Cutting a node list would leave the dipole's weights unbalanced: no dipole sources then.
    char text[256];
    std::snprintf(text, sizeof text,
                  "Dipole %d has electrodes with %d and %d mesh nodes, more than an electrode record holds.\n"
                  "Dipole sources are switched off for this data set.",
                  u + 1, a.elec_number_nodes, b.elec_number_nodes);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
    use_dipoles_fem = 0;
    return 1;
}

int32_t Data_Set::Check_Number_Dipoles_Data_Set(int32_t mode)
{
    Trace_Line("Data_Set::Check_Number_Dipoles_Data_Set mdata %d\ndata    nc1    nc2   np1   np2\n", mdata);
    if (mdata < 1) {
        Message_Box(nullptr, "You need to read in a data set first.", "Message", Box_Ok);
        return 1;
    }
    const int64_t m = mdata;
    has_short_arrays = 0;
    for (int64_t k = 0; k < m; ++k)
        if (data_point[k].num_elec <= 3) has_short_arrays = 1;
    if (has_short_arrays == 1 || !dipole_list) {
        num_cp_dipoles = 0;
        use_dipoles_fem = 0;
        return 0;
    }
    Update_Progress("Checking dipoles", 0.0f);
    int64_t* keys = Allocate_Array<int64_t>(size_t(2 * m));
    int64_t* distinct = Allocate_Array<int64_t>(size_t(2 * m));
    if (!keys || !distinct) {
        Release_Array(keys);
        Release_Array(distinct);
        Report_Allocation_Failure("Data_Set::Check_Number_Dipoles_Data_Set", "dipole keys\ndistinct dipole keys");
        num_cp_dipoles = 0;
        use_dipoles_fem = 0;
        return 1;
    }
    const int64_t t = int64_t(num_point_elecs) + 1;
    for (int64_t k = 0; k < m; ++k) {
        const Data_Point& p = data_point[k];
        keys[k] = t * p.nc1 + p.nc2;
        keys[m + k] = t * p.np1 + p.np2;
    }
    std::copy(keys, keys + 2 * m, distinct);
    std::sort(distinct, distinct + 2 * m);
    num_cp_dipoles = static_cast<int32_t>(std::unique(distinct, distinct + 2 * m) - distinct);
    Trace_Line("Set dipoles electrodes num_cp_dipoles %d\n", num_cp_dipoles);

    for (int32_t u = 0; u < num_cp_dipoles; ++u) {
        Dipole_Record& d = dipole_list[u];
        d = Dipole_Record{};
        d.elec1 = static_cast<int32_t>(distinct[u] / t);
        d.elec2 = static_cast<int32_t>(distinct[u] % t);
        d.valid = 1;
    }
    Trace_Line("Set_Dipole_Electrodes_Nodes\n");
    if (mode == 1)
        for (int32_t u = 0; u < num_cp_dipoles; ++u)
            if (Set_Dipole_Record_Nodes(u, point_elec[dipole_list[u].elec1].elec_int,
                                        point_elec[dipole_list[u].elec2].elec_int))
                break;
    if (mode == 0) Set_Dipoles_Mesh_Nodes();
    Trace_Line("Find dipole index number for data points\n");
    Update_Progress("Finding data dipole index", 0.5f);
    auto position = [&](int64_t key) {
        return static_cast<int32_t>(std::lower_bound(distinct, distinct + num_cp_dipoles, key) - distinct);
    };
    for (int64_t k = 0; k < m; ++k) {
        data_point[k].current_dipole = position(keys[k]);
        data_point[k].potential_dipole = position(keys[m + k]);
    }
    Release_Array(keys);
    Release_Array(distinct);
    Update_Progress("End checking dipoles", 1.0f);
    Trace_Line("End checking dipoles\n");
    return 0;
}
