// The L-curve plot: the resistivity L-curve (roughness against data misfit, one marker per
// iteration labelled with its damping factor, the analytic curve over it in red) and its
// curvature against the misfit, side by side in the main window.
#pragma once

class Data_Set;
class Display_Window;
struct Window;

// Ticks of an axis from a (taken as min(a, 0)) to b: their count, step, first tick and the
// range they cover ((count - 1) step). Values that are not finite count as 0.
struct Axis_Tick_Set {
    int count = 1;
    float step = 0.01f;
    float first = 0;
    float range = 0;
};
Axis_Tick_Set Axis_Ticks(double a, double b);
// Which ticks of `count`, `spacing` pixels apart, carry their value so that labels of
// `label_size` pixels (width along the misfit axis, height along the others) do not run
// together: every tick, or every 2nd, 5th, 10th, 20th ...; the ticks themselves are all drawn.
int Tick_Label_Every(int count, double spacing, int label_size);

// Draws the plot into the back buffer (recomputing the curvature and its file on the way)
// and copies it to the main window.
void Draw_LCurve_Plot(Data_Set& data_set, Display_Window& display, Window* main_window);
