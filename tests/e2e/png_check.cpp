// Checks a saved screen image: the given size (0 for any) and more than one colour.
//   png_check FILE WIDTH HEIGHT
#include "platform/canvas.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    Canvas* picture = Load_Canvas_Png(argv[1]);
    if (!picture) {
        std::fprintf(stderr, "%s is not a PNG image\n", argv[1]);
        return 1;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const Size size{picture->width, picture->height};
    int result = 0;
    if ((width > 0 && size.width != width) || (height > 0 && size.height != height)) {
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
    Destroy_Canvas(picture);
    return result;
}
