// The model-grid window, its picture and overlays, the electrode-misfit picture and the mesh
// plot, on small surveys of our own (tests/e2e/scripts/data): marker colours by electrode
// kind, topography levels and elevations after either reader, label formats, segment pens,
// misfits recomputed from the inverse-model file, the misfit dialog's limits, the element
// counts of the mesh plot, and the prompt that ends it.
#include "shell_fixture.h"

#include "ui/colour_classes.h"
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/electrode_misfits.h"
#include "ui/mesh_plot.h"
#include "ui/model_grid_picture.h"
#include "ui/model_grid_window.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"
#include "data/survey_readers.h"

#include "platform/canvas.h"
#include "platform/desktop_state.h"
#include "platform/message_box.h"
#include "platform/memory.h"
#include "platform/message_loop.h"
#include "platform/script.h"
#include "platform/transcript.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fixture(const char* name) { return std::string(KELVORA_SOURCE_DIR) + "/tests/e2e/scripts/data/" + name; }

bool transcript_has(const std::string& fragment)
{
    for (const std::string& line : Transcript_Lines())
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

class Model_Grid_Window_Test : public Shell_Test {
protected:
    Data_Set& ds() { return *Data_set; }
    Display_Window& display() { return Data_set->System_config.Display_window; }

    // Runs `script` (answers for files and dialogs) around the command.
    void Command(int id, const std::string& script = "")
    {
        ASSERT_EQ(Load_Script_Text(script.c_str(), ""), 0);
        (void)Dispatch_Command(main, id);
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
    }
    void Read_Data(const char* name) { Command(IDM_READ_DATA_FILE, "file " + fixture(name) + "\n"); }
    void Read_Inverse(const char* name) { Command(IDM_READ_INVERSE_MODEL, "file " + fixture(name) + "\n"); }
    // Builds the mesh of the data read and plots it on the main window, `script` answering the
    // plot's prompts, with a fresh transcript. The script stays loaded for the caller to check.
    void Plot_Mesh(const std::string& script)
    {
        Clear_Transcript_Lines();
        ASSERT_EQ(Load_Script_Text(script.c_str(), ""), 0);
        ASSERT_EQ(ds().Call_Start_SemiStructured(), 0);
        ds().Find_Max_Elements();
        ASSERT_EQ(ds().Start_SemiStructured(main), 0);
        EXPECT_FALSE(Script_Failed());
    }

    // The grid window, opened and painted once.
    Window* Open_Grid_Window()
    {
        (void)Dispatch_Command(main, IDM_DISPLAY_MODEL_GRID);
        Window* grid = Newest_Other_Window();
        if (grid) Update_Window(grid);
        return grid;
    }
    void Grid_Command(Window* grid, int id, const std::string& script)
    {
        ASSERT_EQ(Load_Script_Text(script.c_str(), ""), 0);
        Choose_Menu_Command(grid, id);
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
    }

    // The layout the last picture used, for the window's client area.
    Grid_Layout Layout(Window* w)
    {
        Grid_Layout L;
        const Text_Metrics m = display().hdc_mem->Get_Text_Metrics();
        const Size s = Client_Size(w);
        EXPECT_EQ(Model_Grid_Layout(ds().Model_grid, s.width, s.height, m.average_char_width, m.height, L), 0);
        return L;
    }
    // Along row y, where the misfit legend's class boxes are: the x of the first pixel of
    // each class colour found in order, class 0 first.
    std::vector<int32_t> Legend_Boxes(Canvas* c, int32_t y)
    {
        std::vector<int32_t> at;
        for (int32_t x = 0; x < c->width && at.size() < 32; ++x)
            if (c->Get_Pixel(x, y) == Class_Brush(display(), int32_t(at.size())).colour) {
                at.push_back(x);
                while (x + 1 < c->width && c->Get_Pixel(x + 1, y) == Class_Brush(display(), int32_t(at.size()) - 1).colour)
                    ++x;
            }
        return at;
    }
    // A pixel of the marker's outline that neither the frame nor a neighbour covers.
    static Colour Marker_Pixel(Canvas* c, const Grid_Layout& L, const Point_Electrode& e)
    {
        return c->Get_Pixel(L.X(e.xloc) + 2, L.Y(e.yloc) - 1);
    }
};

} // namespace

TEST_F(Model_Grid_Window_Test, WithoutDataTheWindowIsRefused)
{
    (void)Dispatch_Command(main, IDM_DISPLAY_MODEL_GRID);
    EXPECT_TRUE(transcript_has("[box] Message: You must first read in a data file! -> Ok"));
    EXPECT_EQ(Newest_Other_Window(), nullptr);
}

TEST_F(Model_Grid_Window_Test, ElectrodeMarkersTakeTheColourOfTheirKind)
{
    Read_Data("grid_window.dat");
    ASSERT_EQ(ds().num_point_elecs, 50);
    Window* grid = Open_Grid_Window();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Owner_Window(grid), main);
    EXPECT_EQ(shell.current_option, 408);
    EXPECT_TRUE(transcript_has(" - Model Grid Window -> Ok"));
    EXPECT_TRUE(transcript_has("Welcome to Model Grid window"));
    const Display_Window& d = display();
    const Grid_Layout L = Layout(grid);
    Canvas* face = Get_Window_Canvas(grid);
    for (int32_t e = 0; e < ds().num_point_elecs; ++e) {
        const Point_Electrode& p = ds().point_elec[e];
        const Colour want = p.used_flag < 1 ? d.pen_blue.colour : p.dloc > 0 ? d.pen_green.colour : d.pen_dark_red.colour;
        EXPECT_EQ(Marker_Pixel(face, L, p), want) << "electrode " << e + 1;
    }
    // Unused electrodes hidden: the last electrode's marker is gone.
    Grid_Command(grid, IDM_GRID_ELECTRODES_TOPOGRAPHY, "check 6201\npress OK\n");
    EXPECT_EQ(d.disp_not_used, 0);
    const Point_Electrode* unused = std::find_if(ds().point_elec, ds().point_elec + 50,
                                                 [](const Point_Electrode& p) { return p.used_flag == 0; });
    ASSERT_NE(unused, ds().point_elec + 50);
    EXPECT_NE(Marker_Pixel(Get_Window_Canvas(grid), L, *unused), d.pen_blue.colour);
    // Leaving by the window's own menu closes it and leaves the main window.
    Choose_Menu_Command(grid, IDM_GRID_EXIT);
    EXPECT_FALSE(Is_Window(grid));
    EXPECT_TRUE(Is_Window(main));
}

// A window the desktop resizes after its first paint (a maximised window gets its size only
// once shown) is erased: the picture is drawn again, laid out on the new size. When the window
// goes, the main window shows the data summary again.
TEST_F(Model_Grid_Window_Test, ResizedWindowIsDrawnAgainAndLeavingItRestoresTheMainWindow)
{
    Read_Data("grid_window.dat");
    Window* grid = Open_Grid_Window();
    ASSERT_NE(grid, nullptr);
    const Size first = Client_Size(grid);
    Resize_Client(grid, first.width - 300, first.height - 200);
    Update_Window(grid);
    const Grid_Layout L = Layout(grid);
    EXPECT_LT(L.right, first.width - 300);
    EXPECT_EQ(ds().Model_grid.xgrid_pixel[ds().Model_grid.ngridx - 1], L.right); // laid out anew
    Canvas* face = Get_Window_Canvas(grid);
    int64_t drawn = 0;
    for (int32_t y = L.top; y <= L.bottom; ++y)
        for (int32_t x = L.left; x <= L.right; ++x) drawn += face->Get_Pixel(x, y) != Colour_White;
    Release_Window_Canvas(grid);
    EXPECT_GT(drawn, 2 * (L.right - L.left)); // grid lines and electrodes, not an erased window
    const std::vector<std::string> lines = Transcript_Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Welcome to Model Grid window") != std::string::npos; }),
              1); // the welcome box only once
    Clear_Transcript_Lines();
    Choose_Menu_Command(grid, IDM_GRID_EXIT);
    EXPECT_FALSE(Is_Window(grid));
    EXPECT_TRUE(transcript_has("[text] Inversion Parameters"));
}

// The topography legend's 32 boxes and their levels on grid windows of two screen sizes:
// every box whole inside the window.
TEST_F(Model_Grid_Window_Test, TopographyLegendStaysInsideTheWindow)
{
    Read_Data("grid_window.dat");
    display().show_topography = 1;
    Window* grid = Open_Grid_Window();
    ASSERT_NE(grid, nullptr);
    for (const Size size : {Size{1920, 1016}, Size{1280, 960}}) {
        SCOPED_TRACE(size.width);
        Resize_Client(grid, size.width, size.height);
        Update_Window(grid);
        Canvas* face = Get_Window_Canvas(grid);
        std::vector<int32_t> boxes;
        int32_t row = Layout(grid).bottom;
        for (; row < size.height && boxes.size() < 32; ++row) boxes = Legend_Boxes(face, row);
        ASSERT_EQ(boxes.size(), 32u);
        EXPECT_GE(boxes.front(), 1);
        int32_t end = boxes.back();
        while (end < size.width && face->Get_Pixel(end, row - 1) == Class_Brush(display(), 31).colour) ++end;
        EXPECT_LT(end, size.width - 2);
        Release_Window_Canvas(grid);
    }
}

// The x labels of a -2 to 48 m grid of 2 m lines on a 1280-pixel window: one label over each
// of the 26 lines, none left out, all in the one format of the axis ("%3.1f": none is as
// wide as "10.000"), none touching the next.
TEST_F(Model_Grid_Window_Test, AxisLabelsOfOneFormatAndNoneLeftOut)
{
    Command(IDM_READ_DATA_FILE, "file " + std::string(KELVORA_SOURCE_DIR) + "/tests/e2e/slope_survey.dat\n");
    ASSERT_EQ(ds().Model_grid.ngridx, 26);
    Window* grid = Open_Grid_Window();
    ASSERT_NE(grid, nullptr);
    Resize_Client(grid, 1280, 960);
    Update_Window(grid);
    const Grid_Layout L = Layout(grid);
    const std::string path = (root / "grid_1280.png").string();
    ASSERT_EQ(Save_Window_Image(grid, path.c_str()), 0);
    Canvas* c = Load_Canvas_Png(path.c_str());
    ASSERT_NE(c, nullptr);
    // Columns with text in the band of the x labels, grouped into labels.
    const int32_t band_top = L.top - L.ch / 2 - L.ch - 1, band_bottom = L.top - L.ch / 2 - 2;
    std::vector<std::pair<int32_t, int32_t>> groups;
    for (int32_t x = 0; x < c->width; ++x) {
        bool text = false;
        for (int32_t y = band_top; y <= band_bottom && !text; ++y) text = c->Get_Pixel(x, y) != Colour_White;
        if (!text) continue;
        if (!groups.empty() && x - groups.back().second <= L.cw / 2)
            groups.back().second = x;
        else
            groups.push_back({x, x});
    }
    const Model_Grid& g = ds().Model_grid;
    ASSERT_EQ(groups.size(), size_t(g.ngridx));
    Canvas* face = Get_Window_Canvas(grid);
    const int32_t widest = face->Text_Extent("48.0").width, three_decimals = face->Text_Extent("10.000").width;
    Release_Window_Canvas(grid);
    for (int32_t i = 0; i < g.ngridx; ++i) {
        SCOPED_TRACE(i);
        const int32_t x = g.xgrid_pixel[i];
        EXPECT_LE(groups[size_t(i)].first, x); // the label stands over its line
        EXPECT_GE(groups[size_t(i)].second, x - 1);
        EXPECT_LE(groups[size_t(i)].second - groups[size_t(i)].first + 1, widest);
        EXPECT_LT(groups[size_t(i)].second - groups[size_t(i)].first + 1, three_decimals);
        EXPECT_EQ(c->Get_Pixel(x, L.top - 2), Colour_Black); // its tick
    }
    Destroy_Canvas(c);
}

TEST(Model_Grid_Picture, TopographyLevelsFollowTheRange)
{
    const struct {
        float minimum, range, first, step;
    } rows[] = {
        {100.0f, 0.5f, 100.0f + 0.5f / 32, 0.5f / 32}, // below 1: 32 equal steps above the minimum
        {100.3f, 12.0f, 100.5f, 0.5f},                 // 12: steps of 0.5 from the minimum rounded
        {20.0f, 10000.0f, 0.0f, 500.0f},               // exactly 10,000: steps of 500
        {20.0f, 10001.0f, 20.0f + 10001.0f / 32, 10001.0f / 32},
    };
    for (const auto& r : rows) {
        float levels[32];
        Topography_Contour_Levels(r.minimum, r.range, levels);
        EXPECT_NEAR(levels[0], r.first, 1e-3f) << r.range;
        EXPECT_NEAR(levels[31] - levels[30], r.step, 1e-3f) << r.range;
    }
}

TEST(Model_Grid_Picture, AxisLabelsAndTheirSteps)
{
    const struct {
        double value;
        const char* text;
    } labels[] = {{10, "10.000"}, {-10, "-10.000"}, {10.5, "10.5"}, {9999.94, "9999.9"}, {10000, "10000"}};
    for (const auto& l : labels) {
        char text[64];
        Axis_Label_Text(l.value, Axis_Label_Decimals(std::fabs(l.value)), text);
        EXPECT_STREQ(text, l.text);
    }
    // Every label of an axis takes the decimals of the axis's largest value.
    char text[64];
    Axis_Label_Text(2, Axis_Label_Decimals(46), text);
    EXPECT_STREQ(text, "2.0");
    // Grid lines, client width, electrodes -> mask.
    const struct {
        int lines, width, electrodes, mask;
    } masks[] = {{32, 2000, 10, 0}, {33, 2000, 10, 1},   {65, 2000, 10, 3},  {129, 2000, 10, 7},
                 {32, 1000, 10, 0}, {33, 1000, 10, 3},   {65, 1000, 10, 7},  {33, 2000, 5001, 3}};
    for (const auto& m : masks) EXPECT_EQ(X_Label_Mask(m.lines, m.width, m.electrodes), m.mask) << m.lines;
    EXPECT_EQ(Y_Label_Mask(32), 0);
    EXPECT_EQ(Y_Label_Mask(33), 1);
    EXPECT_EQ(Y_Label_Mask(65), 3);
    EXPECT_EQ(Y_Label_Mask(129), 7);
}

TEST(Model_Grid_Picture, SegmentPensStayWithinTheColours)
{
    EXPECT_EQ(Segment_Pen_Index(1, 2), 5);
    for (int s = 0; s < 20; ++s) EXPECT_EQ(Segment_Pen_Index(s, 20), s);
    for (int s = 0; s < 36; ++s) {
        EXPECT_EQ(Segment_Pen_Index(s, 36), s % 32);
        EXPECT_LT(Segment_Pen_Index(s, 36), 32);
    }
}

TEST_F(Model_Grid_Window_Test, LegendElevationsAreTheSurveysAfterEitherReader)
{
    auto range = [this](float& low, float& high) {
        const Model_Grid& g = ds().Model_grid;
        low = 1e30f, high = -1e30f;
        for (int64_t k = 0; k < int64_t(g.ngridx) * g.ngridy; ++k) {
            low = std::min(low, Grid_Node_Elevation(g, ds().spxx, k));
            high = std::max(high, Grid_Node_Elevation(g, ds().spxx, k));
        }
    };
    float low = 0, high = 0;
    Read_Data("mesh_plot.dat"); // electrode elevations 50 + x + y / 2
    range(low, high);
    EXPECT_NEAR(low, 50.0f, 1e-3f);
    EXPECT_NEAR(high, 58.0f, 1e-3f);
    Read_Inverse("grid_misfit.inv");
    ASSERT_EQ(ds().inv_file_read, 1);
    range(low, high);
    EXPECT_NEAR(low, 50.0f, 1e-3f);
    EXPECT_NEAR(high, 58.0f, 1e-3f);
}

TEST_F(Model_Grid_Window_Test, ElectrodeMisfitsMatchTheFilesObservedAndCalculatedValues)
{
    Read_Inverse("grid_misfit.inv");
    ASSERT_EQ(ds().inv_file_read, 1);
    // The error table of the file: electrode positions, observed and calculated values.
    std::ifstream in(fixture("grid_misfit.inv"));
    std::string line;
    while (std::getline(in, line) && line.find("OBSERVED  CALCULATED") == std::string::npos) {}
    std::getline(in, line);
    const int32_t n = ds().num_point_elecs;
    std::vector<double> sum(size_t(n), 0.0);
    std::vector<int> count(size_t(n), 0);
    auto electrode = [&](double x, double y) {
        for (int32_t e = 0; e < n; ++e)
            if (std::fabs(Restore_X_Position(ds(), ds().point_elec[e].xloc) - x) < 1e-3 &&
                std::fabs(Restore_Y_Position(ds(), ds().point_elec[e].yloc) - y) < 1e-3)
                return e;
        return -1;
    };
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        int electrodes = 0;
        double v[11];
        if (!(s >> electrodes) || electrodes != 4) break;
        for (double& x : v) s >> x;
        const double misfit = std::fabs(std::log(v[8] / v[9]));
        for (int k = 0; k < 4; ++k) {
            const int e = electrode(v[2 * k], v[2 * k + 1]);
            ASSERT_GE(e, 0) << line;
            sum[size_t(e)] += misfit;
            ++count[size_t(e)];
        }
        ++rows;
    }
    ASSERT_EQ(rows, ds().mdata);
    for (int32_t e = 0; e < n; ++e) {
        const double average = count[size_t(e)] ? sum[size_t(e)] / count[size_t(e)] : 0;
        // The table rounds both values to hundredths.
        EXPECT_NEAR(ds().point_elec[e].misfit_average, average, 2e-4) << "electrode " << e + 1;
        EXPECT_EQ(ds().point_elec[e].misfit_count, count[size_t(e)]);
        const float* limits = ds().hist_value_aver;
        int32_t want = 0;
        for (int32_t k = 1; k <= ds().num_hist_classes; ++k)
            if (limits[k] >= average) {
                want = k - 1;
                break;
            }
        bool near_limit = false;
        for (int32_t k = 0; k <= ds().num_hist_classes; ++k) near_limit |= std::fabs(limits[k] - average) < 2e-4;
        if (!near_limit)
            EXPECT_EQ(Find_Misfit_Class(e, ds().num_hist_classes, ds().point_elec[e].misfit_average, limits), want);
    }
    for (int32_t k = 1; k < n; ++k)
        EXPECT_LE(ds().point_elec[ds().sorted_elecs_misfit[k - 1] - 1].misfit_average,
                  ds().point_elec[ds().sorted_elecs_misfit[k] - 1].misfit_average);
}

TEST_F(Model_Grid_Window_Test, MisfitPictureDialogLimitsColoursAndMeshTypeKept)
{
    Read_Inverse("grid_misfit.inv");
    ASSERT_EQ(ds().inv_file_read, 1);
    SemiStructured& ss = ds().Semistructured;
    ss.use_dense_rect_mesh = 0;
    ds().misfit_aver_largest = 1.2f;
    Command(IDM_MODEL_GRID_ELECTRODES, "check 7332\nset 7336 150\nset 7339 50\npress OK\n");
    EXPECT_FLOAT_EQ(ds().elec_misfit_threshold, 1.19f);
    EXPECT_FLOAT_EQ(ds().hist_spacing, 0.2f);
    EXPECT_EQ(ss.use_dense_rect_mesh, 0);
    EXPECT_EQ(shell.grid_done, 1);
    EXPECT_EQ(shell.grid_command, 407);
    Command(IDM_MODEL_GRID_ELECTRODES, "set 7336 0\nset 7339 1\npress OK\n");
    EXPECT_FLOAT_EQ(ds().hist_spacing, 0.02f);
    EXPECT_EQ(ds().elec_misfit_threshold, 0.0f);

    // In the saved picture every used electrode is drawn (all shown, threshold 0) in its
    // class colour.
    const Display_Window& d = display();
    const Grid_Layout L = Layout(main);
    const std::string png = (root / "misfit.png").string();
    ASSERT_EQ(Save_Window_Image(main, png.c_str()), 0);
    Canvas* face = Load_Canvas_Png(png.c_str());
    ASSERT_NE(face, nullptr);
    for (int32_t e = 0; e < ds().num_point_elecs; ++e) {
        const Point_Electrode& p = ds().point_elec[e];
        const int32_t c = Find_Misfit_Class(e, ds().num_hist_classes, p.misfit_average, ds().hist_value_aver);
        EXPECT_EQ(Marker_Pixel(face, L, p), Class_Pen(d, c).colour) << "electrode " << e + 1;
    }
    // The class boxes of the legend, left to right, every one of them.
    EXPECT_EQ(Legend_Boxes(face, L.bottom + 3 * L.ch + 45).size(), 32u);
    Destroy_Canvas(face);
}

// The misfit legend on windows of two screen sizes, under a wide grid and a narrow one (the
// grid's x extent cut to a tenth, which moves the grid's left edge far to the right): the 32
// class boxes in order, each whole inside the window, and the title after the last box with
// its end inside the window too.
TEST_F(Model_Grid_Window_Test, MisfitLegendAndTitleStayInsideTheWindow)
{
    Read_Inverse("grid_misfit.inv");
    ASSERT_EQ(ds().inv_file_read, 1);
    Model_Grid& g = ds().Model_grid;
    const std::vector<double> xgrid(g.xgrid, g.xgrid + g.ngridx);
    const struct {
        int width, height;
        bool narrow;
    } cases[] = {{1920, 1016, false}, {1280, 960, false}, {1920, 1016, true}, {1280, 960, true}, {800, 560, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.narrow ? " narrow" : " wide"));
        for (int32_t i = 0; i < g.ngridx; ++i) g.xgrid[i] = c.narrow ? xgrid[0] + (xgrid[i] - xgrid[0]) / 10 : xgrid[i];
        Resize_Client(main, c.width, c.height);
        Command(IDM_MODEL_GRID_ELECTRODES, "check 7332\npress OK\n");
        const Grid_Layout L = Layout(main);
        if (c.narrow) {
            EXPECT_GT(L.left, c.width / 3);
        }
        Canvas* face = Get_Window_Canvas(main);
        const int32_t middle = L.bottom + 3 * L.ch + 45; // half way down the boxes
        const std::vector<int32_t> boxes = Legend_Boxes(face, middle);
        ASSERT_EQ(boxes.size(), 32u);
        EXPECT_GE(boxes.front(), 1); // the first box's left edge is in the window
        // The last box ends (black outline) before the title, which ends before the edge.
        int32_t last_box_end = boxes.back();
        while (last_box_end < c.width && face->Get_Pixel(last_box_end, middle) != Colour_Black) ++last_box_end;
        ASSERT_LT(last_box_end, c.width - 8);
        int32_t title_end = -1;
        for (int32_t y = middle - L.ch; y < middle + 15; ++y)
            for (int32_t x = last_box_end + 2; x < c.width; ++x)
                if (face->Get_Pixel(x, y) == Colour_Black) title_end = std::max(title_end, x);
        EXPECT_GT(title_end, last_box_end + 8 + 4 * L.cw); // "Data misfit(%)" is there
        EXPECT_LT(title_end, c.width - 2);                   // and not cut at the edge
        Release_Window_Canvas(main);
    }
    std::copy(xgrid.begin(), xgrid.end(), g.xgrid);
}

TEST(Mesh_Plot, ScaleIsLimitedTo32PixelsPerUnit)
{
    EXPECT_EQ(Mesh_Plot_Scale(1000, 2, 1, 1), 32.0f); // 408 / 2 = 204, then the limit
    EXPECT_EQ(Mesh_Plot_Scale(1000, 40, 10, 10), 10.0f); // 10.2 rounded
    EXPECT_FLOAT_EQ(Mesh_Plot_Scale(1000, 100, 10, 10), 4.08f);
    // Lowered, never raised, where the height leaves less room: whole pixels above 5.
    EXPECT_EQ(Mesh_Plot_Fit_Height(32, 700, 20), 32.0f);   // 640 pixels fit
    EXPECT_EQ(Mesh_Plot_Fit_Height(32, 700, 40), 17.0f);   // 17.5 down to 17
    EXPECT_FLOAT_EQ(Mesh_Plot_Fit_Height(10, 300, 100), 3.0f);
    EXPECT_EQ(Mesh_Plot_Fit_Height(10, 300, 0), 10.0f);
    // Plan view: panels from y = 165, captions 12 pixels under them, two lines of text.
    EXPECT_EQ(Mesh_Plot_Height_Room(1, 1016, 19, 16), 1016 - 19 - 177 - 34 - 2);
    EXPECT_EQ(Mesh_Plot_Height_Room(2, 1016, 19, 16), 1016 - 19 - 167 - 34 - 2);
}

TEST(Mesh_Plot, PointsAroundACentreMakeASimplePolygon)
{
    // Rectangles of many widths with one corner moved onto the centre's own horizontal line,
    // where the arc sine's argument is 1.
    for (int t = 1; t < 2000; ++t) {
        const float a = 0.37f + 0.001f * t;
        float x[4] = {0, a, a, 0}, y[4] = {0, 0, 1, 0.5f};
        y[3] = (y[0] + y[1] + y[2] + y[3]) / 4 - 0.0012f;
        Sort_Points_Around_Centre(4, x, y);
        int positive = 0, negative = 0;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4, k = (i + 2) % 4;
            const double cross = double(x[j] - x[i]) * (y[k] - y[j]) - double(y[j] - y[i]) * (x[k] - x[j]);
            ASSERT_TRUE(std::isfinite(cross));
            positive += cross > 0;
            negative += cross < 0;
        }
        EXPECT_TRUE(positive == 0 || negative == 0) << "a = " << a;
    }
}

TEST_F(Model_Grid_Window_Test, MeshPlotCountsEachLevelsElementsAndCancelEndsIt)
{
    Read_Data("mesh_plot.dat");
    SemiStructured& ss = ds().Semistructured;
    ss.type_display_grid = 1;
    ss.display_mesh_electrodes = 1;
    ASSERT_NO_FATAL_FAILURE(Plot_Mesh("see Level 1.\ncheck 6382\npress OK\nsee Level 2.\npress Cancel\n"));
    EXPECT_TRUE(Script_Finished());
    Unload_Script();
    EXPECT_EQ(ss.plot_next_level, 0);
    int pictures = 0;
    for (const std::string& line : Transcript_Lines()) {
        int level = 0, hexahedra = 0, tetrahedra = 0, sum = 0, all = 0;
        if (std::sscanf(line.c_str(),
                        "[text] Level %d.  Rectangular elements %d  Tetrahedral elements %d  Total level %d  Total all %d",
                        &level, &hexahedra, &tetrahedra, &sum, &all) != 5)
            continue;
        ++pictures;
        int want_hexahedra = 0, want_tetrahedra = 0;
        for (int n = ss.level_first_element[level - 1]; n < ss.level_first_element[level]; ++n)
            (ss.elements[n - 1].tetra ? want_tetrahedra : want_hexahedra) += 1;
        EXPECT_EQ(hexahedra, want_hexahedra) << level;
        EXPECT_EQ(tetrahedra, want_tetrahedra) << level;
        EXPECT_EQ(all, ss.number_elements);
    }
    EXPECT_EQ(pictures, 2); // Cancel in the second prompt ended the plot
}

// Level 1 of the mesh of a tall narrow grid (6 by 16 lines) in plan view, on windows of two
// screen sizes: the panels and both captions end above the progress strip.
TEST_F(Model_Grid_Window_Test, MeshPlotCaptionsStayAboveTheProgressStrip)
{
    Read_Data("tall_grid.dat");
    ASSERT_EQ(ds().Model_grid.ngridy, 16);
    SemiStructured& ss = ds().Semistructured;
    const int32_t strip = ds().System_config.status_height;
    ASSERT_GT(strip, 0);
    for (const Size size : {Size{1920, 1016}, Size{1280, 960}}) {
        SCOPED_TRACE(size.width);
        Resize_Client(main, size.width, size.height);
        Canvas* face = Get_Window_Canvas(main);
        face->Clear(Colour_White);
        Release_Window_Canvas(main);
        ss.type_display_grid = 1;
        ASSERT_NO_FATAL_FAILURE(Plot_Mesh("see Level 1.\npress Cancel\n"));
        Unload_Script();
        EXPECT_TRUE(transcript_has("[text] Level 1.  Rectangular elements"));
        EXPECT_TRUE(transcript_has("[text] Level 1.  Bottom mesh."));
        // The plot is all that the main window's face holds (the strip is a window of its own):
        // its lowest drawn row, the bottom of the lower caption, lies above the strip.
        face = Get_Window_Canvas(main);
        int32_t lowest = -1, lowest_black = -1;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; x += 2) {
                const Colour c = face->Get_Pixel(x, y);
                if (c != Colour_White) lowest = y;
                if (c == Colour_Black) lowest_black = y;
            }
        Release_Window_Canvas(main);
        EXPECT_GT(lowest, size.height / 2);
        EXPECT_GT(lowest_black, lowest - 20); // it is text
        EXPECT_LT(lowest, size.height - strip);
    }
    ss.type_display_grid = 0;
}

TEST_F(Model_Grid_Window_Test, GridLevelIsHeldToTheLevelsThereAre)
{
    Read_Data("grid_window.dat");
    const Model_Grid& g = ds().Model_grid;
    const int32_t levels = Model_Grid_Levels(g);
    ASSERT_GT(levels, 1);
    EXPECT_EQ(Clamped_Grid_Level(g, 500), levels);
    EXPECT_EQ(Clamped_Grid_Level(g, 0), 1);
    Window* grid = Open_Grid_Window();
    ASSERT_NE(grid, nullptr);
    Grid_Command(grid, IDM_GRID_LEVEL, "set 7172 500\npress OK\n");
    EXPECT_EQ(display().klevel, levels);
    Grid_Command(grid, IDM_GRID_LEVEL, "set 7172 0\npress OK\n");
    EXPECT_EQ(display().klevel, 1);
    // What is no number is refused and the level stays.
    Grid_Command(grid, IDM_GRID_LEVEL, "set 7172 none\npress OK\nbox Ok\n");
    EXPECT_EQ(display().klevel, 1);
    // A level kept from a survey with more levels is drawn as the last level there is.
    display().klevel = 500;
    ds().Semistructured.type_ss_mesh = 3;
    Grid_Command(grid, IDM_GRID_ELECTRODES_TOPOGRAPHY, "press OK\n");
    EXPECT_EQ(display().klevel, 500);
    // The deepest level has one node per cell side: an inner cell is filled grey.
    const int32_t x = (g.xgrid_pixel[1] + g.xgrid_pixel[2]) / 2, y = (g.ygrid_pixel[1] + g.ygrid_pixel[2]) / 2;
    EXPECT_EQ(Get_Window_Canvas(grid)->Get_Pixel(x, y), display().brush_grey.colour);
}

TEST_F(Model_Grid_Window_Test, FailedWorkArraysAreReportedAndNothingIsDrawn)
{
    Read_Inverse("grid_misfit.inv");
    ASSERT_EQ(ds().inv_file_read, 1);
    Clear_Message_Box_Transcript();
    // The grid-node elevations of the picture.
    Canvas* canvas = Create_Canvas(400, 300);
    ASSERT_NE(canvas, nullptr);
    Set_Page_Allocation_Countdown(1);
    ds().Call_DisplayPoint_Draw(display(), main, canvas);
    Set_Page_Allocation_Countdown(0);
    for (int y = 0; y < 300; y += 5)
        for (int x = 0; x < 400; x += 5) ASSERT_EQ(canvas->Get_Pixel(x, y), Colour_White);
    Destroy_Canvas(canvas);
    // The misfit copy of the ranking (after the four arrays of the electrode distances): the
    // misfit picture is not drawn.
    shell.grid_done = 0;
    ASSERT_EQ(Load_Script_Text("press OK\n", ""), 0);
    Set_Page_Allocation_Countdown(5);
    (void)Dispatch_Command(main, IDM_MODEL_GRID_ELECTRODES);
    Set_Page_Allocation_Countdown(0);
    Unload_Script();
    EXPECT_EQ(shell.grid_done, 0);
    const std::vector<Shown_Box> boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("grid node elevations"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("misfit copy of the electrodes"), std::string::npos) << boxes[1].text;
}
