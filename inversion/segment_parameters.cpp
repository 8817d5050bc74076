// The inversion settings a model grid divided into segments needs: each segment is
// forward-modelled on its own, so the run uses the incomplete Gauss-Newton solver on a
// compressed Jacobian with a reference model, and enough damping for the segment seams.
#include "core/data_set.h"

#include <algorithm>

void Data_Set::Reset_Segment_Parameters()
{
    Model_grid.num_splice = Model_grid.num_splice_x * Model_grid.num_splice_y;
    LS_Method& ls = LS_method;
    Segment_Run_Settings& held = segment_settings;
    // The user's own values come back once the grid is one segment again.
    if (Model_grid.num_splice <= 1) {
        held.al_inc.Give_Back(ls.al_inc);
        held.reduceside.Give_Back(ls.reduceside);
        held.wsdamp.Give_Back(ls.wsdamp);
        held.use_reference_model.Give_Back(ls.use_reference_model);
        held.incomplete_solve.Give_Back(ls.incomplete_solve);
        held.data_compression.Give_Back(ls.data_compression);
        return;
    }
    held.al_inc.Impose(ls.al_inc, std::max(ls.al_inc, 1.01f));
    held.reduceside.Impose(ls.reduceside, std::max(ls.reduceside, 1));
    held.wsdamp.Impose(ls.wsdamp, std::max(ls.wsdamp, 0.001f));
    held.use_reference_model.Impose(ls.use_reference_model, 1);
    held.incomplete_solve.Impose(ls.incomplete_solve, 2);
    held.data_compression.Impose(ls.data_compression, 1);
}
