// The text a survey data file holds after the sections that follow its data lines.
//
// Each section is found only where the one before it ended (or the data lines did): its header
// must be the next line. Any other line there (a note, a lone 0, a header pasted again) ends
// the sections, and whatever follows it is left unread, sections included. That is the
// format's rule, and the five 0 lines that end every file the program writes rely on it; so
// the rule stays, and what it leaves unread is said instead: the lines, and each section
// among them, which the data are then read without.
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A line of zeros only ("0", "0,0,0,0"): the end mark of the sections.
bool End_Mark(const char* text)
{
    bool zero = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '0') zero = true;
        else if (*c != '.' && *c != ',' && *c != ' ' && *c != '\t' && *c != '\r') return false;
    }
    return zero;
}

// The section whose header begins the line, by the header's first words as the program
// writes them (any case), or nullptr.
const char* Section_Of_Header(const char* text)
{
    static const struct {
        const char* words;
        const char* section;
    } headers[] = {{"topography", "topography section"},
                   {"fixed region", "fixed regions section"},
                   {"underwater", "water layer section"},
                   {"floating electrodes", "water layer section"},
                   {"sharp", "sharp boundary section"},
                   {"variable sharp", "sharp boundary section"},
                   {"global coordinates", "global coordinates section"}};
    while (*text == ' ' || *text == '\t') ++text;
    for (const auto& h : headers) {
        const size_t n = std::strlen(h.words);
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[k])) == h.words[k]) ++k;
        if (k == n) return h.section;
    }
    return nullptr;
}

// Nothing but the bytes the line scanner skips (blanks, control bytes, bytes from 128 on).
bool Blank(const char* text)
{
    for (const char* c = text; *c; ++c)
        if (static_cast<signed char>(*c) > 32) return false;
    return true;
}

} // namespace

void Report_Lines_After_Sections(Data_Set& ds)
{
    int64_t first = -1, last = -1;
    bool text_left = false;
    std::string held_back, first_text;
    int32_t sections = 0;
    const char* named[8] = {};
    char text[200];
    for (int64_t p = Line_Start(ds, ds.cpoint < ds.maxs ? ds.cpoint : ds.maxs); p < ds.maxs; p = Next_Line_Start(ds, p)) {
        // The line of the cursor counts from the cursor on: what the last reader left of it.
        Line_Text(ds, p < ds.cpoint ? ds.cpoint : p, text, sizeof text);
        if (Blank(text)) continue;
        if (first < 0) first = p, first_text = text;
        last = p;
        text_left = text_left || !End_Mark(text);
        // Each section is named once, at its header's first line.
        const char* section = Section_Of_Header(text);
        bool named_before = section == nullptr;
        for (int32_t k = 0; k < sections && !named_before; ++k) named_before = std::strcmp(named[k], section) == 0;
        if (named_before || sections == 8) continue;
        named[sections++] = section;
        char item[96];
        std::snprintf(item, sizeof item, "the %s (line %lld)", section, static_cast<long long>(Survey_Line_Number(ds, p)));
        held_back += held_back.empty() ? "" : ", ";
        held_back += item;
    }
    if (!text_left) return;
    const long long from = Survey_Line_Number(ds, first), to = Survey_Line_Number(ds, last);
    if (from == to)
        Survey_Warning_Line(ds, "Warning! The sections after the data end at line %lld, at \"%s\"; that text was not read.",
                            from, first_text.c_str());
    else
        Survey_Warning_Line(ds,
                            "Warning! The sections after the data end at line %lld, at \"%s\"; the text from there to "
                            "line %lld was not read.",
                            from, first_text.c_str(), to);
    if (sections == 0) return;
    const char* verb = sections == 1 ? "was" : "were";
    Survey_Warning_Line(ds, "Warning! %c%s %s not read.", std::toupper(static_cast<unsigned char>(held_back[0])),
                        held_back.c_str() + 1, verb);
    Survey_Box(ds, false, "Data Error?", Box_Ok | Box_Icon_Exclamation,
               "The sections after the data end at line %lld:\n%s\n%c%s %s not read, and the data are read without "
               "%s.\nA section must follow the data lines, or the section before it, directly.",
               from, first_text.c_str(), std::toupper(static_cast<unsigned char>(held_back[0])), held_back.c_str() + 1,
               verb, sections == 1 ? "it" : "them");
}
