// The electrode-misfit picture: the model-grid picture in the main window with every used
// electrode coloured by the class of its average misfit, the class legend, the dialog that
// sets threshold, class width and marker size, and command "Display model grid and
// &electrodes". See electrode_misfit_picture.h.
#include "ui/electrode_misfit_picture.h"
#include "ui/colour_classes.h"
#include "ui/legend_box_row.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/electrode_misfits.h"
#include "ui/model_grid_layers.h"
#include "ui/point_markers.h"

#include "platform/window.h"

#include <algorithm>
#include <cstdio>

// Colours the electrodes of the model-grid picture by average misfit, draws the matching legend,
// and runs the dialog and command behind them. The command shows the dialog first, ranks the
// electrodes again with the settings it left, and then has the picture drawn. Markers and legend
// share the class limits in hist_value_aver and take their colours by class number, so both depend
// on that ranking being up to date. Misfits, threshold and class width are held as fractions and
// shown as percent. With highlighting on, electrodes are drawn in rank order, so the largest
// misfits end on top where markers overlap.
void Draw_Misfit_Electrodes(Grid_Picture& p)
{
    const Data_Set& ds = p.ds;
    const Display_Window& d = p.d;
    if (d.electrodes != 1) return;
    for (int32_t k = 0; k < ds.num_point_elecs; ++k) {
        int32_t e = k;
        if (ds.highlight_elec_misfits == 1) {
            if (!ds.sorted_elecs_misfit) return;
            // The ranking stores electrode numbers counted from 1, hence the - 1; an entry outside
            // the electrode array is passed over.
            e = ds.sorted_elecs_misfit[k] - 1;
            if (e < 0 || e >= ds.num_point_elecs) continue;
        }
        const Point_Electrode& pe = ds.point_elec[e];
        if (pe.used_flag < 1) continue;
        const float misfit = pe.misfit_average;
        int32_t size = d.cross_size;
        // A threshold of 0.10 drops a misfit of 0.08 here. When all electrodes are plotted the
        // same 0.08 is drawn, and one size larger, because it reaches half the threshold, 0.05.
        if (ds.plot_all_elec_misfits == 0) {
            if (misfit < ds.elec_misfit_threshold) continue;
            size = d.cross_size + 1;
        } else if (misfit >= 0.5f * ds.elec_misfit_threshold) {
            size = d.cross_size + 1;
        }
        const int32_t c = Find_Misfit_Class(e, ds.num_hist_classes, misfit, ds.hist_value_aver);
        p.c->Select_Pen(Class_Pen(d, c));
        p.c->Select_Brush(Class_Brush(d, c));
        Draw_Point_Marker(0, size, 0, p.L.X(pe.xloc), p.L.Y(pe.yloc), p.c);
    }
}

// The class count is held to 32, the same cap Sort_Misfits_Point_Elecs puts on the limits it
// writes, so value_text reads only limits that the ranking has set.
void Draw_Misfit_Legend(Grid_Picture& p)
{
    const Data_Set& ds = p.ds;
    const Grid_Layout& L = p.L;
    const int32_t classes = std::clamp(ds.num_hist_classes, 0, 32);
    const int32_t top = p.row + L.ch + 30, bottom = top + 30;
    const char* const title = "Data misfit(%)";
    char label[32];
    auto value_text = [&](int32_t k) { // the average misfit of class k, in percent
        // Limit k + 1 is the upper end of class k: with a class width of 0.05, box 0 reads 5.00.
        // Every call fills the same buffer, so a returned text lasts only until the next call.
        std::snprintf(label, sizeof label, "%.2f", ds.hist_value_aver[k + 1] * 100);
        return label;
    };
    int32_t label_width = 0;
    // Measuring the even classes is enough: the row starts with a value under every second box,
    // and Fit_Box_Row can only double that spacing.
    for (int32_t k = 0; k < classes; k += 2) label_width = std::max(label_width, p.c->Text_Extent(value_text(k)).width);
    // Boxes 40 pixels wide, 16 apart, the first 112 pixels left of the grid, with a value
    // under every second; the title 8 pixels after the last.
    const Box_Row b = Fit_Box_Row(classes, Box_Row{L.left - 112, 56, 40, 2}, 8 + p.c->Text_Extent(title).width,
                                  L.width, L.cw, label_width);
    // Starting at the row's left edge gives the title a place even when there are no classes.
    int32_t right = b.first;
    for (int32_t k = 0; k < classes; ++k) {
        const int32_t x = b.first + k * b.step;
        right = x + b.box;
        p.c->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
        p.c->Select_Brush(Class_Brush(p.d, k));
        p.c->Draw_Rectangle(x, top, right, bottom);
        if (k % b.label_every == 0) {
            const char* const value = value_text(k);
            // The value is centred 8 pixels past its box, the middle of the 16-pixel gap in a
            // full-size row, because it is the boundary between this class and the next.
            p.c->Draw_Text(right + 8 - p.c->Text_Extent(value).width / 2, bottom + L.ch / 4, value);
        }
    }
    p.c->Draw_Text(right + 8, bottom - L.ch / 2 - 2, title);
    p.last_row = std::max(p.last_row, bottom + L.ch / 4);
}

// The controls are bound by pointer to fields of ds and of its display window. The largest average
// misfit must already come from an earlier ranking, as it limits the threshold that can be typed.
Dialog_Ending Call_Display_Elec_Misfits(Data_Set& ds, Window* owner)
{
    Display_Window& d = ds.System_config.Display_window;
    Settings_Dialog s;
    s.form = {"Display Electrodes Misfit",
              {Static_Text(-1, "Display electrodes misfit :-"), Radio_Button_First(7331, "No"),
               Radio_Button(7332, "Yes"), Static_Text(7335, ""),
               Static_Text(-1, "Misfit threshold for plotting (%) :-"), Edit_Box(7336),
               Static_Text(-1, "Histogram class width (%) :-"), Edit_Box(7339),
               Static_Text(-1, "Electrodes plotted :-"), Radio_Button_First(7337, "Plot only high misfits"),
               Radio_Button(7338, "Plot all electrodes"), Static_Text(-1, "Highlight high misfits :-"),
               Radio_Button_First(7340, "No"), Radio_Button(7341, "Yes"), Static_Text(-1, "Size of markers :-"),
               Radio_Button_First(6203, "Small"), Radio_Button(6204, "Normal"), Radio_Button(6205, "Large"),
               Radio_Button(6206, "Larger"), Radio_Button(6207, "Thick"), Default_Push_Button(1, "OK"),
               Push_Button(2, "Cancel")}};
    s.radios = {Radio_Group(&ds.display_elec_misfits, 7331, 2), Radio_Group(&ds.plot_all_elec_misfits, 7337, 2),
                Radio_Group(&ds.highlight_elec_misfits, 7340, 2), Radio_Group(&d.cross_size, 6203, 5)};
    // Typed as percent, kept as fractions: the threshold stays below the largest misfit.
    Edit_Field threshold = Float_Edit(7336, &ds.elec_misfit_threshold, "%.1f", 0,
                                      (double(ds.misfit_aver_largest) - 0.01) * 100);
    // With a largest misfit of 0.25 the upper limit above is 24 percent, and a typed 24 is kept as
    // 0.24.
    threshold.scale = 100;
    threshold.max_chars = 30;
    Edit_Field spacing = Float_Edit(7339, &ds.hist_spacing, "%.1f", 2, 20);
    spacing.scale = 100;
    spacing.max_chars = 30;
    s.edits = {threshold, spacing};
    // Control 7335 is blank in the form and gets its text here, since the figure depends on the
    // data set.
    s.on_init = [&ds](Dialog* dialog) {
        char text[64];
        std::snprintf(text, sizeof text, "Maximum misfit is %.1f%%", ds.misfit_aver_largest * 100);
        Set_Control_Text(dialog, 7335, text);
    };
    return Settings_Dialog_Box(owner, s);
}

// The picture is drawn however the dialog was closed. The electrode flag and the mesh type are
// changed only for the length of the call, so a return added before the resets at the end would
// leave both changed.
Command_Outcome Display_Model_Grid_Electrodes(Data_Set& ds, int32_t& grid_done, int32_t& grid_command,
                                              Window* main_window)
{
    Display_Window& d = ds.System_config.Display_window;
    // The back buffer may not exist, hence the pointer test; the request is dropped either way.
    if (d.grid_clear_request == 1 && d.hdc_mem) d.hdc_mem->Clear(Colour_White);
    d.grid_clear_request = 0;
    d.grid_first_draw = 1;
    Set_Focus(main_window);
    Invalidate_Window(main_window, false);
    ds.Find_Distance_Array_Electrodes();
    grid_done = 0;
    ds.display_inv_model_electrodes = 1;
    // The density layer stays out of this picture; the mesh type the next inversion and the
    // next parameter file use is put back afterwards.
    SemiStructured& ss = ds.Semistructured;
    const int32_t mesh_kept = ss.use_dense_rect_mesh;
    ss.use_dense_rect_mesh = 1;
    // The dialog has to come before the ranking, which builds the class limits from the width
    // typed there. If the ranking returns 1 the drawing is skipped, but the resets below still
    // run.
    const Dialog_Ending ending = Call_Display_Elec_Misfits(ds, main_window);
    if (Sort_Point_Electrodes_Average_Misfit(ds) == 0) Call_DisplayPoint_Mem(ds, grid_done, grid_command, d, main_window);
    ds.display_inv_model_electrodes = 0;
    ss.use_dense_rect_mesh = mesh_kept;
    return ending.outcome();
}
