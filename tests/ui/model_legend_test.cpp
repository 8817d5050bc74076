// The model pages' colour legend on the screens of a common monitor, an old square one and a
// laptop: on resistivity, IP, resolution and vertical-section pages every class box, the
// values under them and the caption stand whole inside the saved window picture and above
// the progress strip; the legend's own box sizes, and the user's from the display dialog, are
// kept where the row fits and narrowed only where it does not; and with the largest font the
// layer and survey titles stand inside the window.
#include "../results/inverse_model_text.h"
#include "shell_fixture.h"

#include "ui/colour_classes.h"
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/canvas.h"
#include "platform/script.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Where the legend stands in a picture, measured from its pixels.
struct Legend_Picture {
    bool found = false;
    int top = 0, bottom = 0;                    // first and last row inside the boxes
    std::vector<int> inside_left, inside_right; // first and last column inside box k
    int caption_left = -1, caption_right = -1;  // text right of the last box
    int lowest_text = -1;                       // last row with text under the boxes
    std::vector<std::pair<int, int>> labels;    // columns of the values under the boxes
};

// The row whose pixels show the 31 class colours left to right, and what stands around it.
Legend_Picture Measure_Legend(const Canvas& c, const Display_Window& d, int from_row, int text_height)
{
    Legend_Picture m;
    auto boxes_on = [&](int y, std::vector<int>& left, std::vector<int>& right) {
        left.clear();
        right.clear();
        for (int x = 0; x < c.width && int(left.size()) < 31; ++x) {
            const Colour want(d.colour_table[left.size()]);
            if (c.Get_Pixel(x, y) != want) continue;
            left.push_back(x);
            while (x + 1 < c.width && c.Get_Pixel(x + 1, y) == want) ++x;
            right.push_back(x);
        }
        return left.size() == 31;
    };
    int y = std::max(from_row, 0);
    for (; y < c.height && !boxes_on(y, m.inside_left, m.inside_right); ++y) {
    }
    if (y >= c.height) return m;
    m.found = true;
    m.top = y;
    std::vector<int> left, right;
    while (y + 1 < c.height && boxes_on(y + 1, left, right) && left == m.inside_left) ++y;
    m.bottom = y;
    const int end = m.inside_right.back() + 1; // the last box's outline
    // Text, smoothed at its edges: any pixel not white where only text stands.
    auto black = [&](int x, int yy) { return c.Get_Pixel(x, yy) != Colour_White; };
    for (int yy = m.top - text_height; yy <= m.bottom + text_height; ++yy)
        for (int x = end + 2; x < c.width; ++x)
            if (yy >= 0 && yy < c.height && black(x, yy)) {
                m.caption_left = m.caption_left < 0 ? x : std::min(m.caption_left, x);
                m.caption_right = std::max(m.caption_right, x);
            }
    // The values: columns with text under the boxes (below their outline), one value where
    // they are closer than a character's width.
    const int band_top = m.bottom + 2, band_bottom = std::min(c.height - 1, m.bottom + 2 + text_height);
    std::vector<bool> column(size_t(c.width), false);
    for (int yy = band_top; yy <= band_bottom; ++yy)
        for (int x = 0; x <= end; ++x)
            if (black(x, yy)) {
                column[size_t(x)] = true;
                m.lowest_text = std::max(m.lowest_text, yy);
            }
    const int spacing = std::max(2, d.htexts);
    for (int x = 0; x <= end; ++x) {
        if (!column[size_t(x)]) continue;
        if (!m.labels.empty() && x - m.labels.back().second <= spacing)
            m.labels.back().second = x;
        else
            m.labels.push_back({x, x});
    }
    return m;
}

struct Page {
    const char* name;
    const char* choices; // dialog lines choosing the page
    const char* caption;
    bool ip;
};

const Page pages[] = {
    {"resistivity", "check 7207\ncheck 7228\ncheck 7500\n", "Resistivity in ohm.m", false},
    {"ip", "check 7207\ncheck 7229\ncheck 7500\n", "I.P. in mV/V", true},
    {"resolution", "check 7207\ncheck 7228\ncheck 7501\n", "Resistivity model resolution", false},
    {"ip_resolution", "check 7207\ncheck 7229\ncheck 7501\n", "I.P. model resolution", true},
    {"vertical", "check 7208\ncheck 7228\ncheck 7500\n", "Resistivity in ohm.m", false},
    {"ip_vertical", "check 7209\ncheck 7229\ncheck 7500\n", "I.P. in mV/V", true},
};

class Model_Legend_Test : public Shell_Test, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        setenv("KELVORA_SCREEN", GetParam(), 1);
        Shell_Test::SetUp();
        Read(9, 5, 4);
    }
    void TearDown() override
    {
        Shell_Test::TearDown();
        unsetenv("KELVORA_SCREEN");
    }

    // An inverse model with IP of nx x ny grid lines and `layers` layers.
    void Read(int nx, int ny, int layers)
    {
        Inverse_File_Shape s;
        s.nx = nx;
        s.ny = ny;
        s.layers = layers;
        s.ip = true;
        const std::string path = (root / "model.inv").string();
        std::ofstream(path, std::ios::binary) << Inverse_File_Text(s);
        Command(IDM_READ_INVERSE_MODEL, "file " + path + "\n");
    }

    void Command(int id, const std::string& script)
    {
        ASSERT_EQ(Load_Script_Text(script.c_str(), ""), 0);
        (void)Dispatch_Command(main, id);
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
    }

    // Draws the page through the display dialogs as a person would, saves the window as shown
    // (the progress strip with it) and measures its legend.
    Legend_Picture Draw(const Page& page, const std::string& sizes, const std::string& picture)
    {
        Command(IDM_DISPLAY_MODEL, std::string(page.choices) + sizes + "press OK\npress OK\n");
        const std::string path = (root / (picture + ".png")).string();
        EXPECT_EQ(Save_Window_Image(main, path.c_str()), 0);
        // KELVORA_TEST_PICTURES names a folder that keeps the pictures for a person to look at.
        if (const char* keep = std::getenv("KELVORA_TEST_PICTURES")) {
            std::error_code ignored;
            std::filesystem::copy_file(path, std::filesystem::path(keep) / (picture + ".png"),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
        Canvas* c = Load_Canvas_Png(path.c_str());
        EXPECT_NE(c, nullptr);
        if (!c) return {};
        const Display_Window& d = Data_set->System_config.Display_window;
        const Legend_Picture m = Measure_Legend(*c, d, d.draw_window.bottom, d.vtexts);
        Destroy_Canvas(c);
        return m;
    }

    int Strip_Top() { return Client_Size(main).height - Data_set->System_config.status_height; }

    // Everything of the legend inside the client area and above the progress strip.
    void Expect_Inside(const Legend_Picture& m, const Page& page)
    {
        const Display_Window& d = Data_set->System_config.Display_window;
        const Size client = Client_Size(main);
        const int strip_top = Strip_Top();
        ASSERT_TRUE(m.found) << "no row shows the 31 legend colours";
        EXPECT_GE(m.inside_left.front(), 1);
        EXPECT_LT(m.bottom + 1, strip_top);
        // The caption is all there: as wide as its text, ending inside the window.
        const int caption_width = d.hdc_mem->Text_Extent(page.caption).width;
        ASSERT_GE(m.caption_left, m.inside_right.back() + 2);
        EXPECT_GE(m.caption_right - m.caption_left + 1, caption_width - d.htexts);
        EXPECT_LE(m.caption_left + caption_width, client.width);
        // Values under the boxes: several, none cut at the left edge, none run into the next
        // (a group of black columns no wider than the widest value), none under the strip.
        int widest = 0;
        char text[40];
        for (int i = 0; i + 1 < d.nbound; ++i) {
            Format_Coordinate(d.contour_values[i], text, Legend_Decimals(d.contour_values[i]));
            widest = std::max(widest, d.hdc_mem->Text_Extent(text).width);
        }
        EXPECT_GE(m.labels.size(), 4u);
        if (!m.labels.empty()) {
            EXPECT_GT(m.labels.front().first, 0);
        }
        for (const auto& l : m.labels) EXPECT_LE(l.second - l.first + 1, widest) << "values touch at " << l.first;
        EXPECT_LT(m.lowest_text, strip_top);
    }
};

// Outer width of box k and the step from box to box, from the measured insides.
int Box_Width(const Legend_Picture& m, int k) { return m.inside_right[size_t(k)] - m.inside_left[size_t(k)] + 3; }
int Box_Step(const Legend_Picture& m) { return m.inside_left[1] - m.inside_left[0]; }
int Box_Height(const Legend_Picture& m) { return m.bottom - m.top + 3; }

} // namespace

TEST_P(Model_Legend_Test, EveryBoxAndTheCaptionStandInsideTheWindow)
{
    const std::string screen = GetParam();
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        const Legend_Picture m = Draw(page, "", std::string(page.name) + "_" + screen);
        Expect_Inside(m, page);
        if (!m.found) continue;
        // The boxes are evenly spaced and equal, 25 pixels high as the legend's own.
        for (int k = 1; k < 31; ++k) {
            EXPECT_EQ(m.inside_left[size_t(k)] - m.inside_left[size_t(k) - 1], Box_Step(m));
            EXPECT_EQ(Box_Width(m, k), Box_Width(m, 0));
        }
        EXPECT_EQ(Box_Height(m), 25);
        // The legend's own boxes, 45 wide and 10 apart, where the whole row fits; narrower
        // on the smaller screens.
        // At 1920 pixels only the longest caption leaves too little room.
        const bool fits = screen == "1920x1080" && std::strcmp(page.name, "resolution") != 0;
        if (fits) {
            EXPECT_EQ(Box_Width(m, 0), 45);
            EXPECT_EQ(Box_Step(m), 55);
        } else {
            EXPECT_LT(Box_Width(m, 0), 45);
            EXPECT_GE(Box_Width(m, 0), 20);
        }
    }
}

// Boxes typed into the display dialog stand where they fit, and narrow where they do not;
// tall boxes on a page that fills the window are made lower above the progress strip.
TEST_P(Model_Legend_Test, TheUsersBoxSizesStandWhereTheyFit)
{
    const std::string screen = GetParam();
    const Page& resistivity = pages[0];
    Legend_Picture m = Draw(resistivity, "set 7226 25\nset 7227 20\n", "small_boxes_" + screen);
    Expect_Inside(m, resistivity);
    if (m.found) {
        EXPECT_EQ(Box_Width(m, 0), 25);
        EXPECT_EQ(Box_Step(m), 35);
        EXPECT_EQ(Box_Height(m), 20);
    }
    m = Draw(resistivity, "set 7226 60\nset 7227 50\n", "large_boxes_" + screen);
    Expect_Inside(m, resistivity);
    if (m.found) {
        EXPECT_LT(Box_Width(m, 0), 60); // 31 boxes of 60 fit none of these screens
        EXPECT_EQ(Box_Height(m), 50);   // the horizontal page leaves room below
    }
    // Sections along x of a model 105 m deep fill the window's height: the boxes are lowered
    // so that their values stay above the progress strip.
    Read(12, 4, 14);
    const Page& vertical = pages[4];
    m = Draw(vertical, "set 7205 2\nset 7226 60\nset 7227 50\n", "large_boxes_deep_" + screen);
    Expect_Inside(m, vertical);
    if (m.found) {
        // Lowered only as far as needed, and on the laptop's screen lowered.
        const Display_Window& d = Data_set->System_config.Display_window;
        if (Box_Height(m) < 50) {
            EXPECT_LT(Strip_Top() - m.lowest_text, d.vtexts);
        }
        if (screen == "1366x768") {
            EXPECT_LT(Box_Height(m), 50);
        }
    }
}

// The rightmost ink of the first row's layer titles (in the band above the frames' ticks), -1
// where there is none.
static int Title_Ink_Right(const Canvas& c, const Display_Window& d)
{
    const int frame_top = d.box_origin[0].y - d.frame_draw_y;
    int right = -1;
    for (int y = std::max(frame_top - d.vtexts / 4 - d.vtexts - 2, 0); y < frame_top - 5; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.Get_Pixel(x, y) != Colour_White) right = std::max(right, x);
    return right;
}

// With the largest Arial font the page's titles are wider than the Part's room for them: the
// layer title of the rightmost section stays whole inside the window, and the survey title is
// drawn whole inside it, clear of the misfit line and of the layer titles below.
TEST_P(Model_Legend_Test, TheTitlesStandInsideTheWindowWithTheLargestFont)
{
    const std::string screen = GetParam();
    const std::string font = "check 7217\ncheck 7223\n";
    for (const Page* page : {&pages[0], &pages[4]}) {
        SCOPED_TRACE(page->name);
        Draw(*page, font, std::string("titles_") + page->name + "_" + screen);
        Canvas* with = Load_Canvas_Png((root / (std::string("titles_") + page->name + "_" + screen + ".png")).c_str());
        ASSERT_NE(with, nullptr);
        const Display_Window& d = Data_set->System_config.Display_window;
        const Size client = Client_Size(main);
        auto ink = [](const Canvas& c, int x, int y) { return c.Get_Pixel(x, y) != Colour_White; };
        // The frame top of the first row; the layer titles stand in the band above it.
        const int frame_top = d.box_origin[0].y - d.frame_draw_y;
        const int band_top = frame_top - d.vtexts / 4 - d.vtexts - 2;
        if (d.draw_type == 0) {
            // The rightmost title of the first row, whole: its ink ends before the window's
            // edge and reaches back as far as its text is wide, in two decimals or in one.
            const int last = std::min(d.ndispx, d.nboxes) - 1;
            const Model_Grid& g = Data_set->Model_grid;
            const double spxx = Data_set->spxx;
            int width = 1 << 20;
            for (const char* format : {"Layer %d : %.2f to %.2f m", "Layer %d : %.1f to %.1f m"}) {
                char title[100];
                std::snprintf(title, sizeof title, format, last + 1, g.zdepth[last] * spxx, g.zdepth[last + 1] * spxx);
                width = std::min(width, d.hdc_mem->Text_Extent(title).width);
            }
            const int right = Title_Ink_Right(*with, d);
            ASSERT_GE(right, 0) << "no layer title";
            EXPECT_LT(right, client.width - 1) << "the last layer title reaches the window's edge";
            // Back from its right end, the title's ink runs without a gap wider than a word space.
            int left = right;
            for (int x = right, blank = 0; x >= 0 && blank <= 2 * d.htexts; --x) {
                bool any = false;
                for (int y = std::max(band_top, 0); y < frame_top - 5 && !any; ++y) any = ink(*with, x, y);
                blank = any ? 0 : blank + 1;
                if (any) left = x;
            }
            EXPECT_GE(right - left + 1, width - d.htexts / 2) << "the last layer title is cut";
        }
        // The survey title: the pixels that change when the page is drawn without it.
        const std::string title = Data_set->main_title;
        ASSERT_FALSE(title.empty());
        const int width = d.hdc_mem->Text_Extent(title.c_str()).width;
        Data_set->main_title[0] = '\0';
        Draw(*page, font, std::string("untitled_") + page->name + "_" + screen);
        std::strncpy(Data_set->main_title, title.c_str(), sizeof Data_set->main_title - 1);
        Canvas* without = Load_Canvas_Png((root / (std::string("untitled_") + page->name + "_" + screen + ".png")).c_str());
        ASSERT_NE(without, nullptr);
        int left = with->width, right = -1, top = with->height, bottom = -1;
        for (int y = 0; y < with->height; ++y)
            for (int x = 0; x < with->width; ++x)
                if (with->Get_Pixel(x, y) != without->Get_Pixel(x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "the survey title is not drawn";
        EXPECT_GE(left, 1);
        EXPECT_LT(right, client.width - 1);
        EXPECT_GE(top, 1) << "the survey title is cut at the top";
        EXPECT_GE(right - left + 1, width - d.htexts) << "the survey title is cut";
        EXPECT_GE(bottom - top + 1, d.vtexts / 2) << "the survey title is cut";
        if (d.draw_type == 0) {
            EXPECT_LT(bottom, band_top + d.vtexts / 4) << "the survey title runs into the layer titles";
        }
        // Clear of the misfit line: none of its ink stands where the title's does.
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (ink(*without, x, y)) {
                    ADD_FAILURE() << "the survey title is drawn over other text at " << x << "," << y;
                    y = bottom + 1;
                    break;
                }
        Destroy_Canvas(with);
        Destroy_Canvas(without);
    }
}

// Eight layers in a row of eight at the largest font: titles too wide even in one decimal are
// shortened, and the last still ends inside the window.
TEST_P(Model_Legend_Test, ARowOfEightShortensItsTitlesInsideTheWindow)
{
    Read(9, 5, 8);
    Draw(pages[0], "set 7205 8\ncheck 7217\ncheck 7223\n", std::string("titles_eight_") + GetParam());
    Canvas* c = Load_Canvas_Png((root / (std::string("titles_eight_") + GetParam() + ".png")).c_str());
    ASSERT_NE(c, nullptr);
    const Display_Window& d = Data_set->System_config.Display_window;
    EXPECT_EQ(d.ndispx, 8);
    const int right = Title_Ink_Right(*c, d);
    EXPECT_GE(right, 0);
    EXPECT_LT(right, Client_Size(main).width - 1);
    Destroy_Canvas(c);
}

INSTANTIATE_TEST_SUITE_P(Screens, Model_Legend_Test, ::testing::Values("1280x1024", "1366x768", "1920x1080"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), 'x', '_');
                             return "screen_" + name;
                         });
