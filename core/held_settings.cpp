// The user's acts on held settings: a field the user set is the user's from then on, and the
// settings a run imposes for itself go back when the run has ended.
#include "core/data_set.h"

#include <cstring>
#include <utility>

namespace {

// Every held setting with the field it holds.
template <class F>
void each_held(Data_Set& ds, F&& f)
{
    // The order of these calls is a contract: Held_Setting_Values stores values by position and
    // User_Set_In_Dialog reads them back by the same position, while User_Set finds its field by
    // address. A setting left out of this list is out of reach of all three.
    Data_Set::Held_Settings& h = ds.held_settings;
    LS_Method& ls = ds.LS_method;
    f(h.meshz, ds.Model_grid.meshz);
    f(h.reduceside, ls.reduceside);
    f(h.nmeshz4, ds.Semistructured.nmeshz4);
    f(h.use_dipoles_fem, ds.use_dipoles_fem);
    f(h.line_search, ls.line_search);
    f(h.data_compression, ls.data_compression);
    f(h.compress_type, ls.compress_type);
    f(h.use_reference_model, ls.use_reference_model);
    f(h.incomplete_solve, ls.incomplete_solve);
    f(h.complex_forward_model, ls.complex_forward_model);
    f(h.transip, ls.transip);
    f(h.vector_use_direction_component, ls.vector_use_direction_component);
    f(h.num_splice_x, ds.Model_grid.num_splice_x);
    f(h.num_splice_y, ds.Model_grid.num_splice_y);
    f(h.insitu_IP_Jacobian_splice, ds.insitu_IP_Jacobian_splice);
    f(h.al_inc, ls.al_inc);
    f(h.wsdamp, ls.wsdamp);
    f(h.ip_user_set, ds.ip_user_set);
}

} // namespace

// The field must be given as the address of the live member of this object; the address of a copy
// matches nothing and the call does nothing. The value itself is not touched. Only the holds are
// dropped, so a later Give_Back returns early and cannot overwrite what the user set.
void Data_Set::User_Set(const void* field)
{
    each_held(*this, [field](auto& held, const auto& value) {
        if (static_cast<const void*>(&value) == field) held.Set_By_User();
    });
}

void Data_Set::User_Set_By_Keys(const std::vector<const char*>& keys)
{
    LS_Method& ls = LS_method;
    // The keys of the settings-file rows that set a held setting.
    const std::pair<const char*, const void*> rows[] = {
        {"Vertical mesh size", &Model_grid.meshz},
        {"Reduce effect of side blocks", &ls.reduceside},
        {"Number of semi", &Semistructured.nmeshz4},
        {"Number of times to subdivide mesh", &Model_grid.num_splice_x},
        {"Number of times to subdivide mesh in y-direction", &Model_grid.num_splice_y},
        {"Method to invert vector array data set", &ls.vector_use_direction_component},
        {"Insitu I.P. Jacobian calculation in segmented mesh method", &insitu_IP_Jacobian_splice},
        {"Use dipole pairs for calculation", &use_dipoles_fem},
        {"Line search option", &ls.line_search},
        {"Use data compression with", &ls.data_compression},
        {"Use reference model in inversion", &ls.use_reference_model},
        {"Type of optimisation method", &ls.incomplete_solve},
        {"Type of IP forward model", &ls.complex_forward_model},
        {"Type of IP transform", &ls.transip},
        {"zero reference", &ls.transip},
        {"Increase of damping factor with depth", &ls.al_inc},
        {"Damping factor for reference model", &ls.wsdamp},
        {"User defined reference I.P. model value", &ip_user_set},
    };
    // Keys are compared whole, so a longer key that merely begins with a phrase does not match,
    // and unknown keys are passed over. Each key must be a valid zero-terminated string.
    for (const char* key : keys)
        for (const auto& [phrase, field] : rows)
            if (std::strcmp(key, phrase) == 0) User_Set(field);
}

// Take this snapshot before the dialog writes to the fields; afterwards the old values can no
// longer be compared.
std::vector<double> Data_Set::Held_Setting_Values()
{
    std::vector<double> values;
    each_held(*this, [&values](auto&, const auto& value) { values.push_back(double(value)); });
    return values;
}

void Data_Set::User_Set_In_Dialog(const std::vector<const void*>& acted, const std::vector<double>& before)
{
    size_t i = 0;
    each_held(*this, [&](auto& held, const auto& value) {
        // A list shorter than the settings leaves the rest to count as unchanged, so with an empty
        // one only the fields in acted are released.
        const bool changed = i < before.size() && before[i] != double(value);
        ++i;
        bool clicked = false;
        for (const void* field : acted) clicked = clicked || field == static_cast<const void*>(&value);
        // The click counts by itself because a user may confirm the very value a kind had imposed,
        // which no comparison of values would show.
        if (changed || clicked) held.Set_By_User();
    });
}

// Only the holds named here end; a hold by another kind stays and its rule is applied again to the
// user's value. Settings that are not held by the named kind are left as they are, so a second
// call changes nothing.
void Data_Set::End_Run_Settings()
{
    Held_Settings& h = held_settings;
    LS_Method& ls = LS_method;
    h.line_search.Give_Back(ls.line_search, Time_Lapse_Kind);
    h.data_compression.Give_Back(ls.data_compression, Time_Lapse_Kind);
    // Two kinds may hold this one, and both must let go. If the user gave 0, Time_Lapse_Kind held
    // it to 1 and Run_Kind to 2, the first call leaves 2 and the second restores 0.
    h.compress_type.Give_Back(ls.compress_type, Time_Lapse_Kind);
    h.compress_type.Give_Back(ls.compress_type, Run_Kind);
    h.use_reference_model.Give_Back(ls.use_reference_model, Run_Kind);
    h.complex_forward_model.Give_Back(ls.complex_forward_model, Run_Kind);
    h.transip.Give_Back(ls.transip, Run_Kind);
    h.vector_use_direction_component.Give_Back(ls.vector_use_direction_component, Run_Kind);
    h.num_splice_x.Give_Back(Model_grid.num_splice_x, Run_Kind);
    h.num_splice_y.Give_Back(Model_grid.num_splice_y, Run_Kind);
    h.insitu_IP_Jacobian_splice.Give_Back(insitu_IP_Jacobian_splice, Run_Kind);
    h.ip_user_set.Give_Back(ip_user_set, Run_Kind);
}
