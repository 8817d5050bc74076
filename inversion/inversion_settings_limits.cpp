// Limits and consistency rules of the inversion settings, applied after settings arrive from
// outside (a parameter file, a dialog): the clamps of LS_Method and the adjustment that ties
// the solver choice, the saved norms and the resolution switch together.
#include "core/data_set.h"
#include "core/rounding.h"

float LS_Method::Set_Damping_Factor_IP()
{
    if (ip_damping_factor < ip_damping_min) ip_damping_factor = ip_damping_min;
    if (ip_damping_factor > ip_damping_max) ip_damping_factor = ip_damping_max;
    return ip_damping_max;
}

void LS_Method::Set_Sensitivity_Constraints_Limits()
{
    bore_damp_fac = static_cast<float>(clamp_double(bore_damp_fac, 10.0, 1.5));
    bore_damp_rate = static_cast<float>(clamp_double(bore_damp_rate, 5.0, 0.05));
    damp_sens_cutoff = static_cast<float>(clamp_double(damp_sens_cutoff, 0.6, 0.01));
}

void LS_Method::Set_Sensitivity_Constraint_Flag()
{
    if (use_sensitivity_damp_reso > 0) sens_constraint = 1;
}

void Adjust_Inversion_Settings(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    // Inverting plain apparent resistivities, or a compressed Jacobian, needs the incomplete
    // Gauss-Newton solver: the full normal matrix is never formed for them.
    if (ds.appres_inv == 1 || ls.data_compression > 0) ls.incomplete_solve = 2;
    ls.Save_L1L2_Norms();
    // Model resolution needs the normal matrix, which the incomplete solver does not build.
    if (ls.incomplete_solve != 0) ds.Sens_reso.Cal_Model_Resolution = 0;
}
