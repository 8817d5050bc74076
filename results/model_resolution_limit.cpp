// The size limit of the model resolution: a model with more cells than the resolution can
// be computed for runs without it (the Hessian files are then not written either).
#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <cstdio>

void Data_Set::Limit_Model_Size_Resolution_Calculation(Window* window)
{
    const int32_t limit = Data_lim_sys.nmodel_max_model_res;
    Trace_Line("Data_Set::Limit_Model_Size_Resolution_Calculation Model_grid.nmodel_blocks %d "
               "Data_lim_sys.nmodel_max_model_res %d nbatch %d\n",
               Model_grid.nmodel_blocks, limit, nbatch);
    if (Sens_reso.Cal_Model_Resolution == 1 && Model_grid.nmodel_blocks > limit) {
        if (nbatch < 1) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "Number of model cells is %d.\nMaximum allowed for model resolution calculations is "
                          "%d.\nThe model resolution calculations will not be carried out.",
                          Model_grid.nmodel_blocks, limit);
            Message_Box(window, text, "Message", Box_Ok | Box_Icon_Exclamation);
        }
        Sens_reso.Cal_Model_Resolution = 0;
    }
    Trace_Line("Sens_reso.Cal_Model_Resolution %d\n", Sens_reso.Cal_Model_Resolution);
}
