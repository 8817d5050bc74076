// The model part and the summary's opening tables of an inverse-model file, walked as the
// reader of the program's earlier release walks them: its iteration loop and the strict list
// reading under it, kept here as they stood (trimmed of what they store and draw, of the block
// corners' geometry checks and of the IP range check), so that a test can show that a file the
// program writes now still reads there whole. That reader
// - reads the layer count and depths, "Coordinates of blocks" and every layer's blocks;
// - takes a line beginning "D" as the direction component's caption, then the starting
//   misfits, then the two lines of valid IP data points when a line begins "I";
// - reads iteration sections while the next line begins "MOD" (at most its limit, 25), each
//   caption with its number, every number a whole token;
// - refuses numbers or a section's caption after the last section it read;
// - reads the L-curve table's row of every iteration it read, then, where the last section
//   ended, the topography removal parameters and the sensitivity table: a table not standing
//   there is said to be damaged (a box) and the model is kept.
// Whatever is added to the file must stay out of those places.
#pragma once

#include "core/text_scanners.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// What that reader knew from the file's header before it came to the model part.
struct Older_Reader_Counts {
    int32_t mdata = 0;
    int32_t ntime = 1;
    int32_t typeip = 0;
    bool vector = false;                  // vector arrays: ratio lists after the calculated values
    std::vector<char> ip_valid;           // each point's IP taken as valid (empty: all are)
    bool some_value_not_positive = false; // a measured value of zero or below
    int32_t iteration_limit = 25;
};

struct Older_Reader_Walk {
    bool read = false;                        // the model was taken (its summary tables aside)
    std::string refused;                      // why it was not
    int32_t iterations = 0;                   // iteration sections read
    std::vector<double> misfits;              // the resistivity misfit of each section (of each series)
    std::string after_sections;               // the line where the last section ended
    bool summary = false;                     // a summary stands after the sections
    std::vector<std::string> damaged_tables;  // the tables said damaged, one box each
};

class Older_Reader_Walker {
public:
    Older_Reader_Walker(const std::string& text, const Older_Reader_Counts& counts)
        : buffer(text.c_str()), maxs(int64_t(text.size())), n(counts)
    {
        valid_flags = 0;
        for (int32_t i = 0; i < n.mdata; ++i) valid_flags += Valid(i);
        num_valid_ip = n.mdata;
    }

    Older_Reader_Walk Walk()
    {
        Older_Reader_Walk w;
        if (!Find_Layer_Count()) return Refuse(w, "no layer count before the block corners");
        if (!Layers_And_Blocks()) return Refuse(w, fault.what);
        const bool ip = n.typeip > 0;
        direction = Line_Is("D");
        if (direction && !Caption("Direction component used in vector array inversion")) return Refuse(w, fault.what);
        double v = 0;
        for (int k = 0; k < (direction ? 3 : 1) * (ip ? 2 : 1); ++k)
            if (!Number(v, "starting misfit")) return Refuse(w, fault.what);
        if (Line_Is("I") && (!Caption("Invalid IP data points present") || !Caption("Number of valid IP data points") ||
                             !Count(num_valid_ip, 0, n.mdata, "number of valid IP data points")))
            return Refuse(w, fault.what);

        bool all_read = true;
        while (Line_Is("MOD")) {
            if (w.iterations >= n.iteration_limit) {
                all_read = false;
                break;
            }
            if (!Caption("MODEL iteration", w.iterations + 1)) return Refuse(w, fault.what);
            ++w.iterations;
            if (!(n.ntime < 2 ? Single_Section(w) : Time_Section(w))) return Refuse(w, fault.what);
        }
        w.after_sections = Line_At(Next_Text(cpoint));
        if (all_read) {
            const int64_t next = Next_Text(cpoint);
            const char c = next < maxs ? buffer[next] : 'A';
            bool stray = !std::isalpha(static_cast<unsigned char>(c));
            for (const char* caption : {"LAYER", "IP MODEL", "CALCULATED", "MODEL", "TIME DATA SERIES"})
                stray = stray || Line_Is(caption);
            if (stray) return Refuse(w, "a section after the last iteration that belongs to no iteration");
        } else if (const char* summary = std::strstr(buffer + cpoint, "Topography removal parameters")) {
            cpoint = summary - buffer;
        }
        if (w.iterations == 0) return Refuse(w, "holds no iteration of an inverse model");

        // The closing summary: none after the last section, or one cut short in its L-curve table.
        const int64_t next = Next_Text(cpoint);
        if (next >= maxs) {
            w.read = true;
            return w;
        }
        Reset();
        if (const char* found = std::strstr(buffer + next, Lcurve_Caption)) Lcurve_Rows(found - buffer, w.iterations);
        else Fault(maxs, "the file ends before the L-curve table of its summary");
        if (fault.found && Next_Text(fault.position) >= maxs) return Refuse(w, "cut short in its summary");
        w.read = w.summary = true;
        Topography(w);
        Sensitivities(w);
        Reset();
        if (const char* found = std::strstr(buffer, Lcurve_Caption)) {
            Lcurve_Rows(found - buffer, w.iterations);
            if (fault.found) Damaged(w, "L-curve table");
        }
        return w;
    }

private:
    static constexpr const char* Lcurve_Caption = "Iter  App Res misfit   Model Res rough  Damping factor  Objective func";
    static constexpr double Largest_Value = 1e10;

    const char* buffer;
    int64_t maxs;
    Older_Reader_Counts n;
    int64_t cpoint = 0;
    struct {
        bool found = false;
        int64_t position = 0;
        std::string what;
    } fault;
    std::vector<int64_t> layer_blocks;
    int64_t nmodel_blocks = 0;
    bool direction = false;
    int32_t num_valid_ip = 0, valid_flags = 0;

    bool Valid(int32_t i) const { return n.ip_valid.empty() || n.ip_valid[size_t(i)]; }
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    Older_Reader_Walk& Refuse(Older_Reader_Walk& w, const std::string& why)
    {
        w.refused = why + " (at \"" + Line_At(fault.found ? fault.position : Next_Text(cpoint)) + "\")";
        w.read = false;
        return w;
    }
    void Damaged(Older_Reader_Walk& w, const char* table)
    {
        w.damaged_tables.push_back(std::string(table) + ": " + fault.what);
        Reset();
    }
    void Reset() { fault = {}; }
    bool Fault(int64_t position, const std::string& what)
    {
        if (!fault.found) fault = {true, position, what};
        return false;
    }
    std::string Line_At(int64_t p) const
    {
        int64_t end = p;
        while (end < maxs && buffer[end] != '\n' && buffer[end] != '\r') ++end;
        return std::string(buffer + std::min(p, maxs), size_t(std::max<int64_t>(end - p, 0)));
    }
    int64_t Next_Text(int64_t p) const
    {
        while (p < maxs && Blank(buffer[p])) ++p;
        return p;
    }
    bool Number(double& value, const char* what)
    {
        if (fault.found) return false;
        int64_t p = cpoint;
        while (p < maxs && (Blank(buffer[p]) || buffer[p] == ',')) ++p;
        if (p >= maxs) return Fault(p, std::string("the file ends before the ") + what);
        const char first = buffer[p];
        const bool starts = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
        int64_t end = p;
        value = starts ? read_next_float(buffer, end, maxs) : 0.0;
        if (!starts || !number_token_whole(buffer, maxs, end)) return Fault(p, std::string("no number where the ") + what + " should be");
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return Fault(p, std::string("a number not finite in the ") + what);
        cpoint = end;
        return true;
    }
    bool Count(int32_t& value, int32_t low, int32_t high, const char* what)
    {
        const int64_t at = Next_Text(cpoint);
        double v = 0;
        if (!Number(v, what)) return false;
        if (v != std::floor(v) || v < low || v > high) return Fault(at, std::string("the ") + what + " is out of range");
        value = int32_t(v);
        return true;
    }
    // The next non-empty line: it begins with `caption` and, for a `number` not below zero,
    // carries that number after it.
    bool Caption(const char* caption, int64_t number = -1)
    {
        if (fault.found) return false;
        const int64_t start = Next_Text(cpoint);
        if (start >= maxs) return Fault(start, std::string("the file ends before \"") + caption + "\"");
        int64_t end = start;
        while (end < maxs && buffer[end] != '\n' && buffer[end] != '\r') ++end;
        const size_t length = std::strlen(caption);
        bool good = size_t(end - start) >= length && std::strncmp(buffer + start, caption, length) == 0;
        if (good && number >= 0) {
            int64_t at = start + int64_t(length);
            while (at < end && buffer[at] == ' ') ++at;
            long long k = 0;
            int64_t after = at;
            while (after < end && after - at < 18 && buffer[after] >= '0' && buffer[after] <= '9')
                k = k * 10 + (buffer[after++] - '0');
            good = after > at && k == number;
        }
        if (!good)
            return Fault(start, "\"" + Line_At(start) + "\" where \"" + caption +
                                    (number >= 0 ? " " + std::to_string(number) : std::string()) + "\" should be");
        cpoint = end;
        return true;
    }
    bool Line_Is(const char* text) const
    {
        const int64_t start = Next_Text(cpoint);
        const size_t length = std::strlen(text);
        return start + int64_t(length) <= maxs && std::strncmp(buffer + start, text, length) == 0;
    }
    std::string Read_Line(int64_t& cursor) const
    {
        char line[1024];
        read_next_line(buffer, line, cursor, maxs, int(sizeof line));
        return line;
    }

    // The cursor stood on the layer count when that reader came to the model part: the line
    // of one whole number N followed by the N + 1 depths before "Coordinates of blocks".
    bool Find_Layer_Count()
    {
        const char* found = std::strstr(buffer, "\nCoordinates of blocks");
        if (!found) return false;
        const int64_t caption = found - buffer;
        int64_t line = caption;
        for (int back = 0; back < 200 && line > 0; ++back) {
            line = line - 1;
            while (line > 0 && buffer[line - 1] != '\n') --line;
            cpoint = line;
            double count = 0, depth = 0;
            long depths = 0;
            const bool alone = Line_At(line).find_first_not_of("0123456789 \t") == std::string::npos;
            if (alone && Number(count, "number of layers"))
                while (Next_Text(cpoint) < caption && Number(depth, "layer depths")) ++depths;
            Reset();
            if (alone && count >= 1 && depths == long(count) + 1) {
                cpoint = line;
                return true;
            }
        }
        return false;
    }

    bool Layers_And_Blocks()
    {
        double layers = 0;
        if (!Number(layers, "number of layers")) return false;
        if (layers != std::floor(layers) || layers < 1) return Fault(cpoint, "a layer count no model has");
        double previous = 0;
        for (int k = 0; k <= int(layers); ++k) {
            const int64_t at = Next_Text(cpoint);
            double depth = 0;
            if (!Number(depth, "layer depths")) return false;
            if (k == 0 ? !(depth >= 0) : !(depth > previous)) return Fault(at, "a layer depth where the layers go down");
            previous = depth;
        }
        if (!Caption("Coordinates of blocks")) return false;
        for (int layer = 1; layer <= int(layers); ++layer) {
            if (!Caption("Layer", layer)) return false;
            double nx = 0, ny = 0;
            if (!Number(nx, "block counts") || !Number(ny, "block counts")) return false;
            if (nx != std::floor(nx) || ny != std::floor(ny) || nx < 1 || ny < 1)
                return Fault(cpoint, "block counts no layer has");
            layer_blocks.push_back(int64_t(nx) * int64_t(ny));
            nmodel_blocks += layer_blocks.back();
            for (int64_t b = 0; b < layer_blocks.back(); ++b) {
                if (!Caption("Block")) return false;
                double v = 0;
                for (int c = 0; c < 24; ++c)
                    if (!Number(v, "block corners")) return false;
            }
        }
        return true;
    }

    bool Model(bool ip)
    {
        for (size_t layer = 0; layer < layer_blocks.size(); ++layer) {
            if (!Caption("LAYER", int64_t(layer) + 1)) return false;
            for (int64_t k = 0; k < layer_blocks[layer]; ++k) {
                const int64_t at = Next_Text(cpoint);
                double v = 0;
                if (!Number(v, ip ? "IP model values" : "model values")) return false;
                if (!ip && (v <= 0 || v > Largest_Value)) return Fault(at, "a resistivity no run writes");
                if (ip && v < 0) return Fault(at, "an IP value no run writes");
            }
        }
        return true;
    }
    bool Negative_Allowed() const
    {
        if (Line_Is("CALCULATED RESISTANCE") || n.some_value_not_positive) return true;
        const char* key = std::strstr(buffer, "Automatically remove negative calculated apparent resistivity");
        const char* value = key ? std::strchr(key, '\n') : nullptr;
        if (!value) return false;
        while (*value == '\n' || *value == '\r' || *value == ' ' || *value == '\t') ++value;
        return *value == '0';
    }
    // The calculated values of a section, of a time series' block when `series` is given.
    bool Calculated_Values(int32_t series = 0)
    {
        const bool negative = Negative_Allowed();
        if (!Caption(Line_Is("CALCULATED RESISTANCE") ? "CALCULATED RESISTANCE" : "CALCULATED APPARENT RESISTIVITY") ||
            (series > 0 && !Caption("TIME DATA SERIES", series)))
            return false;
        for (int32_t j = 0; j < n.mdata; ++j) {
            const int64_t at = Next_Text(cpoint);
            double v = 0;
            if (!Number(v, "calculated values")) return false;
            if (std::fabs(v) > Largest_Value || (!negative && v <= 0)) return Fault(at, "a calculated value no run writes");
        }
        return true;
    }
    bool Calculated_IP()
    {
        const bool valid_only = num_valid_ip == valid_flags && num_valid_ip < n.mdata;
        const int32_t count = valid_only ? n.mdata : std::min(num_valid_ip, n.mdata);
        double v = 0;
        for (int32_t i = 0; i < count; ++i)
            if ((!valid_only || Valid(i)) && !Number(v, "calculated IP values")) return false;
        return true;
    }
    bool Skip_Values(const char* caption, int64_t count)
    {
        if (!Caption(caption)) return false;
        double v = 0;
        for (int64_t j = 0; j < count; ++j)
            if (!Number(v, caption)) return false;
        return true;
    }
    // The misfit line: with the direction component three numbers, the second the kept
    // amplitude misfit (a fraction).
    bool Misfit(double& kept)
    {
        if (!direction) return Number(kept, "misfit line");
        double total = 0, direc = 0;
        if (!Number(total, "misfit line") || !Number(kept, "misfit line") || !Number(direc, "misfit line")) return false;
        kept *= 100;
        return true;
    }
    bool Single_Section(Older_Reader_Walk& w)
    {
        const bool ip = n.typeip > 0;
        if (!Model(false) || (ip && (!Caption("IP MODEL") || !Model(true)))) return false;
        if (!Calculated_Values()) return false;
        if (n.vector && !Skip_Values("CALCULATED APPARENT RESISTIVITY RATIO", n.mdata)) return false;
        double misfit = 0;
        if (!Misfit(misfit)) return false;
        w.misfits.push_back(misfit);
        if (ip) {
            if (!Caption("CALCULATED APPARENT IP") || !Calculated_IP()) return false;
            if (n.vector && !Skip_Values("CALCULATED APPARENT IP RATIO", std::clamp(num_valid_ip, 0, n.mdata)))
                return false;
            if (!Misfit(misfit)) return false;
        }
        return true;
    }
    bool Time_Section(Older_Reader_Walk& w)
    {
        const bool ip = n.typeip > 0;
        for (int32_t t = 0; t < n.ntime; ++t)
            if (!Caption("MODEL TIME", t + 1) || !Model(false) || (ip && (!Caption("IP MODEL") || !Model(true))))
                return false;
        for (int32_t t = 0; t < n.ntime; ++t) {
            if (!Calculated_Values(t + 1)) return false;
            double misfit = 0;
            if (!Number(misfit, "misfit line")) return false;
            w.misfits.push_back(misfit);
            if (ip && (!Caption("CALCULATED APPARENT IP") || !Calculated_IP() || !Number(misfit, "IP misfit line")))
                return false;
        }
        return true;
    }

    void Lcurve_Rows(int64_t caption, int32_t iterations)
    {
        int64_t cursor = caption;
        Read_Line(cursor);
        const int64_t kept = cpoint;
        cpoint = cursor;
        const int values = n.typeip > 0 ? 12 : 6;
        for (int32_t i = 1; i <= std::min(iterations, 50) && !fault.found; ++i) {
            Row_Number(i, "L-curve table row");
            double v = 0;
            for (int k = 0; k < values; ++k) Number(v, "L-curve values");
        }
        cpoint = kept;
    }
    bool Row_Number(int64_t row, const char* what)
    {
        const int64_t at = Next_Text(cpoint);
        double v = 0;
        if (!Number(v, what)) return false;
        return v == double(row) || Fault(at, std::string(what) + " " + std::to_string(v) + " where " + std::to_string(row) + " should be");
    }

    void Topography(Older_Reader_Walk& w)
    {
        Reset();
        double v = 0;
        if (Caption("Topography removal parameters"))
            for (int k = 0; k < 5; ++k) Number(v, "topography removal parameters");
        if (fault.found) {
            Damaged(w, "table of topography removal parameters");
            Read_Line(cpoint);
            return;
        }
        int64_t peek = cpoint;
        std::string line = Read_Line(peek);
        auto near = [](const std::string& l, char letter) {
            auto up = [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); };
            return (!l.empty() && up(l[0]) == letter) || (l.size() > 1 && up(l[1]) == letter);
        };
        if (near(line, 'D')) {
            Read_Line(cpoint);
            Read_Line(cpoint);
            read_next_float(buffer, cpoint, maxs);
            Read_Line(cpoint);
            for (int64_t k = 0; k < nmodel_blocks * 24; ++k) read_next_float(buffer, cpoint, maxs);
            peek = cpoint;
            line = Read_Line(peek);
        }
        // A finer topography grid is sized by the grid lines, which this walk does not take:
        // what follows it is not walked.
        if (near(line, 'F')) cpoint = maxs;
    }
    void Sensitivities(Older_Reader_Walk& w)
    {
        if (cpoint >= maxs) return;
        Reset();
        int64_t start = cpoint;
        std::string line = Read_Line(cpoint);
        if (!line.empty() && line[0] == '0') {
            start = cpoint;
            line = Read_Line(cpoint);
        }
        cpoint = start;
        if (!(line.size() > 0 && (line[0] == 'B' || (line.size() > 1 && line[1] == 'B')))) {
            if (std::strstr(buffer + cpoint, "Blocks sensitivity values")) {
                Fault(Next_Text(cpoint), "\"" + line.substr(0, 30) + "\" where \"Blocks sensitivity values\" should be");
                Damaged(w, "sensitivity table");
            }
            return;
        }
        for (int k = 0; k < 3; ++k) line = Read_Line(cpoint);
        const bool volumes = line.find("Vol") != std::string::npos || line.find("vol") != std::string::npos;
        auto sensitivity = [&](double& v) {
            const int64_t at = Next_Text(cpoint);
            return Number(v, "sensitivity values") && (v >= 0 || Fault(at, "a sensitivity below zero"));
        };
        double first = 0, v = 0;
        for (int64_t j = 0; j < nmodel_blocks; ++j) {
            Row_Number(j + 1, "sensitivity table row");
            sensitivity(j == 0 ? first : v);
            if (volumes) sensitivity(v);
        }
        if (fault.found || !Line_Is("Average Sensitivity")) {
            Fault(Next_Text(cpoint), "no \"Average Sensitivity\" after the table");
            return Damaged(w, "sensitivity table");
        }
        if (nmodel_blocks < 1 || first == 0) return;
        Read_Line(cpoint);
        if (volumes) {
            auto volume = [&](const char* caption) {
                if (!Caption(caption)) return false;
                const int64_t at = Next_Text(cpoint);
                double c = 0;
                return Number(c, "cell volumes") && (c >= 0 || Fault(at, "a cell volume below zero"));
            };
            if (!volume("Minimum cell volume") || !volume("Maximum cell volume")) return Damaged(w, "sensitivity table");
        }
    }
};

inline Older_Reader_Walk Walk_As_Older_Reader(const std::string& text, const Older_Reader_Counts& counts)
{
    return Older_Reader_Walker(text, counts).Walk();
}

#include "core/data_set.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// The counts that reader took from the header of a file the run in `ds` wrote.
inline Older_Reader_Counts Older_Reader_Counts_Of(const Data_Set& ds)
{
    Older_Reader_Counts c;
    c.mdata = ds.mdata;
    c.ntime = std::max(ds.ntime, 1);
    c.typeip = ds.Data_ip.typeip;
    c.vector = ds.array2 == 16;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const float a = std::fabs(ds.data_point[i].ip);
        c.ip_valid.push_back(!(double(a) > 0.8 || a > ds.Data_ip.ip_valid_limit));
    }
    for (int64_t j = 0; j < int64_t(ds.mdata) * c.ntime; ++j)
        c.some_value_not_positive = c.some_value_not_positive || !(ds.data_point[j].value > 0);
    return c;
}

// The .inv at `path`, written by the run in `ds`, read there whole: every iteration section
// with its misfits (one per series), its summary, and no table said to be damaged.
inline void Expect_Older_Reader_Reads(const std::string& path, const Data_Set& ds)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    int sections = 0;
    for (size_t at = s.find("\nMODEL iteration "); at != std::string::npos; at = s.find("\nMODEL iteration ", at + 1))
        ++sections;
    const Older_Reader_Counts c = Older_Reader_Counts_Of(ds);
    const Older_Reader_Walk w = Walk_As_Older_Reader(s, c);
    EXPECT_TRUE(w.read) << path << ": refused, " << w.refused;
    EXPECT_GT(sections, 0) << path;
    EXPECT_EQ(w.iterations, sections) << path << ": the sections ended before \"" << w.after_sections << "\"";
    EXPECT_EQ(w.misfits.size(), size_t(w.iterations) * size_t(c.ntime)) << path;
    EXPECT_TRUE(w.summary) << path;
    for (const std::string& t : w.damaged_tables) ADD_FAILURE() << path << ": the " << t;
}
