// The "Inversion Parameters" summary on the face of the main window after a data file is read
// or the layers change, and the disk-space estimate of the temporary files it ends with.
//
// The text goes straight onto the window, not into the back buffer, so the next restore of
// the window removes it.
#include "data/survey_file_reading.h"

#include "core/text_out_line.h"
#include "core/system_helpers.h"
#include "core/window_drawing.h"
#include "mesh/electrodes_below_layers.h"

#include "platform/canvas.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>

double Calculate_Disk_Space_Temp_Files(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    g.num_splice_xy = g.num_splice_x * g.num_splice_y;
    g.lz_total = g.lz + g.nwater;
    const double gib = 1073741824.0;
    const double nodes = double(g.lx) * g.ly * g.lz_total;
    const double cells = double(g.nmodel_blocks) * std::max(ds.ntime, 1);
    const double half = ds.use_semi_structured_mesh > 0 && ds.Semistructured.use_dense_rect_mesh == 0 ? 0.5 : 1.0;
    const double jacobian = cells * 4.0 * ds.mdata / gib;
    // The segments chosen (by the dialog or a parameter file), not the count a run records
    // when it starts: the summary is shown before any run.
    const int32_t s = g.num_splice_xy;
    double total;
    if (s < 2) {
        total = jacobian + nodes * 4.0 * ds.nelec_use / gib * half;
    } else {
        const double mesh = nodes * 1.1 / s * 4.0 * (double(ds.nelec_use) / s) / gib * half;
        total = std::max(1.1 * jacobian, 1.1 * mesh);
    }
    if (ds.Data_ip.typeip > 0) total *= 2;
    return 1.1 * total;
}

void Show_Data_Summary(Data_Set& ds, Window* main_window)
{
    const Model_Grid& g = ds.Model_grid;
    if (ds.mdata < 1 || g.nmodel_blocks < 1) return;
    repaint_window(main_window);
    Canvas* canvas = main_window ? Get_Window_Canvas(main_window) : nullptr;
    int h = canvas ? canvas->Text_Extent("Text").height : 0;
    if (h <= 0) h = 16;
    const int step = h + 1;
    int y = step;
    char line[200];
    if (canvas) canvas->Set_Text_Colour(Make_Colour(0, 0, 255));
    Display_Text_Line(y, step, "Inversion Parameters", canvas);
    if (canvas) canvas->Set_Text_Colour(Colour_Black);
    std::snprintf(line, sizeof line, "Number of layers is %d.", g.nlayers);
    Display_Text_Line(y, step, line, canvas);
    const int32_t last = std::max(g.nlayers, 1);
    std::snprintf(line, sizeof line, "Depth of last layer is %5.2f to %5.2f.", g.zdepth[last - 1] * ds.spxx,
                  g.zdepth[last] * ds.spxx);
    Display_Text_Line(y, step, line, canvas);
    if (const std::string below = Electrodes_Below_Layers_Text(ds, false); !below.empty())
        Display_Text_Line(y, step, below.c_str(), canvas);
    std::snprintf(line, sizeof line, "Number of model blocks is %d.", g.nmodel_blocks);
    Display_Text_Line(y, step, line, canvas);
    std::snprintf(line, sizeof line, "Number of data points is %d.", ds.mdata);
    Display_Text_Line(y, step, line, canvas);
    const int32_t levels = g.lz + g.nwater;
    std::snprintf(line, sizeof line, "Number of nodes in mesh is %dx%dx%d=%lld.", g.lx, g.ly, levels,
                  static_cast<long long>(int64_t(g.lx) * g.ly * levels));
    Display_Text_Line(y, step, line, canvas);
    std::snprintf(line, sizeof line, "Number of electrodes used is %d.", ds.nelec_use);
    Display_Text_Line(y, step, line, canvas);
    const double f = Calculate_Disk_Space_Temp_Files(ds);
    const char* format = f < 1      ? "Disk space needed for temporary files is %.4f GB.  "
                         : f < 10   ? "Disk space needed for temporary files is %.2f GB.  "
                         : f < 2048 ? "Disk space needed for temporary files is %.1f GB.  "
                                    : "Disk space needed for temporary files is %.2f TB.  ";
    std::snprintf(line, sizeof line, format, f < 2048 ? f : f / 1024);
    Display_Text_Line(y, step, line, canvas);
    Display_Text_Line(y, step, " ", canvas);
    // Released first, so that the summary is on the screen while it is waited for.
    if (canvas) Release_Window_Canvas(main_window);
    wait_ticks(1000);
}
