// A reader of the inverse-model file's first layout, kept to check that every file the
// program writes still reads there whole: it walks the model-grid part after the block
// corners' caption and the iteration sections as that reader does. A caption line is
// passed over whole, whatever follows the caption on it; numbers are taken one after the
// other across lines; the sections end at the first line that does not begin with "MOD".
// Anything else a section holds (a line of its own where a number is due, numbers where a
// caption is due) stops the walk there, as it stopped that reader.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

struct First_Layout_Counts {
    int mdata = 0, ntime = 1, typeip = 0, nlayers = 0;
    bool vector = false; // vector arrays (ratio lists after the calculated values)
};

struct First_Layout_Walk {
    bool whole = false;        // every section walked as the layout has it
    int iterations = 0;        // iteration sections read
    std::vector<double> misfits; // resistivity misfit of each section (each series' with time series)
    std::string next_line;     // the line after the last section, where the summary begins
    std::string stopped_at;    // what stopped the walk
};

class First_Layout_Walker {
public:
    First_Layout_Walker(const std::string& text, const First_Layout_Counts& c) : s(text), n(c) {}

    First_Layout_Walk Walk()
    {
        First_Layout_Walk w;
        const size_t blocks = s.find("\nCoordinates of blocks");
        if (blocks == std::string::npos) return Stop(w, "no block corners");
        at = blocks + 1;
        Line();
        for (int layer = 0; layer < n.nlayers; ++layer) {
            if (!Caption("Layer")) return Stop(w, "layer of corners");
            long nx = 0, ny = 0;
            if (!Integer(nx) || !Integer(ny)) return Stop(w, "corner counts");
            counts.push_back(nx * ny);
            for (long b = 0; b < nx * ny; ++b) {
                if (!Caption("Block") || !Numbers(24)) return Stop(w, "block corners");
            }
        }
        const bool direction = Peek().rfind("D", 0) == 0;
        if (direction) Line();
        if (!Numbers((direction ? 3 : 1) * (n.typeip > 0 ? 2 : 1))) return Stop(w, "starting misfit");
        long valid_ip = n.mdata;
        if (Peek().rfind("I", 0) == 0) {
            Line();
            Line();
            if (!Integer(valid_ip)) return Stop(w, "number of valid IP values");
        }
        while (Peek().rfind("MOD", 0) == 0) {
            Line();
            if (n.ntime < 2) {
                if (!Model() || (n.typeip > 0 && (!Caption("IP MODEL") || !Model()))) return Stop(w, "model");
                if (!Caption("CALCULATED") || !Numbers(n.mdata)) return Stop(w, "calculated values");
                if (n.vector && (!Caption("CALCULATED") || !Numbers(n.mdata))) return Stop(w, "ratios");
                double misfit = 0;
                if (!Misfit(direction, misfit)) return Stop(w, "misfit");
                w.misfits.push_back(misfit);
                if (n.typeip > 0) {
                    if (!Caption("CALCULATED APPARENT IP") || !Numbers(valid_ip)) return Stop(w, "calculated IP");
                    if (n.vector && (!Caption("CALCULATED") || !Numbers(n.mdata))) return Stop(w, "IP ratios");
                    if (!Misfit(direction, misfit)) return Stop(w, "IP misfit");
                }
            } else {
                for (int t = 0; t < n.ntime; ++t)
                    if (!Caption("MODEL TIME") || !Model() || (n.typeip > 0 && (!Caption("IP MODEL") || !Model())))
                        return Stop(w, "series model");
                for (int t = 0; t < n.ntime; ++t) {
                    double misfit = 0;
                    if (!Caption("CALCULATED") || !Caption("TIME DATA SERIES") || !Numbers(n.mdata) || !Number(misfit))
                        return Stop(w, "series values");
                    w.misfits.push_back(misfit);
                    if (n.typeip > 0 && (!Caption("CALCULATED APPARENT IP") || !Numbers(valid_ip) || !Number(misfit)))
                        return Stop(w, "series IP values");
                }
            }
            ++w.iterations;
        }
        w.next_line = Peek();
        w.whole = true;
        return w;
    }

private:
    const std::string& s;
    First_Layout_Counts n;
    size_t at = 0;
    std::vector<long> counts; // cells of each layer

    static First_Layout_Walk& Stop(First_Layout_Walk& w, const char* what)
    {
        w.stopped_at = what;
        return w;
    }
    void Blanks()
    {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    std::string Peek()
    {
        Blanks();
        const size_t end = s.find('\n', at);
        return s.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    std::string Line()
    {
        std::string line = Peek();
        at += line.size();
        return line;
    }
    // A caption line: it begins with the caption and holds no number where a caption is due.
    bool Caption(const char* caption)
    {
        const std::string line = Peek();
        if (line.rfind(caption, 0) != 0) return false;
        Line();
        return true;
    }
    bool Number(double& v)
    {
        Blanks();
        while (at < s.size() && s[at] == ',') {
            ++at;
            Blanks();
        }
        const char* begin = s.c_str() + at;
        char* end = nullptr;
        v = std::strtod(begin, &end);
        if (end == begin) return false;
        at += size_t(end - begin);
        return true;
    }
    bool Integer(long& v)
    {
        double d = 0;
        if (!Number(d)) return false;
        v = long(d);
        return true;
    }
    bool Numbers(long count)
    {
        double v = 0;
        for (long k = 0; k < count; ++k)
            if (!Number(v)) return false;
        return true;
    }
    bool Model()
    {
        for (long cells : counts)
            if (!Caption("LAYER") || !Numbers(cells)) return false;
        return true;
    }
    // The misfit line: three numbers with the direction component (the second the amplitude
    // misfit, a fraction), else one in percent.
    bool Misfit(bool direction, double& misfit)
    {
        if (!direction) return Number(misfit);
        double total = 0, direc = 0;
        if (!Number(total) || !Number(misfit) || !Number(direc)) return false;
        misfit *= 100;
        return true;
    }
};

inline First_Layout_Walk Walk_First_Layout(const std::string& text, const First_Layout_Counts& counts)
{
    return First_Layout_Walker(text, counts).Walk();
}

#include "core/data_set.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// The run's .inv at `path` walked in the first layout with the counts of the run `ds` made
// it from: every iteration section is read, each with its misfit (one per series), and the
// walk ends on the summary's first caption, where that reader reads the summary.
inline void Expect_First_Layout_Reads(const std::string& path, const Data_Set& ds)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    int sections = 0;
    for (size_t at = s.find("\nMODEL iteration "); at != std::string::npos; at = s.find("\nMODEL iteration ", at + 1))
        ++sections;
    First_Layout_Counts c;
    c.mdata = ds.mdata;
    c.ntime = std::max(ds.ntime, 1);
    c.typeip = ds.Data_ip.typeip;
    c.nlayers = ds.Model_grid.nlayers;
    c.vector = ds.array2 == 16;
    const First_Layout_Walk w = Walk_First_Layout(s, c);
    EXPECT_TRUE(w.whole) << path << ": the walk stopped at the " << w.stopped_at << " of section " << w.iterations + 1;
    EXPECT_GT(sections, 0) << path;
    EXPECT_EQ(w.iterations, sections) << path << ": the walk ended before \"" << w.next_line << "\"";
    EXPECT_EQ(w.misfits.size(), size_t(w.iterations) * size_t(c.ntime)) << path;
    EXPECT_EQ(w.next_line.rfind("Topography removal parameters", 0), 0u) << path << ": \"" << w.next_line << "\"";
}
