// Drawing surfaces: the back buffer and the face of every window.
//
// A Canvas is a Cairo image surface (32-bit RGB) with the drawing state a program expects
// of a device context: a selected pen, brush and font, a text colour, a text background
// colour and mode (opaque or transparent), and a current position for line drawing.
// Coordinates are whole pixels with the origin at the top left; rectangles exclude their
// right and bottom edges, as on Windows, so Draw_Rectangle(0, 0, 10, 10) covers pixels 0..9.
// Text is placed by the top left of its character cell.
//
// Fonts name the Windows faces or our own; "Arial", "Times New Roman" and "Courier New" are
// drawn with the metric-compatible Liberation Sans, Serif and Mono. A font height > 0 is
// the cell height in pixels, < 0 the character (em) height, 0 the default of 16 pixels.
//
// Failure: Create_Canvas returns null when the surface cannot be made; Save_Png returns
// non-zero when the file cannot be written. Drawing on a canvas without a surface does
// nothing.
#pragma once
#include <string>

struct _cairo;
struct _cairo_surface;
struct Window;

// A colour as 0x00BBGGRR, the layout of the program's stored colour tables.
using Colour = unsigned;
constexpr Colour Make_Colour(int red, int green, int blue)
{
    return (unsigned(red) & 0xFF) | ((unsigned(green) & 0xFF) << 8) |
           ((unsigned(blue) & 0xFF) << 16);
}
constexpr int Colour_Red(Colour c) { return int(c & 0xFF); }
constexpr int Colour_Green(Colour c) { return int((c >> 8) & 0xFF); }
constexpr int Colour_Blue(Colour c) { return int((c >> 16) & 0xFF); }

constexpr Colour Colour_White = 0xFFFFFF;
constexpr Colour Colour_Black = 0x000000;
constexpr Colour Colour_Window_Background = 0xFFFFFF; // the system window colour
constexpr Colour Colour_Menu_Background = 0xF0F0F0;   // the system menu colour

struct Point {
    int x = 0, y = 0;
};
struct Size {
    int width = 0, height = 0;
};
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Line styles keep the Windows pen-style values, so stored pen records map directly.
enum Line_Style : int { Line_Solid = 0, Line_Dash = 1, Line_Dot = 2, Line_None = 5, Line_Inside_Frame = 6 };
struct Canvas_Pen {
    Colour colour = Colour_Black;
    int width = 1;
    Line_Style style = Line_Solid;
};

struct Canvas_Brush {
    Colour colour = Colour_White;
    bool hollow = false; // a hollow brush fills nothing
};

struct Canvas_Font {
    std::string face = "Liberation Sans";
    int height = 0;     // > 0 cell height, < 0 character height, 0 default
    int weight = 400;   // 700 and above is bold
    bool italic = false;
    bool fixed_pitch = false; // the system's fixed-pitch font when no face is named
};

struct Text_Metrics {
    int height = 0;             // ascent + descent
    int ascent = 0;
    int descent = 0;
    int average_char_width = 0; // width of an average lower-case letter
    int max_char_width = 0;
    int external_leading = 0;
};

enum Background_Mode { Background_Opaque, Background_Transparent };

struct Canvas {
    _cairo_surface* surface = nullptr;
    _cairo* cr = nullptr;
    int width = 0, height = 0;

    Canvas_Pen pen;
    Canvas_Brush brush;
    Canvas_Font font;
    Colour text_colour = Colour_Black;
    Colour background_colour = Colour_White;
    Background_Mode background_mode = Background_Opaque;
    Point position;

    // The window whose face this is (null for a back buffer): text drawn on a top-level
    // window's face also goes to the transcript.
    Window* window = nullptr;

    void Select_Pen(const Canvas_Pen& p) { pen = p; }
    void Select_Brush(const Canvas_Brush& b) { brush = b; }
    void Select_Font(const Canvas_Font& f) { font = f; }
    void Set_Text_Colour(Colour c) { text_colour = c; }
    void Set_Background_Colour(Colour c) { background_colour = c; }
    void Set_Background_Mode(Background_Mode m) { background_mode = m; }

    void Clear(Colour c);
    void Fill_Rectangle(const Rect& r, Colour c);
    void Move_To(int x, int y);
    void Line_To(int x, int y);
    void Draw_Line(int x1, int y1, int x2, int y2);
    // Outline with the pen, inside filled with the brush.
    void Draw_Rectangle(int left, int top, int right, int bottom);
    void Draw_Ellipse(int left, int top, int right, int bottom);
    void Draw_Polygon(const Point* points, int count);
    void Draw_Polyline(const Point* points, int count);
    void Set_Pixel(int x, int y, Colour c);
    Colour Get_Pixel(int x, int y) const;

    void Draw_Text(int x, int y, const char* text);
    Size Text_Extent(const char* text);
    Text_Metrics Get_Text_Metrics();

    // Copies a block of another canvas (or of this one) to (x, y).
    void Copy_From(const Canvas& source, int x, int y, int w, int h, int source_x, int source_y);

    int Save_Png(const char* path) const;
};

// A memory canvas (back buffer), filled white. Null when it cannot be made.
Canvas* Create_Canvas(int width, int height);
void Destroy_Canvas(Canvas* canvas);
// A canvas holding a PNG file's picture, or null when it cannot be read.
Canvas* Load_Canvas_Png(const char* path);

// Internal to the platform layer: (re)binds a canvas to a new surface of the given size,
// keeping the old picture in the top-left corner. Returns 0 on success.
int Resize_Canvas(Canvas& canvas, int width, int height);
void Release_Canvas_Surface(Canvas& canvas);
