// The layer-depth dialog; see layer_depths_dialog.h.
#include "ui/dialogs/layer_depths_dialog.h"
#include "ui/command_ids.h"

#include "core/data_set.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A max_layers above 60 is cut to the rows the dialog has and a negative one gives 0, so loops
// over this count stay inside the edit ids made in Dly60DiaBox.
int rows(const Data_Set& ds) { return std::clamp(ds.Data_lim_sys.max_layers, 0, int(DEPTH_ROWS)); }

void depth_text(char* text, size_t size, double depth)
{
    // Decimals shrink as the depth grows: 0.5 gives "0.50000", 12.5 gives "12.500" and 250 gives
    // "250.00". OK reads this text back, so a row left alone is stored with the rounding done
    // here.
    const char* format = depth < 1 ? "%.5f" : depth < 10 ? "%.4f" : depth < 100 ? "%.3f" : "%.2f";
    std::snprintf(text, size, format, depth);
}

// The depths typed, in normalised units, up to the first empty or non-positive row.
std::vector<float> typed_depths(const Dialog* d, int count, double spxx)
{
    std::vector<float> depths;
    for (int i = 0; i < count; ++i) {
        char text[33];
        Get_Control_Text(d, IDC_DEPTH_EDIT_FIRST + i, text, sizeof text);
        const double value = Dialog_Text_Number(text);
        // Reading ends at this row instead of skipping it: 1, 2, empty, 4 yields two depths and
        // the 4 is ignored.
        if (text[0] == '\0' || value <= 0) break;
        // Undoes the multiplication by spxx done for display: with spxx 2, a typed 3 is kept as
        // 1.5.
        depths.push_back(static_cast<float>(value / spxx));
    }
    return depths;
}

} // namespace

Settings_Dialog Dly60DiaBox(Data_Set& ds)
{
    std::vector<Control_Template> c = {Static_Text(-1, "Enter the depth to the bottom of each layer :-")};
    for (int i = 0; i < DEPTH_ROWS; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "Layer %d :-", i + 1);
        c.insert(c.end(), {Static_Text(-1, label), Static_Text(IDC_DEPTH_LABEL_FIRST + i, "None"),
                           Edit_Box(IDC_DEPTH_EDIT_FIRST + i)});
    }
    c.insert(c.end(), {Default_Push_Button(IDC_DEPTHS_OK, "OK"), Push_Button(IDC_DEPTHS_CANCEL, "Cancel")});
    Settings_Dialog s;
    s.form = {"Modify depths to layers", c};
    // A row may be left empty: the depths end there.
    for (int i = 0; i < DEPTH_ROWS; ++i) {
        Edit_Field e = Checked_Edit(IDC_DEPTH_EDIT_FIRST + i, false, 32);
        e.empty_allowed = true;
        s.edits.push_back(e);
    }
    s.ok_id = IDC_DEPTHS_OK;
    s.cancel_id = IDC_DEPTHS_CANCEL;
    // The callbacks hold ds by reference, so ds must outlive the returned dialog.
    s.on_init = [&ds](Dialog* d) {
        const Model_Grid& g = ds.Model_grid;
        // Layers count from 1 in zdepth but rows count from 0 in the control ids, hence the - 1
        // below. Rows past nlayers keep the "None" label and get no text.
        for (int i = 1; i <= rows(ds); ++i) {
            if (i > g.nlayers) continue;
            char text[40];
            depth_text(text, sizeof text, g.zdepth[i] * ds.spxx);
            Set_Control_Text(d, IDC_DEPTH_LABEL_FIRST + i - 1, text);
            Set_Control_Text(d, IDC_DEPTH_EDIT_FIRST + i - 1, text);
        }
        Set_Control_Focus(d, IDC_DEPTH_EDIT_FIRST);
    };
    s.on_ok = [&ds](Dialog* d) {
        Model_Grid& g = ds.Model_grid;
        const std::vector<float> depths = typed_depths(d, rows(ds), ds.spxx);
        // Fewer than two depths fail at once. The first is compared with 0 and the others with
        // their predecessor, so equal neighbours fail as well: 1, 2, 2 is not accepted.
        bool increasing = depths.size() >= 2;
        for (size_t i = 0; i < depths.size() && increasing; ++i)
            increasing = depths[i] > (i == 0 ? 0.0f : depths[i - 1]);
        // Only an accepted set reaches the user depths: the next layout takes them.
        if (!increasing) return 1;
        const int32_t n = static_cast<int32_t>(depths.size());
        // zdepth is filled from index 1 and user_depths from index 0: depths 1.5 and 3 go to
        // zdepth[1] and zdepth[2], and to user_depths[0] and user_depths[1].
        for (int32_t i = 0; i < n; ++i) g.zdepth[i + 1] = g.user_depths[i] = depths[size_t(i)];
        g.nlayers = n;
        g.user_defined_depths = n;
        return 1;
    };
    return s;
}

Command_Outcome Call_Set_Layer_Depths(Data_Set& ds, Window* main_window)
{
    Prepare_Settings_Dialog(main_window, IDM_SET_LAYER_DEPTHS);
    if (ds.Model_grid.nlayers < 2) {
        Message_Box(main_window, "You need to read in a data file!", "Message", Box_Ok | Box_Icon_Exclamation);
        return Command_Failed;
    }
    // The dialog has to end before the layout call, because its OK stores the user depths that the
    // layout takes. The layout runs after Cancel too.
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, Dly60DiaBox(ds));
    // A layout refused (too many model cells) keeps the grid as it was: the command failed.
    const int32_t layout = ds.Set_Model_Layers_And_Mesh();
    return Failed_If(ending.refused || layout != 0);
}
