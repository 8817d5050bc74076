// The inversion settings a model grid divided into segments needs: each segment is
// forward-modelled on its own, so the run uses the incomplete Gauss-Newton solver on a
// compressed Jacobian with a reference model, and enough damping for the segment seams.
#include "core/data_set.h"

#include <algorithm>

void Data_Set::Reset_Segment_Parameters()
{
    Model_grid.num_splice = Model_grid.num_splice_x * Model_grid.num_splice_y;
    LS_Method& ls = LS_method;
    Held_Settings& held = held_settings;
    const unsigned kind = Segment_Kind;
    // The user's own values come back once the grid is one segment again.
    if (Model_grid.num_splice <= 1) {
        held.al_inc.Give_Back(ls.al_inc, kind);
        held.reduceside.Give_Back(ls.reduceside, kind);
        held.wsdamp.Give_Back(ls.wsdamp, kind);
        held.use_reference_model.Give_Back(ls.use_reference_model, kind);
        held.incomplete_solve.Give_Back(ls.incomplete_solve, kind);
        held.data_compression.Give_Back(ls.data_compression, kind);
        return;
    }
    held.al_inc.Impose(ls.al_inc, kind, Held_At_Least, 1.01f);
    held.reduceside.Impose(ls.reduceside, kind, Held_At_Least, 1);
    held.wsdamp.Impose(ls.wsdamp, kind, Held_At_Least, 0.001f);
    held.use_reference_model.Impose(ls.use_reference_model, kind, Held_To, 1);
    held.incomplete_solve.Impose(ls.incomplete_solve, kind, Held_To, 2);
    held.data_compression.Impose(ls.data_compression, kind, Held_To, 1);
}
