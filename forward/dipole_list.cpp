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
// not valid).
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

void Set_Dipole_Nodes_From_Electrodes(Data_Set& ds, Dipole_Record& d)
{
    Set_Dipole_Nodes(d, ds.point_elec[d.elec1].elec_int, ds.point_elec[d.elec2].elec_int);
}

} // namespace

int32_t Data_Set::Check_Number_Dipoles_Data_Set(int32_t mode)
{
    Trace_Line("Data_Set::Check_Number_Dipoles_Data_Set mdata %d\n", mdata);
    if (mdata < 1) {
        Message_Box(nullptr, "You need to read in a data set first.", "Message", Box_Ok);
        return 1;
    }
    const int64_t m = mdata;
    for (int64_t k = 0; k < m; ++k)
        if (data_point[k].num_elec <= 3) {
            num_cp_dipoles = 0;
            use_dipoles_fem = 0;
            return 0;
        }
    if (!dipole_list) {
        num_cp_dipoles = 0;
        use_dipoles_fem = 0;
        return 0;
    }
    Update_Progress("Checking dipoles", 0.0f);
    const int64_t t = int64_t(num_point_elecs) + 1;
    std::vector<int64_t> keys(static_cast<size_t>(2 * m));
    for (int64_t k = 0; k < m; ++k) {
        const Data_Point& p = data_point[k];
        keys[k] = t * p.nc1 + p.nc2;
        keys[m + k] = t * p.np1 + p.np2;
    }
    std::vector<int64_t> distinct(keys);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    num_cp_dipoles = static_cast<int32_t>(distinct.size());
    Trace_Line("Set dipoles electrodes num_cp_dipoles %d\n", num_cp_dipoles);

    for (int32_t u = 0; u < num_cp_dipoles; ++u) {
        Dipole_Record& d = dipole_list[u];
        d = Dipole_Record{};
        d.elec1 = static_cast<int32_t>(distinct[u] / t);
        d.elec2 = static_cast<int32_t>(distinct[u] % t);
        d.valid = 1;
        if (mode == 1) Set_Dipole_Nodes_From_Electrodes(*this, d);
    }
    if (mode == 0) Set_Dipoles_Mesh_Nodes();
    Update_Progress("Finding data dipole index", 0.5f);
    auto position = [&](int64_t key) {
        return static_cast<int32_t>(std::lower_bound(distinct.begin(), distinct.end(), key) - distinct.begin());
    };
    for (int64_t k = 0; k < m; ++k) {
        data_point[k].current_dipole = position(keys[k]);
        data_point[k].potential_dipole = position(keys[m + k]);
    }
    Update_Progress("End checking dipoles", 1.0f);
    Trace_Line("End checking dipoles\n");
    return 0;
}
