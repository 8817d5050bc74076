// The topography reference surveys (data/topography/, README.md there): one 10 x 10 survey of
// dipole-dipole and pole-dipole data with electrodes out to the outer grid lines, under a flat
// surface, a valley and a slope, with an independent code's ratios of the transfer resistances
// under each surface to those over flat ground. Data are known by their electrode positions,
// as the reader may order them differently from the file.
#pragma once
#include "earth_models.h"

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline const std::string reference_folder = std::string(KELVORA_SOURCE_DIR) + "/tests/forward/data/topography/";

inline std::string File_Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The electrode count and the electrode positions of a datum in millimetres: C1, C2, P1, P2
// (absent ones zero).
using Datum_Key = std::array<long, 9>;

inline Datum_Key Key_Of(int count, const Surface_Point& c1, const Surface_Point& c2, const Surface_Point& p1,
                        const Surface_Point& p2)
{
    auto mm = [](double v) { return std::lround(v * 1000); };
    return {count, mm(c1.x), mm(c1.y), mm(c2.x), mm(c2.y), mm(p1.x), mm(p1.y), mm(p2.x), mm(p2.y)};
}

// The key of a data point as the reader holds it (positions in units of the survey's unit
// spacing `spxx`); a pole-dipole datum's far current electrode is placed by the reader, not
// the file.
template <class Record> Datum_Key Key_Of(const Record& p, double spxx = 1.0)
{
    const Grid_Datum d = Datum_Of(p, spxx);
    return Key_Of(d.count, d.c1, d.count == 4 ? d.c2 : Surface_Point{}, d.p1, d.p2);
}

// The data line of a survey file ("3 C1 P1 P2 value" or "4 C1 C2 P1 P2 value", x and y of
// each electrode): true with its key when `line` is one.
inline bool Data_Line_Key(const std::string& line, Datum_Key& key)
{
    std::istringstream f(line);
    int count = 0;
    std::vector<double> v;
    double x;
    if (!(f >> count) || (count != 3 && count != 4)) return false;
    while (f >> x) v.push_back(x);
    if (v.size() != size_t(2 * count + 1)) return false;
    const Surface_Point c1{v[0], v[1]};
    key = count == 3 ? Key_Of(3, c1, {}, {v[2], v[3]}, {v[4], v[5]}) : Key_Of(4, c1, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]});
    return true;
}

// The keys of the data lines of a survey file in file order.
inline std::vector<Datum_Key> File_Data_Keys(const std::string& text)
{
    std::vector<Datum_Key> keys;
    std::istringstream in(text);
    Datum_Key key;
    for (std::string line; std::getline(in, line);)
        if (Data_Line_Key(line, key)) keys.push_back(key);
    return keys;
}

// The reference ratios of a *_ratio.txt file ("index ratio" lines after a comment line).
inline std::vector<double> Reference_Ratios(const std::string& path)
{
    std::vector<double> r;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        int index = 0;
        double ratio = 0;
        if (f >> index >> ratio) r.push_back(ratio);
    }
    return r;
}

// `text` without its lines from the first that starts with `first` up to, not including, the
// first after it that starts with `next`; an empty `next` removes `count` lines.
inline std::string Without_Lines(const std::string& text, const std::string& first, const std::string& next,
                                 int count = 0)
{
    const size_t a = text.find("\n" + first);
    if (a == std::string::npos) return text;
    size_t b = a + 1;
    if (!next.empty()) {
        b = text.find("\n" + next, a + 1);
        b = b == std::string::npos ? text.size() : b + 1;
    } else {
        for (int n = 0; n < count && b < text.size(); ++n) {
            const size_t e = text.find('\n', b);
            b = e == std::string::npos ? text.size() : e + 1;
        }
    }
    return text.substr(0, a + 1) + text.substr(b);
}
