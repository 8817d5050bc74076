// The GUI test's program: runs the probe program with the given options (normally a script
// on the GTK desktop under a virtual display), then checks what it left behind:
//   desktop_probe --check SCREEN.png --check-transcript FILE [layer options]
// The check passes when the program ended with 0 on the GTK desktop, the transcript shows
// the scripted work, and the screen image has the window's picture.
#include "../platform/probe_program.h"

#include "platform/canvas.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

int main(int argc, char** argv)
{
    const char* png = nullptr;
    const char* transcript = nullptr;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) png = argv[++i];
        else if (std::strcmp(argv[i], "--check-transcript") == 0 && i + 1 < argc) transcript = argv[++i];
        else rest.push_back(argv[i]);
    }
    rest.push_back(nullptr);
    const int code = probe::Run(int(rest.size()) - 1, rest.data());
    if (code != 0) {
        std::fprintf(stderr, "the program ended with %d\n", code);
        return 1;
    }
    if (transcript) {
        std::ifstream in(transcript);
        std::stringstream s;
        s << in.rdbuf();
        for (const char* line : {"[desktop] gtk\n", "[text] Layers 12 method 1\n", "[text] Layers typed 12\n", "[text] Stopped\n",
                                 "[box] Message: Keep the model? -> No\n"}) {
            if (s.str().find(line) == std::string::npos) {
                std::fprintf(stderr, "the transcript lacks %s", line);
                return 2;
            }
        }
    }
    if (png) {
        Canvas* image = Load_Canvas_Png(png);
        if (!image) {
            std::fprintf(stderr, "cannot read %s\n", png);
            return 3;
        }
        const bool ok = image->width > 400 && image->height > 300 &&
                        image->Get_Pixel(400, 200) == Make_Colour(200, 220, 255);
        Destroy_Canvas(image);
        if (!ok) {
            std::fprintf(stderr, "the screen image does not show the window's picture\n");
            return 4;
        }
    }
    return 0;
}
