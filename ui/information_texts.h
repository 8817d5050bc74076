// The back buffer, the screen metrics, the "Program and System Configuration" box and the
// one-line writers that put text straight onto the main window.
#pragma once
#include <cstdint>

class Data_Set;
class Display_Window;
class System_Config;
struct Canvas;
struct Window;

void Create_Back_Buffer(Display_Window& display, Window* window);
void Get_Screen_Metrics(Display_Window& display, Window* window);

// The configuration text, and the box that shows it.
void Format_PC_Configuration(System_Config& config, char* text, int capacity);
void Show_PC_Configuration(System_Config& config, Window* window);

// One line at x = h + 1 and the present y, which then grows by h + 1.
void Display_Text_Line(int32_t* y, int32_t h, const char* text, Canvas* canvas);
// The same when the flag is non-zero; nothing otherwise.
void Display_Text_If(int32_t flag, int32_t* y, int32_t h, const char* text, Canvas* canvas);
