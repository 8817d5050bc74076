// Damaged copies of a text file for the reader mutation counts: the file cut after every
// line, every line lost or given twice, two lines run together, and numbers replaced by
// tokens that are not numbers, not finite, out of any range or damaged by stray bytes.
//
// A reader meets each copy and either refuses it, loads it whole (what it holds equals what
// the intact file gives) or loads it damaged (anything else). The counts of the three are
// the figure a reader's strictness is judged by.
#pragma once
#include <cctype>
#include <cstdio>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

struct Text_Mutation {
    std::string what;
    std::string text;
    std::string kind; // "cut", "lost", "twice", "joined" or "number"
};

inline std::vector<std::string> Text_Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

inline std::string Join_Lines(const std::vector<std::string>& lines, size_t from = 0, size_t to = std::string::npos)
{
    std::string s;
    for (size_t i = from; i < lines.size() && i < to; ++i) s += lines[i];
    return s;
}

// The copies of `text`: structural ones for every line (`step` > 1 takes every step-th line
// only), then `replacements` seeded number replacements.
inline std::vector<Text_Mutation> Text_Mutations(const std::string& text, size_t step, int replacements)
{
    const std::vector<std::string> lines = Text_Lines(text);
    std::vector<Text_Mutation> out;
    for (size_t i = 1; i < lines.size(); i += step) {
        const std::string n = std::to_string(i + 1);
        out.push_back({"cut before line " + n, Join_Lines(lines, 0, i), "cut"});
        out.push_back({"line " + n + " lost", Join_Lines(lines, 0, i) + Join_Lines(lines, i + 1), "lost"});
        out.push_back({"line " + n + " twice", Join_Lines(lines, 0, i + 1) + Join_Lines(lines, i), "twice"});
        if (i + 1 < lines.size()) {
            std::string joined = lines[i];
            if (!joined.empty() && joined.back() == '\n') joined.back() = ' ';
            out.push_back({"lines " + n + " and the next run together",
                           Join_Lines(lines, 0, i) + joined + Join_Lines(lines, i + 1), "joined"});
        }
    }
    const char* const tokens[] = {"nan", "inf", "-inf", "1e39", "1e-320", "abc", "*", "-5", "2147483647", "0"};
    std::mt19937 random(20261219);
    for (int round = 0; round < replacements; ++round) {
        const size_t line = random() % lines.size();
        const std::string& l = lines[line];
        std::vector<std::pair<size_t, size_t>> numbers;
        for (size_t i = 0; i < l.size();) {
            const bool start = std::isdigit(static_cast<unsigned char>(l[i])) &&
                               (i == 0 || !std::isalpha(static_cast<unsigned char>(l[i - 1])));
            if (!start) {
                ++i;
                continue;
            }
            size_t e = i;
            while (e < l.size() && (std::isdigit(static_cast<unsigned char>(l[e])) || l[e] == '.')) ++e;
            numbers.emplace_back(i, e - i);
            i = e;
        }
        if (numbers.empty()) continue;
        const auto [at, length] = numbers[random() % numbers.size()];
        const std::string number = l.substr(at, length);
        std::string by;
        switch (random() % 4) {
        case 0: // a stray byte inside the number
            by = number.substr(0, (length + 1) / 2) + "\xCF" + number.substr((length + 1) / 2);
            break;
        case 1: // a decimal comma, or an exponent without digits
            by = number.find('.') != std::string::npos ? std::string(number).replace(number.find('.'), 1, ",")
                                                       : number + ".E";
            break;
        default:
            by = tokens[random() % (sizeof tokens / sizeof tokens[0])];
        }
        std::vector<std::string> m = lines;
        m[line].replace(at, length, by);
        out.push_back({"line " + std::to_string(line + 1) + ": " + number + " replaced by " + by, Join_Lines(m), "number"});
    }
    return out;
}

struct Mutation_Counts {
    int refused = 0, whole = 0, damaged = 0;
    int said = 0; // loaded with values changed, and the reader's report says which
    std::vector<std::string> damaged_cases; // the first few, to show what was taken
    std::map<std::string, std::array<int, 4>> by_kind; // refused, whole, damaged, said
};

// Runs every copy: `read` returns false for a refusal, else the digest of what was loaded; a
// digest that begins with Said_Mark is a load whose changes the reader reported.
constexpr const char* Said_Mark = "said:";
inline Mutation_Counts Count_Mutations(const std::vector<Text_Mutation>& copies, const std::string& intact,
                                       const std::function<bool(const std::string&, std::string&)>& read)
{
    Mutation_Counts c;
    for (const Text_Mutation& m : copies) {
        std::string digest;
        std::array<int, 4>& k = c.by_kind[m.kind];
        if (!read(m.text, digest)) {
            ++c.refused, ++k[0];
        } else if (digest.rfind(Said_Mark, 0) == 0) {
            ++c.said, ++k[3];
        } else if (digest == intact) {
            ++c.whole, ++k[1];
        } else {
            ++c.damaged, ++k[2];
            if (c.damaged_cases.size() < 12) c.damaged_cases.push_back(m.what);
        }
    }
    return c;
}

inline void Print_Mutation_Counts(const char* reader, size_t copies, const Mutation_Counts& c)
{
    std::printf("[figures] %s: %zu damaged copies: %d refused, %d loaded whole, %d loaded damaged", reader, copies,
                c.refused, c.whole, c.damaged);
    if (c.said > 0) std::printf(", %d loaded with the changes reported", c.said);
    std::printf("\n");
    for (const auto& [kind, k] : c.by_kind)
        std::printf("[figures]   %-7s %4d refused, %4d whole, %4d damaged, %4d said\n", kind.c_str(), k[0], k[1], k[2],
                    k[3]);
    for (const std::string& w : c.damaged_cases) std::printf("[figures]   loaded damaged: %s\n", w.c_str());
}
