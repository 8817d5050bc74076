// The refinement's result for the user: the table of shifted positions in the main window (and
// so in the transcript), whether or not tracing is on, and a box that says what the run made.
//
// The refinement replaces the inversion iterations: it writes no model, so the inverse-model
// file the run created empty at its start would only fail to read later. It is removed when
// it is still empty, and the box says that no inverse model was written.
#include "core/data_set.h"
#include "core/text_out_line.h"
#include "data/survey_readers.h"
#include "jacobian/electrode_shift.h"

#include "platform/canvas.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

void Show_Electrode_Shifts(Data_Set& ds, Window* window)
{
    Canvas* canvas = window ? Get_Window_Canvas(window) : nullptr;
    const int height = canvas ? canvas->Get_Text_Metrics().height : 16;
    int y = 50;
    char text[200];
    Display_Text_Line(y, height, "Change in electrode positions", canvas);
    Display_Text_Line(y, height, "  i   original positions   x-y   shift x-y (m)   shifted positions", canvas);
    int32_t j = 0, largest_electrode = 0;
    double largest = 0;
    for (int32_t t = 1; t <= ds.num_point_elecs && j < ds.nelec_use; ++t) {
        const Point_Electrode& e = ds.point_elec[t - 1];
        if (e.used_flag <= 0) continue;
        const double sx = ds.elec_shift[2 * j], sy = ds.elec_shift[2 * j + 1];
        const double x0 = Restore_X_Position(ds, e.xloc), y0 = Restore_Y_Position(ds, e.yloc);
        const double x1 = Restore_X_Position(ds, e.xloc + sx), y1 = Restore_Y_Position(ds, e.yloc + sy);
        std::snprintf(text, sizeof text, "%6d   %6.3f,%6.3f   %6.3f,%6.3f   %6.3f,%6.3f", t, x0, y0, x1 - x0, y1 - y0,
                      x1, y1);
        Display_Text_Line(y, height, text, canvas);
        if (std::hypot(x1 - x0, y1 - y0) > largest) {
            largest = std::hypot(x1 - x0, y1 - y0);
            largest_electrode = t;
        }
        ++j;
    }
    if (window) Release_Window_Canvas(window);

    std::error_code error;
    const std::filesystem::path inv = ds.inv_file_name;
    const bool removed = !inv.empty() && std::filesystem::is_regular_file(inv, error) &&
                         std::filesystem::file_size(inv, error) == 0 && std::filesystem::remove(inv, error);
    char box[1400];
    std::snprintf(box, sizeof box,
                  "The positions of %d electrodes were refined; the largest shift is %.3f m (electrode %d).\nThe "
                  "shifted positions are listed in the main window.\nThe refinement replaces the inversion: no "
                  "inverse model was calculated, and %s %s.",
                  j, largest, largest_electrode, ds.inv_file_name, removed ? "(left empty) is removed" : "holds none");
    Message_Box(window, box, "Electrode positions", Box_Ok | Box_Icon_Information);
}
