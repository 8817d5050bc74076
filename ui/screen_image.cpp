// Saving the back buffer as a PNG image.
//
// The picture is encoded into "dump_image.png" in the buffer folder first, then copied into
// the file the user chose, which is replaced only by a complete new image (Replace_File);
// every failure is reported.
#include "ui/screen_image.h"

#include "core/data_set.h"
#include "core/file_names.h"
#include "core/progress.h"

#include "platform/canvas.h"
#include "platform/file_io.h"
#include "platform/file_replacement.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

namespace {

// Puts the back buffer on the window again, at the same scale from the top left corner. Without a
// back buffer or a window it does nothing.
void copy_back_buffer_to_window(Display_Window& display, Window* window)
{
    if (!display.hdc_mem || !window) return;
    Canvas* face = Get_Window_Canvas(window);
    if (face) face->Copy_From(*display.hdc_mem, 0, 0, display.bitmap_width, display.bitmap_height, 0, 0);
    Release_Window_Canvas(window);
}

// The captured image into the chosen file, which is replaced only by the whole image.
bool copy_into(const char* from, const char* to)
{
    // Opened before Replace_File is called, so a capture that cannot be read leaves the chosen
    // file alone.
    std::FILE* in = Open_Stream_For_Reading(from);
    if (!in) return false;
    // The writer reads from `in`, which therefore stays open until Replace_File has returned. The
    // last argument carries the eight bytes with which every PNG file begins.
    const Replace_Result result = Replace_File(to, [in](std::FILE* out) {
        char block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, in)) > 0)
            if (std::fwrite(block, 1, n, out) != n) return false;
        // fread gives 0 at the end of the file and on a read error alike; ferror tells them apart,
        // so a capture read only in part counts as a failure.
        return std::ferror(in) == 0;
    }, Begins_With_Any({std::string("\x89PNG\r\n\x1a\n", 8)}));
    std::fclose(in);
    return result == Replace_Result::Replaced;
}

void report_failure(const char* path)
{
    char text[1400];
    std::snprintf(text, sizeof text, "Could not save the screen image in file\n%s.", path);
    Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
}

} // namespace

// Copies the visible part of the back buffer to a canvas of its own, encodes that and destroys it
// whether or not the encoding worked.
int Capture_Window_Png(Display_Window& display, const char* path, Window* main_window)
{
    if (!display.hdc_mem || !main_window) return 0;
    const Size window_size = Client_Size(main_window);
    // The smaller of the two sizes is taken on each axis: a buffer 1600 wide in a client area 1280
    // wide gives a picture 1280 wide.
    const int width = display.bitmap_width < window_size.width ? display.bitmap_width : window_size.width;
    const int height = display.bitmap_height < window_size.height ? display.bitmap_height : window_size.height;
    if (width <= 0 || height <= 0) return 0;
    Canvas* picture = Create_Canvas(width, height);
    if (!picture) return 0;
    picture->Copy_From(*display.hdc_mem, 0, 0, width, height, 0, 0);
    // Save_Png reports success as 0, while this function's callers expect 1.
    const int saved = picture->Save_Png(path) == 0 ? 1 : 0;
    Destroy_Canvas(picture);
    return saved;
}

// Captures first, then asks for the file name, then copies. The picture is thus the one shown when
// the command was given, and the chosen file is not touched before there is a capture to put in
// it.
Command_Outcome Save_Image_Png(Data_Set& ds, Window* main_window)
{
    Display_Window& display = ds.System_config.Display_window;
    display.image_file_type = 2;
    char capture[1024];
    Copy_Text(capture, sizeof capture, ds.dump_image_file);
    replace_extension(capture, ".png", sizeof capture);
    char output[1024];
    Copy_Text(output, sizeof output, ds.temp_data_file);
    replace_extension(output, ".png", sizeof output);

    copy_back_buffer_to_window(display, main_window);
    // Refuses a capture path shorter than ten characters; "dump_image.png" alone has 14.
    if (std::strlen(capture) + 1 < 11) {
        Message_Box(nullptr, "Error in capturing screen image\n", "Message", Box_Ok | Box_Icon_Information);
        return Command_Failed;
    }
    // The result is kept until the chooser has closed. A 0 makes `saved` false below without
    // copy_into being called, so the chosen file keeps its contents.
    const int captured = Capture_Window_Png(display, capture, main_window);

    char title[512];
    Copy_Text(title, sizeof title, "Output PNG File");
    if (!Choose_Save_File(main_window, ds.open_file_name, output, title, ds.file_name_buffer, Filter_Png_Files)) {
        copy_back_buffer_to_window(display, main_window);
        return Command_Done;
    }
    // `output` went into the chooser as the proposed name and now holds the user's choice, so the
    // extension is set once more.
    change_extension(output, ".png", sizeof output);

    const bool saved = captured == 1 && copy_into(capture, output);
    if (saved) {
        // The capture is deleted only after a complete copy; when the copy fails it stays in the
        // buffer folder.
        std::remove(capture);
        char text[1400];
        std::snprintf(text, sizeof text, "Screen image save in file\n%s.", output);
        Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Information);
    } else {
        report_failure(output);
    }
    copy_back_buffer_to_window(display, main_window);
    return Failed_If(!saved);
}
