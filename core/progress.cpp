// Progress reporting on the main data set's progress strip, the strip's window procedure,
// and the file choosers shared by every command.
#include "core/progress.h"
#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/canvas.h"
#include "platform/file_chooser.h"
#include "platform/message_loop.h"
#include "platform/progress_transcript.h"
#include "platform/window.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps the progress strip's text and bar in the main data set's System_config, and prepares the
// file choosers. Reporting stores the new state, marks the strip for repainting, writes the
// transcript and then pumps messages; the window procedure later paints from the stored state
// alone. The strip is repainted by reports only after Show_Status_Windows has set its shown flag.
// Both choosers go through one helper that fills the chooser and the caller's record alike.
int32_t show_progress(const char* text, float fraction, bool at_once)
{
    if (Data_set) {
        System_Config& sc = Data_set->System_config;
        Copy_Text(sc.status_text, sizeof sc.status_text, text ? text : "");
        // A negative maximum leaves the text uncut by this step. The cut happens in the stored
        // text, so the transcript receives the shortened form too.
        if (sc.status_text_max >= 0 && static_cast<int32_t>(std::strlen(sc.status_text)) > sc.status_text_max)
            sc.status_text[sc.status_text_max] = '\0';
        if (!(fraction >= 0.0f)) fraction = 0.0f; // NaN draws no bar either
        if (fraction > 1.0f) fraction = 1.0f;
        sc.status_fraction = fraction;
        // The bar is kept in pixels, ready for painting: a width of 200 at fraction 0.25 gives 50.
        // Clamping first keeps it within the strip.
        sc.status_bar_length = static_cast<int32_t>(std::lround(static_cast<double>(sc.status_width) * fraction));
        if (sc.status_shown == 1 && sc.status_hwnd) Invalidate_Window(sc.status_hwnd, false);
        if (at_once) Write_Progress_Transcript_At_Once(sc.status_text);
        else Write_Progress_Transcript(sc.status_text);
    }
    // Messages are pumped even without a data set, so a long operation still learns of a quit.
    // Window handlers may run inside this call, before the caller continues.
    return pump_messages();
}

} // namespace

int32_t Update_Progress(const char* text, float fraction) { return show_progress(text, fraction, false); }

int32_t Update_Progress_Result(const char* text, float fraction) { return show_progress(text, fraction, true); }

int32_t pump_messages() { return Pump_Messages(); }

int StatusWndProc(Window* window, const Window_Event& event)
{
    switch (event.kind) {
    case Event_Create:
        Invalidate_Window(window, false);
        return 0;
    case Event_Destroy:
        return 0;
    case Event_Paint: {
        if (!Data_set || !event.canvas) return 0;
        const System_Config& sc = Data_set->System_config;
        Canvas& c = *event.canvas;
        c.Clear(Colour_Menu_Background);
        const Brush& green = sc.Display_window.brush_green;
        // The bar is drawn before the text, and the transparent mode lets it show behind the
        // letters.
        c.Fill_Rectangle(Rect{0, 0, sc.status_bar_length, sc.status_height}, green.colour);
        c.Set_Background_Mode(Background_Transparent);
        c.Set_Text_Colour(Colour_Black);
        c.Draw_Text(2, 0, sc.status_text);
        c.Set_Background_Mode(Background_Opaque);
        Validate_Window(window);
        return 0;
    }
    default:
        return Default_Window_Procedure(window, event);
    }
}

void System_Config::Clear_Stop_Request()
{
    exit_next = 0;
    if (next_hwnd) Invalidate_Window(next_hwnd, false);
}

void System_Config::Show_Status_Windows()
{
    // The flag makes the window appear once; later calls skip this block, so they do not show it
    // again.
    if (status_shown == 0) {
        status_shown = 1;
        Show_Window(status_hwnd, Show_Normal);
        Update_Window(status_hwnd);
    }
    // This stands outside both shown tests, so a stop request left from earlier is dropped on
    // every call, not just the first.
    Clear_Stop_Request();
    if (next_shown == 0) {
        next_shown = 1;
        Show_Window(next_hwnd, Show_Normal);
        Update_Window(next_hwnd);
    }
}

namespace {

int32_t choose(bool save, Window* owner, Open_File_Record& record, char* file, char* title, const char* start_folder,
               int filter_entry)
{
    File_Chooser chooser;
    chooser.owner = owner;
    chooser.filter_entry = filter_entry;
    chooser.file = file;
    // A length that is not positive in the record falls back to 260 here and 512 for the title, so
    // the caller's buffers must hold at least that much.
    chooser.file_capacity = record.file_buffer_length > 0 ? record.file_buffer_length : 260;
    chooser.title = title;
    chooser.title_capacity = record.title_buffer_length > 0 ? record.title_buffer_length : 512;
    chooser.start_folder = start_folder;
    // The record counts filters from 1 while callers count from 0: entry 13 is stored as 14. These
    // fields are set before the chooser opens, so they change even when the user cancels.
    record.filter_index = filter_entry + 1;
    record.file = file;
    record.title = title;
    record.initial_folder = start_folder;
    return save ? Show_Save_Chooser(chooser) : Show_Open_Chooser(chooser);
}

} // namespace

int32_t Choose_Open_File(Window* owner, Open_File_Record& record, char* file, char* title, const char* start_folder,
                         int filter_entry)
{
    return choose(false, owner, record, file, title, start_folder, filter_entry);
}

int32_t Choose_Save_File(Window* owner, Open_File_Record& record, char* file, char* title, const char* start_folder,
                         int filter_entry)
{
    return choose(true, owner, record, file, title, start_folder, filter_entry);
}
