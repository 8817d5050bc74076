// The back buffer, screen metrics and information texts of the main window.
#include "ui/information_texts.h"

#include "core/data_set.h"

#include "platform/canvas.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

// Sets up and gives back the drawing surface of the main window, measures the window and its font,
// and builds the configuration text for a message box. hdc_mem and back_bitmap point to one
// screen-sized canvas, which Release_Back_Buffer destroys once. If that canvas cannot be created,
// the pointers and back_buffer_made stay as they were. An existing buffer has to be released
// before another is made, because the pointers are overwritten.
void Create_Back_Buffer(Display_Window& display, Window* window)
{
    const Size screen = Screen_Size();
    display.bitmap_width = screen.width;
    display.bitmap_height = screen.height;
    Canvas* buffer = Create_Canvas(screen.width, screen.height);
    if (!buffer) return;
    buffer->Clear(Colour_White);
    display.hdc_mem = buffer;
    display.back_bitmap = buffer;
    const Size client = Client_Size(window);
    display.client_width = client.width;
    display.client_height = client.height;
    display.back_buffer_made = 1;
}

void Release_Back_Buffer(Display_Window& display)
{
    Destroy_Canvas(display.hdc_mem);
    // Display_Model_Grid_Electrodes tests this pointer before it clears the buffer, so it must not
    // go on pointing to the destroyed canvas.
    display.hdc_mem = nullptr;
    display.back_bitmap = nullptr;
    display.back_buffer_made = 0;
}

void Get_Screen_Metrics(Display_Window& display, Window* window)
{
    display.num_colors = -1; // a true-colour device has no palette
    Canvas* face = Get_Window_Canvas(window);
    Text_Metrics metrics;
    // Without a canvas the metrics keep their initial values, and the font fields below receive
    // those.
    if (face) metrics = face->Get_Text_Metrics();
    Release_Window_Canvas(window);
    display.htexts = display.font_cx = metrics.average_char_width;
    display.vtexts = display.font_cy = metrics.height;
    const Size client = Client_Size(window);
    display.window_width = client.width < 0 ? -client.width : client.width;
    display.window_height = client.height < 0 ? -client.height : client.height;
}

// Any level other than 1, 2 or 3 gets the SSE text.
void System_Config::Set_CPU_Support_Text()
{
    const char* text = cpu_level == 1   ? "Computer CPU supports AVX instructions."
                       : cpu_level == 2 ? "Computer CPU supports AVX2/FMA instructions."
                       : cpu_level == 3 ? "Computer CPU supports AVX512 instructions."
                                        : "Computer CPU supports SSE instructions only.";
    Copy_Text(cpu_support_text, sizeof cpu_support_text, text);
}

// Writes the text in pieces, with n as the length so far. snprintf returns the length needed, not
// the length written: with a capacity of 100 and 180 characters needed, n is 180, and capacity - n
// would turn into a huge size when cast. The checks stop there and leave a shortened but
// terminated text.
void Format_PC_Configuration(System_Config& sc, char* text, int capacity)
{
    // Has to come first, because the text below reads cpu_support_text.
    sc.Set_CPU_Support_Text();
    const Display_Window& d = sc.Display_window;
    // Free disk space is held in GB, so 1536 is shown as 1.50 TB. The window size is the client
    // size that Create_Back_Buffer stores.
    int n = std::snprintf(text, static_cast<size_t>(capacity),
                          "PC configuration :-\n%s\nNumber of CPU parallel threads %d\nFree RAM %.1f GB\n%s\n"
                          "Free buffer disk space in drive %s is %.2f TB\nMonitor screen window is %d by %d\n\n",
                          "", sc.omp_threads, sc.memory_gb, sc.cpu_support_text, sc.buffer_root,
                          sc.buffer_free_gb / 1024.0, d.client_width, d.client_height);
    if (n < 0 || n >= capacity) return;
    n += std::snprintf(text + n, static_cast<size_t>(capacity - n),
                       "\nMaximum data allowed %d\nMaximum model allowed %d\nMaximum electrodes allowed %d\n"
                       "Maximum mesh cells %lld\n",
                       sc.limits.max_data, sc.limits.nmodel_max, sc.limits.elec_max,
                       static_cast<long long>(max_cells_mesh));
    if (n < 0 || n >= capacity) return;
    std::snprintf(text + n, static_cast<size_t>(capacity - n), "\n%s\nProgram version date %d-%d-%d", sc.program_title,
                  sc.version_day, sc.version_month, sc.version_year);
}

void Show_PC_Configuration(System_Config& sc, Window* window)
{
    char text[4096];
    Format_PC_Configuration(sc, text, sizeof text);
    Message_Box(window, text, "Program and System Configuration", Box_Ok | Box_Icon_Information);
}
