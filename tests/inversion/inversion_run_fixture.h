// Whole inversions through the "&Data set inversion" command on the headless desktop: a
// synthetic survey made with the program's own forward model and written with the data-file
// writer, then read and inverted by a script as a person would.
#pragma once
#include "../forward/earth_models.h"
#include "../ui/shell_fixture.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"
#include "forward/forward_model.h"

#include "platform/desktop_state.h"
#include "platform/message_box.h"
#include "platform/script.h"
#include "platform/transcript.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Runs `action` when the progress strip shows `text` for the `count`-th time during a run: the
// strip's paint procedure is wrapped, so a test can make a step of the run fail at a chosen
// moment the way the machine would (no memory, no room for the mesh, no file).
struct Progress_Watch {
    std::string text;
    int count = 1;
    std::function<void()> action;
    int seen = 0;
};
inline Progress_Watch* progress_watch = nullptr;
inline Window_Procedure strip_procedure = nullptr;

inline int Watching_Strip_Procedure(Window* window, const Window_Event& event)
{
    if (event.kind == Event_Paint && progress_watch && Data_set &&
        progress_watch->text == Data_set->System_config.status_text && ++progress_watch->seen == progress_watch->count)
        progress_watch->action();
    return strip_procedure(window, event);
}

// What an inverse-model file holds: the iteration numbers of its sections in order, the
// block values and the misfit (percent) of the last section, and its last line.
struct Inverse_File {
    std::vector<int> iterations;
    std::vector<float> last_blocks;
    float last_misfit = -1;
    std::vector<float> misfits; // percent, of every section in order
    std::string last_line;
    bool header = false;
};

inline Inverse_File Read_Inverse_File(const std::string& path)
{
    Inverse_File out;
    std::ifstream in(path);
    std::string line;
    enum { Header, Blocks, Calculated } part = Header;
    while (std::getline(in, line)) {
        if (!line.empty()) out.last_line = line;
        if (line.rfind("MODEL iteration ", 0) == 0) {
            out.iterations.push_back(std::stoi(line.substr(16)));
            out.last_blocks.clear();
            part = Blocks;
            continue;
        }
        if (part == Header) {
            if (out.iterations.empty() && !line.empty()) out.header = true;
            continue;
        }
        if (line.rfind("CALCULATED", 0) == 0) {
            part = Calculated;
            continue;
        }
        std::istringstream words(line);
        std::vector<float> values;
        for (float v; words >> v;) values.push_back(v);
        if (part == Blocks && line.rfind("LAYER", 0) != 0) out.last_blocks.insert(out.last_blocks.end(), values.begin(), values.end());
        // The misfit closes the section on a line of its own, after the rows of ten values.
        if (part == Calculated && values.size() == 1 && line.find_first_not_of(" 0123456789.") == std::string::npos &&
            line.size() <= 8) {
            out.last_misfit = values[0];
            out.misfits.push_back(values[0]);
        }
        if (part == Calculated && !line.empty() && (line[0] < '0' || line[0] > '9') && line[0] != ' ') part = Header;
    }
    return out;
}

// Centre of a model block in file units along `axis` (0 x, 1 y, 2 z).
inline float Centre(const Model_Block& b, int axis)
{
    const float* v = axis == 0 ? b.x : axis == 1 ? b.y : b.z;
    float s = 0;
    for (int c = 0; c < 8; ++c) s += v[c];
    return s / 8;
}

// Largest and root-mean-square difference of ln rho between two models of one grid.
struct Model_Difference {
    double largest = 0, rms = 0;
};

inline Model_Difference Log_Difference(const std::vector<float>& a, const std::vector<float>& b)
{
    Model_Difference d;
    for (size_t k = 0; k < a.size(); ++k) {
        const double e = std::fabs(std::log(double(a[k])) - std::log(double(b[k])));
        d.largest = std::max(d.largest, e);
        d.rms += e * e;
    }
    d.rms = std::sqrt(d.rms / double(std::max<size_t>(a.size(), 1)));
    return d;
}

inline int Count_Lines_Containing(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

// Files left in a run's buffer folder besides the kept Jacobian, the settings and the logs.
inline std::vector<std::string> Work_Files_Left(const std::filesystem::path& folder)
{
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == "grrowt_res" || name == "kelvora.lock" || name == "tellumap.ini" ||
            name.find(".txt") != std::string::npos)
            continue;
        left.push_back(name);
    }
    return left;
}

class Inversion_Run_Test : public Shell_Test {
protected:
    void Watch_Progress(Progress_Watch& watch)
    {
        Window* strip = Data_set->System_config.status_hwnd;
        ASSERT_NE(strip, nullptr);
        if (strip->window_class.procedure != Watching_Strip_Procedure) {
            strip_procedure = strip->window_class.procedure;
            strip->window_class.procedure = Watching_Strip_Procedure;
        }
        progress_watch = &watch;
    }

    void TearDown() override
    {
        progress_watch = nullptr;
        Set_Page_Allocation_Countdown(0);
        Shell_Test::TearDown();
    }

    // nx x ny surface electrodes one unit apart; pole-pole, Wenner and dipole-dipole data
    // along the lines in x and in y.
    static std::vector<Grid_Datum> Cross_Data(int n)
    {
        std::vector<Grid_Datum> data = Grid_Data(n, n, 1.0, 3);
        const size_t along_x = data.size();
        auto swap = [](Surface_Point p) { return Surface_Point{p.y, p.x}; };
        for (size_t i = 0; i < along_x; ++i) {
            Grid_Datum d = data[i];
            d.c1 = swap(d.c1), d.c2 = swap(d.c2), d.p1 = swap(d.p1), d.p2 = swap(d.p2);
            data.push_back(d);
        }
        return data;
    }

    // Reads the survey file at `path` by the menu command; true when it was read.
    bool Read_Survey(const std::string& path)
    {
        EXPECT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
        (void)Dispatch_Command(main, IDM_READ_DATA_FILE);
        Unload_Script();
        return Data_set->data_file_read == 1;
    }

    // Reads the survey text (written to `name`) and lays out its grid and mesh for a forward
    // model of the synthetic data; false when it was not read.
    bool Read_Template(const std::string& text, const std::string& name)
    {
        const std::string template_path = (root / name).string();
        std::ofstream(template_path) << text;
        if (!Read_Survey(template_path)) {
            ADD_FAILURE() << "template survey not read";
            return false;
        }
        Data_Set& ds = *Data_set;
        ds.Model_grid.ixfirst_normal = ds.Model_grid.jyfirst_normal = 6;
        ds.Model_grid.nbot_buf_base = 6;
        // Side blocks enter the Jacobian whole: on a grid this small their outer elements
        // carry much of the data's sensitivity.
        ds.LS_method.reduceside = 0;
        ds.LS_method.nit = 3;
        EXPECT_EQ(ds.Set_Inversion_Model_Settings(main), 0);
        EXPECT_EQ(ds.Call_Start_SemiStructured(), 0);
        ds.Find_Max_Elements();
        Set_Initial_Settings_Data(ds);
        return true;
    }

    // Makes the survey "synthetic.dat" of an n x n electrode grid whose values are the
    // program's forward model of the model rho(block) (block centres in file units), and
    // returns its path.
    std::string Make_Survey(int n, const std::function<float(const Model_Block&)>& rho)
    {
        return Make_Survey(n, n, Cross_Data(n), rho);
    }

    // The same of an nx x ny electrode grid with the data `data`.
    std::string Make_Survey(int nx, int ny, const std::vector<Grid_Datum>& data,
                            const std::function<float(const Model_Block&)>& rho)
    {
        if (!Read_Template(Grid_Survey_Text(nx, ny, 1.0, data, 100.0, 1), "template.dat")) return "";
        Data_Set& ds = *Data_set;
        ds.LS_method.jacob = 0;
        const Model_Grid& g = ds.Model_grid;
        std::vector<float> rt(size_t(g.nmodel_blocks) + 1), rm(size_t(2 * ds.mdata) + 1), ydiff(rm.size());
        for (int32_t k = 0; k < g.nmodel_blocks; ++k) rt[size_t(k)] = rho(g.blocks[k]);
        float misfit = 0;
        EXPECT_EQ(Forward_Model_Real(ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), main), 0);
        for (int32_t i = 0; i < ds.mdata; ++i) ds.data_point[i].value = rm[size_t(i)];
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (root / "synthetic.dat").c_str());
        EXPECT_EQ(ds.File_Save(path, main), 0);
        ds.LS_method.jacob = 1;
        Clear_Message_Box_Transcript();
        return path;
    }

    // Settings of the run, made after the survey is read.
    std::function<void(Data_Set&)> before_run;

    // Reads the survey and runs the inversion command with `answers` as the script (the
    // output chooser's answer first); the command's result.
    int Invert(const std::string& survey, const std::string& answers)
    {
        if (!Read_Survey(survey)) return -100;
        if (before_run) before_run(*Data_set);
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Load_Script_Text(answers.c_str(), ""), 0);
        const int result = Dispatch_Command(main, IDM_DATA_SET_INVERSION);
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
        return shell.command_ierr != 0 ? shell.command_ierr : result;
    }

    static bool Has_Box(const std::string& caption, const std::string& text_start)
    {
        for (const Shown_Box& b : Message_Box_Transcript())
            if (b.caption == caption && b.text.rfind(text_start, 0) == 0) return true;
        return false;
    }

    std::vector<std::string> Work_Files_Left() const { return ::Work_Files_Left(Data_set->System_config.buffer_folder); }
};
