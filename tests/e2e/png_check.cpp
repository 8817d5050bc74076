// Checks a saved screen image: the given size (0 for any) and more than one colour; with
// "legend", also a row that shows the 31 legend colours of the model display left to right;
// with "model", also a drawn model: most colours of the colour table, over an area several
// times that of the legend's boxes; with "within", WIDTH and HEIGHT are the largest size
// allowed instead of the size.
//   png_check FILE WIDTH HEIGHT [legend|model|within]
#include "core/display_window.h"
#include "platform/canvas.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc == 5 ? argv[4] : "";
    if (argc != 4 && !(argc == 5 && (mode == "legend" || mode == "model" || mode == "within"))) return 2;
    Canvas* picture = Load_Canvas_Png(argv[1]);
    if (!picture) {
        std::fprintf(stderr, "%s is not a PNG image\n", argv[1]);
        return 1;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const Size size{picture->width, picture->height};
    int result = 0;
    if (mode == "within") {
        if (size.width > width || size.height > height) {
            std::fprintf(stderr, "%s is %dx%d, larger than %dx%d\n", argv[1], size.width, size.height, width, height);
            result = 1;
        }
    } else if ((width > 0 && size.width != width) || (height > 0 && size.height != height)) {
        std::fprintf(stderr, "%s is %dx%d, expected %dx%d\n", argv[1], size.width, size.height, width, height);
        result = 1;
    }
    const Colour first = picture->Get_Pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < size.height && !varied; y += 3)
        for (int x = 0; x < size.width && !varied; x += 3) varied = picture->Get_Pixel(x, y) != first;
    if (!varied) {
        std::fprintf(stderr, "%s is blank\n", argv[1]);
        result = 1;
    }
    Display_Window display;
    if (mode == "model") {
        // A page of sections fills its boxes with the classes of the model's values; the
        // legend alone shows every class in 31 small boxes.
        int count[32] = {};
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const Colour c = picture->Get_Pixel(x, y);
                for (int k = 0; k < 32; ++k)
                    if (c == Colour(display.colour_table[k])) {
                        ++count[k];
                        break;
                    }
            }
        int classes = 0;
        long area = 0;
        for (int k = 0; k < 32; ++k) {
            classes += count[k] > 0;
            area += count[k];
        }
        std::printf("%s: %d colours of the colour table over %ld pixels\n", argv[1], classes, area);
        if (classes < 16 || area < 50000) {
            std::fprintf(stderr, "%s shows no model: %d colours of the colour table over %ld pixels\n", argv[1],
                         classes, area);
            result = 1;
        }
    }
    if (mode == "legend") {
        // The default colour table, classes 0 to 30, in order along one row.
        bool found = false;
        for (int y = 0; y < size.height && !found; ++y) {
            int next = 0;
            for (int x = 0; x < size.width && next < 31; ++x)
                if (picture->Get_Pixel(x, y) == Colour(display.colour_table[next])) ++next;
            found = next == 31;
        }
        if (!found) {
            std::fprintf(stderr, "%s has no row with the legend colours in order\n", argv[1]);
            result = 1;
        }
    }
    Destroy_Canvas(picture);
    return result;
}
