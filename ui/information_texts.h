// The back buffer, the screen metrics and the "Program and System Configuration" box.
#pragma once
#include <cstdint>

class Data_Set;
class Display_Window;
class System_Config;
struct Canvas;
struct Window;

void Create_Back_Buffer(Display_Window& display, Window* window);
// Gives the back buffer back when the main window goes.
void Release_Back_Buffer(Display_Window& display);
void Get_Screen_Metrics(Display_Window& display, Window* window);

// The configuration text, and the box that shows it.
void Format_PC_Configuration(System_Config& config, char* text, int capacity);
void Show_PC_Configuration(System_Config& config, Window* window);
