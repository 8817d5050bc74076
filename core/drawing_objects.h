// Pens, brushes and fonts as the display object keeps them: plain descriptions that the
// desktop's canvas realises when it draws. Colours are 0x00BBGGRR.
#pragma once
#include <cstdint>

constexpr uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}

enum Pen_Style : int32_t { Pen_Solid = 0, Pen_Inside_Frame = 6 };

struct Pen {
    bool made = false;
    int32_t style = Pen_Solid;
    int32_t width = 1;
    uint32_t colour = 0;
};

struct Brush {
    bool made = false;
    uint32_t colour = 0;
};

struct Font {
    bool made = false;
    char face[32] = {};
    int32_t height = 0;
    int32_t weight = 0;
    bool variable_pitch = false;
    bool swiss_family = false;
    bool stock_fixed = false; // the system's fixed-pitch font
};

inline Pen Make_Pen(int32_t style, int32_t width, uint32_t colour) { return Pen{true, style, width, colour}; }
inline Brush Make_Brush(uint32_t colour) { return Brush{true, colour}; }
