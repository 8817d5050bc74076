// The inversion settings a model grid divided into segments needs: each segment is
// forward-modelled on its own, so the run uses the incomplete Gauss-Newton solver on a
// compressed Jacobian with a reference model, and enough damping for the segment seams.
#include "core/data_set.h"

#include <algorithm>

void Data_Set::Reset_Segment_Parameters()
{
    Model_grid.num_splice = Model_grid.num_splice_x * Model_grid.num_splice_y;
    if (Model_grid.num_splice <= 1) return;
    LS_Method& ls = LS_method;
    ls.al_inc = std::max(ls.al_inc, 1.01f);
    ls.reduceside = std::max(ls.reduceside, 1);
    ls.wsdamp = std::max(ls.wsdamp, 0.001f);
    ls.use_reference_model = 1;
    ls.incomplete_solve = 2;
    ls.data_compression = 1;
}
