// The key rows shared by the parameter-file reader and the inverse-model reader, and the key
// readers that apply them to a parameter block held in memory.
#include "core/inversion_parameters.h"
#include "core/parameter_key_scan.h"

#include "core/trace_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace parameter_keys {

// Moves inversion settings from a parameter block in memory into LS_Method and ip_user_set, and
// checks such a block for values that cannot be read. A row function looks for its key through a
// Key_Scan, brings the number into its allowed form and stores it; a row that finds no key leaves
// its settings alone. The same rows run once in gather mode to build the static key list that the
// readers and the check share. The check, First_Value_Fault, walks a key list in order, lets
// Line_Owner decide which key a label line belongs to, and stops at the first bad value.
void row_damping_increase_depth(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Increase of damping factor with depth")) return;
    ls.al_inc = k.limit(k.next_float(), 1.0, 1.25);
    k.say("Rate of increase of damping factor with depth  %.2f", ls.al_inc);
}

void row_robust_data_constrain(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Robust data constrain", 'w')) return;
    ls.dataconstr = k.flag(k.next_int());
    k.say(ls.dataconstr == 1 ? "L1-norm used for data misfit" : "L2-norm used for data misfit");
}

void row_robust_model_constrain(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Robust model constrain", 'w')) return;
    ls.modelconstr = k.flag(k.next_int());
    k.say(ls.modelconstr == 1 ? "L1-norm used for model roughness" : "L2-norm used for model roughness");
}

void row_use_reference_model(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Use reference model in inversion", 'w')) return;
    ls.use_reference_model = k.flag(k.next_int());
    // The run's own copy is set together with the setting, so both agree right after reading.
    ls.use_reference_model_run = ls.use_reference_model;
    k.say("Use reference model in inversion setting  %d", ls.use_reference_model);
}

void row_reference_model_damping(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Damping factor for reference model")) return;
    ls.wsdamp = k.limit(k.next_float(), 0.001, 5.0);
    k.say("Damping factor weight for reference model  %.3f", ls.wsdamp);
}

// Reads two keys, the switch and the I.P. value, either of which may be absent. With the switch at
// 1 the value just read is overwritten by wsdamp, so row_reference_model_damping has to run first
// for the copy to be the file's value. If only the value is given, the switch already in ls
// decides whether it survives.
void row_same_reference_damping(LS_Method& ls, Key_Scan& k)
{
    const bool same = k.find("same reference", 'w');
    if (same) ls.same_reference_damping_ip = k.flag(k.next_int());
    // Asked for whether or not the first key was found, so that a gather run meets both keys.
    const bool value = k.find_next("I.P. damping factor value for reference model");
    if (value) ls.wsdampip = k.limit(k.next_float(), 0.001, 5.0);
    if (!same && !value) return;
    if (ls.same_reference_damping_ip == 1) {
        ls.wsdampip = ls.wsdamp;
        k.say("Same reference damping factor of %.3f used for I.P. model.", ls.wsdamp);
    } else {
        k.say("Different reference damping factor of %.3f used for I.P. model.", ls.wsdampip);
    }
}

void row_zero_reference_ip(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("zero reference", 'w')) return;
    const int value = k.next_int();
    // Only 1 and 2 also force transip to 3. Any other number goes through changed() with 0 as the
    // replacement and leaves transip as it was.
    if (value == 1 || value == 2) {
        ls.set_reference_ip_to_zero = value;
        ls.transip = 3; // a fixed IP reference needs the range transform
    } else {
        ls.set_reference_ip_to_zero = k.changed(value, 0);
    }
    if (ls.set_reference_ip_to_zero == 1)
        k.say("Zero I.P. reference model used.");
    else if (ls.set_reference_ip_to_zero == 2)
        k.say("User defined reference I.P. model used.");
    else
        k.say("Average apparent I.P. used for reference model.");
}

void row_sequential_ip(LS_Method& ls, Key_Scan& k)
{
    // The trace is held back in a gather run, which works on a scratch LS_Method and no text, so
    // its numbers would say nothing about a file.
    if (!k.gather)
        Trace_Line("\nData_Set::Check_Use_Sequential_IP_Inversion() %d %d\n", ls.sequential_ip, ls.nit_ip);
    // The check searches the text for the gathered keys byte for byte, so the spelling of a key is
    // part of the file format and must not be altered here.
    if (k.find("Use concurrrent or sequential IP inversion", 'w')) ls.sequential_ip = k.limit(k.next_int(), 0, 1);
    if (k.find_next("Number of iterations for sequential IP inversion", 'w')) ls.nit_ip = k.limit(k.next_int(), 1, 16);
    if (!k.gather)
        Trace_Line("\nEnd Data_Set::Check_Use_Sequential_IP_Inversion() %d %d\n", ls.sequential_ip, ls.nit_ip);
}

void row_user_reference_ip(float& ip_user_set, Key_Scan& k)
{
    if (!k.find("User defined reference I.P. model value")) return;
    const float value = k.limit(k.next_float(), 0.0, 900.0);
    // The file gives the value in thousandths of the stored unit: 25 is stored as 0.025, and the
    // upper bound of 900 as 0.9. The trace below multiplies by 1000 to show the number as the file
    // has it.
    ip_user_set = value / 1000.0f;
    Trace_Line("\nread Check_User_Defined_Reference_IP_Value %.2f\n", static_cast<double>(ip_user_set) * 1000.0);
}

namespace {

// The keys of the nine key readers, gathered from their rows in the order they are applied.
const std::vector<Key_Values>& Key_Reader_Keys()
{
    // Built on the first call and kept for the life of the process, so pointers to the list and
    // its keys stay valid. The settings the rows write to are scratch. The order of the calls
    // matters: an entry of role 'n' continues from the entry before it, and between keys of equal
    // length Line_Owner takes the earlier one. A new row must be added here too, or the check will
    // not know its key.
    static const std::vector<Key_Values> keys = [] {
        Key_Scan gather(nullptr, 0, 0, 0, nullptr, 0, nullptr);
        gather.gather = true;
        LS_Method ls;
        float ip_user_set = 0;
        row_damping_increase_depth(ls, gather);
        row_use_reference_model(ls, gather);
        row_reference_model_damping(ls, gather);
        row_same_reference_damping(ls, gather);
        row_zero_reference_ip(ls, gather);
        row_robust_data_constrain(ls, gather);
        row_robust_model_constrain(ls, gather);
        row_sequential_ip(ls, gather);
        row_user_reference_ip(ip_user_set, gather);
        return gather.keys;
    }();
    return keys;
}

Key_Scan Key_Reader_Scan(const char* text, int64_t text_length, int line_length, int report, int* text_position,
                         int line_height, Canvas* canvas)
{
    Key_Scan k(text, text_length, line_length, report, text_position, line_height, canvas);
    // The scan is returned by value but points to the static list, so the pointer outlives this
    // function.
    k.known = &Key_Reader_Keys();
    return k;
}

} // namespace
} // namespace parameter_keys

using namespace parameter_keys;

// Defines a reader that builds a fresh scan and applies one row to it. The caller's text_position
// is passed by address, so the scan can move it on for the next reader. ROW must take an LS_Method
// and a Key_Scan; a row with other arguments needs a reader written out, as
// Check_User_Defined_Reference_IP_Value is.
#define KEY_READER(NAME, ROW)                                                                                      \
    void NAME(LS_Method& ls, int report, const char* text, int64_t text_length, int line_length,                   \
              int& text_position, int line_height, Canvas* canvas)                                                 \
    {                                                                                                              \
        Key_Scan k = Key_Reader_Scan(text, text_length, line_length, report, &text_position, line_height, canvas); \
        ROW(ls, k);                                                                                                \
    }

KEY_READER(Check_Damping_Increase_Depth, row_damping_increase_depth)
KEY_READER(Check_Zero_Reference_IP, row_zero_reference_ip)
KEY_READER(Check_Reference_Model_Damping, row_reference_model_damping)
KEY_READER(Check_Same_Reference_Damping, row_same_reference_damping)
KEY_READER(Check_Use_Reference_Model, row_use_reference_model)
KEY_READER(Check_Robust_Data_Constrain, row_robust_data_constrain)
KEY_READER(Check_Robust_Model_Constrain, row_robust_model_constrain)
#undef KEY_READER

void Data_Set::Check_Use_Sequential_IP_Inversion(const char* text, int64_t text_length, int32_t line_length)
{
    // Report is 0 and there is neither a text position nor a canvas, as this reader's callers have
    // none to give.
    Key_Scan k = Key_Reader_Scan(text, text_length, line_length, 0, nullptr, 0, nullptr);
    row_sequential_ip(LS_method, k);
}

void Check_User_Defined_Reference_IP_Value(Data_Set& ds, const char* text, int64_t text_length, int32_t line_length)
{
    Key_Scan k = Key_Reader_Scan(text, text_length, line_length, 0, nullptr, 0, nullptr);
    row_user_reference_ip(ds.ip_user_set, k);
}

namespace parameter_keys {

namespace {

// Carriage return counts as a line end by itself, so files with either line ending are cut at the
// same place.
bool Line_End(char c) { return c == '\n' || c == '\r' || c == '\0'; }
bool Field_Blank(char c) { return c == ' ' || c == '\t'; }

int64_t Line_Start(const char* text, int64_t at)
{
    while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') --at;
    return at;
}

int64_t Line_Stop(const char* text, int64_t length, int64_t at)
{
    while (at < length && !Line_End(text[at])) ++at;
    return at;
}

// The first line from byte `first_byte` on that `key` owns; false when it owns none.
bool Owned_Line(const char* text, int64_t length, const std::vector<Key_Values>& keys, const char* key,
                int64_t& key_at, int64_t first_byte = 0)
{
    const std::string_view all(text, static_cast<size_t>(length));
    // Finding the key's text is not enough, since it may stand in a line that belongs to another
    // key; Line_Owner settles that for the whole line.
    for (size_t from = size_t(first_byte);;) {
        const size_t at = all.find(key, from);
        if (at == std::string_view::npos) return false;
        const int64_t start = Line_Start(text, int64_t(at)), end = Line_Stop(text, length, int64_t(at));
        int64_t owner_at = 0;
        const char* owner = Line_Owner(text, start, end, keys, owner_at);
        if (owner && std::strcmp(owner, key) == 0) {
            key_at = owner_at;
            return true;
        }
        // A line has one owner, so further occurrences in the same line cannot change the answer
        // and the search goes on at its end. The end lies beyond the match, so the loop always
        // advances.
        from = size_t(end);
    }
}

// How the value that starts at `p` reads: its field, up to a blank or the line end, as one
// number of the kind the key takes ("0.15," is not one: a comma joined to the number is
// refused as the dialogs refuse it). `end` is left after the field, where the row's number
// read stops when the field is a number.
Number_Text_Reading Value_Reading(const char* text, int64_t length, int64_t p, bool whole, int64_t& end,
                                  double& value)
{
    end = p;
    while (end < length && !Line_End(text[end]) && !Field_Blank(text[end])) ++end;
    value = 0;
    return read_number_text(text, p, end, whole, value);
}

} // namespace

// Names the key that a line belongs to, or null when it is blank, starts like a number or holds no
// key. A key at the start of the line beats one further in, and within each group the longest
// wins: a line that begins with "Robust data constrain" and later mentions "zero reference"
// belongs to the first. key_at is set only when an owner is found, so callers must test the result
// before using it.
const char* Line_Owner(const char* text, int64_t start, int64_t end, const std::vector<Key_Values>& keys,
                       int64_t& key_at)
{
    while (start < end && Field_Blank(text[start])) ++start;
    if (start >= end) return nullptr;
    const char c = text[start];
    // A line that starts like a number is a value line; a remark after the value that happens to
    // contain a key does not make it a label.
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return nullptr;
    const std::string_view line(text + start, static_cast<size_t>(end - start));
    const char* best = nullptr;
    size_t best_length = 0;
    for (const Key_Values& k : keys) {
        const size_t n = std::strlen(k.key);
        // compare() takes at most the characters the line has, so a key longer than the line
        // simply fails to match.
        if (n > best_length && line.compare(0, n, k.key) == 0) {
            best = k.key;
            best_length = n;
            key_at = start;
        }
    }
    if (best) return best;
    // Reached only when no key starts the line, so best_length is still 0 and the longest key
    // anywhere in the line is sought.
    for (const Key_Values& k : keys) {
        const size_t n = std::strlen(k.key);
        const size_t at = n > best_length ? line.find(k.key) : std::string_view::npos;
        if (at == std::string_view::npos) continue;
        best = k.key;
        best_length = n;
        key_at = start + int64_t(at);
    }
    return best;
}

// Finds where the value of one key begins. A label line of its own comes first; failing that, an
// entry of role 'n' may take the line after the previous value as its caption, provided
// previous_end is not negative. When neither applies, the place is returned without a cursor set,
// which the caller sees as a negative one. The line buffer is working space whose contents are
// overwritten.
Value_Place Locate_Value(const char* text, int64_t length, const std::vector<Key_Values>& keys,
                         const Key_Values& entry, int64_t previous_end, char* line, int capacity)
{
    Value_Place place;
    int64_t key_at = 0;
    if (Owned_Line(text, length, keys, entry.key, key_at)) {
        int64_t cursor = key_at;
        read_next_line(text, line, cursor, length, capacity);
        place.cursor = Past_Repeated_Caption(text, length, key_at, cursor);
        place.label = key_at;
        int64_t again = 0;
        // The search for a second label starts after the first one and its repeated captions, so
        // these are not taken for a repeat of the setting.
        if (Owned_Line(text, length, keys, entry.key, again, place.cursor)) place.again = again;
        return place;
    }
    if (entry.role != 'n' || previous_end < 0) return place;
    // The line after the previous value, skipped as the line scanner skips it.
    int64_t start = previous_end;
    while (start < length && static_cast<signed char>(text[start]) <= 32) ++start;
    // The signed test above makes bytes from 128 up negative, so they are skipped along with
    // blanks and control characters. start keeps the beginning of the caption while cursor moves
    // past it.
    int64_t cursor = previous_end;
    read_next_line(text, line, cursor, length, capacity);
    if (start >= length || cursor <= start) return place;
    int64_t owner_at = 0;
    // A line owned by some key is that key's label, not the caption of this value, so this value
    // is not there.
    if (Line_Owner(text, start, cursor, keys, owner_at)) return place;
    if (entry.kind == 'T' && std::strncmp(line, "Ty", 2) != 0) return place;
    place.cursor = cursor;
    place.label = start;
    return place;
}

// Checks the values in the order of the key list and fills fault for the first bad one; returns
// false, with fault untouched, when there is none. Keys form rows: an entry of role 'a' is skipped
// once its row has a value, 'n' continues the row, and any other role starts a new one. A key that
// is not in the text is no fault, since its setting is simply left alone.
bool First_Value_Fault(const char* text, int64_t length, const std::vector<Key_Values>& keys, Value_Fault& fault)
{
    char line[512];
    bool row_found = false;  // the row's first value was found
    int64_t previous = -1;   // where the row's previous value ended
    for (const Key_Values& entry : keys) {
        if (entry.role == 'a' && row_found) continue;
        if (entry.role != 'n') row_found = false, previous = -1;
        const Value_Place place = Locate_Value(text, length, keys, entry, previous, line, sizeof line);
        // Cleared before anything can skip the rest, so that an entry not found breaks the chain:
        // the next 'n' entry must then have its own label and cannot continue from an older value.
        previous = -1;
        if (place.cursor < 0) continue;
        if (entry.role != 'n') row_found = true;
        int64_t p = place.cursor;
        while (p < length && static_cast<unsigned char>(text[p]) <= ' ' && text[p] != '\0') ++p;
        int64_t owner_at = 0;
        // The value is missing when the text ends or when the next thing is another key's label:
        // in "zero reference" followed directly by "Robust data constrain", the second label is
        // not a badly written number. The length is tested first, so text[p] is not read beyond
        // the end.
        const bool missing =
            p >= length || text[p] == '\0' || Line_Owner(text, p, Line_Stop(text, length, p), keys, owner_at);
        int64_t field_end = p;
        double value = 0;
        const Number_Text_Reading reading =
            missing ? Number_Text_Not_A_Number : Value_Reading(text, length, p, entry.kind != 'd', field_end, value);
        // The settings are single-precision numbers: a larger one (1e999) would be stored
        // as an infinity by the rows that take a value as read.
        const bool too_large = reading == Number_Text_Number && !(std::fabs(value) <= FLT_MAX);
        if (missing || reading != Number_Text_Number || too_large) {
            // Up to 60 characters of the rest of the line are kept for the message. At the end of
            // the text the count is 0, and the print then reads nothing from text + p.
            int64_t end = p;
            while (end < length && end - p < 60 && !Line_End(text[end])) ++end;
            fault.key = entry.key;
            fault.position = std::min(p, length);
            fault.label = place.label;
            fault.reading = reading;
            fault.missing = missing;
            fault.too_large = too_large;
            std::snprintf(fault.seen, sizeof fault.seen, "%.*s", static_cast<int>(end - p), text + p);
            return true;
        }
        // A number field is number characters throughout; the scanners take at most
        // Number_Token_Max of them in one read.
        previous = std::min(field_end, p + Number_Token_Max);
    }
    return false;
}

// Tells the user that a setting is given twice and that the first value counts. place.again must
// hold the position of a second label, as Locate_Value sets it.
void Note_Repeated_Label(Key_Scan& k, const Value_Place& place)
{
    // The value as it stands after a label line (and the repeats of its caption).
    auto value_at = [&k](int64_t cursor, char* out, size_t capacity) {
        while (cursor < k.length && static_cast<unsigned char>(k.text[cursor]) <= ' ' && k.text[cursor] != '\0') ++cursor;
        int64_t end = cursor;
        while (end < k.length && end - cursor < 40 && !Line_End(k.text[end]) && !Field_Blank(k.text[end])) ++end;
        // At most 40 characters are copied, which fits the 48-character buffers with their
        // terminating zero.
        std::snprintf(out, capacity, "%.*s", static_cast<int>(end - cursor), k.text + cursor);
    };
    // Lines count from 1 and only line feeds are counted, so a carriage return and line feed pair
    // is one line: with two line feeds before the position, the result is 3.
    auto line_of = [&k](int64_t at) { return 1 + static_cast<long long>(std::count(k.text, k.text + at, '\n')); };
    char first[48], second[48], rest[512];
    value_at(place.cursor, first, sizeof first);
    int64_t cursor = place.again;
    // Called only to move cursor past the second label line; the text put into rest is not used.
    read_next_line(k.text, rest, cursor, k.length, sizeof rest);
    value_at(Past_Repeated_Caption(k.text, k.length, place.again, cursor), second, sizeof second);
    k.say("%s: given at lines %lld and %lld; the first value, %s, is used, not %s.", k.key, line_of(place.label),
          line_of(place.again), first, second);
}

// A missing value is reported at the line of its label, as there is no value to point to; the
// other faults at the line of the value, with its text on a second line.
void Describe_Value_Fault(const Value_Fault& fault, int64_t line, int64_t label_line, char* out, size_t capacity)
{
    const char* key = fault.key ? fault.key : "";
    if (fault.missing) {
        std::snprintf(out, capacity, "The label \"%s\" at line %lld has no value.", key,
                      static_cast<long long>(label_line));
        return;
    }
    // Size is tested first because a too large value was read as a proper number, and its reading
    // would fall through to "is not a number".
    const char* what = fault.too_large ? "is too large"
                       : fault.reading == Number_Text_Decimal_Comma
                           ? "has a decimal comma; the numbers of the file are written with a decimal point"
                       : fault.reading == Number_Text_Not_Whole ? "is not a whole number"
                                                                : "is not a number";
    std::snprintf(out, capacity, "The value of \"%s\" at line %lld %s:\n%s", key, static_cast<long long>(line), what,
                  fault.seen);
}

} // namespace parameter_keys

// Runs the check with the keys of this file's readers. Returns null when it finds no fault,
// leaving position and seen as they were; otherwise the key, which comes from the static list and
// is not the caller's to free.
const char* Key_Reader_Value_Not_A_Number(const char* text, int64_t length, int64_t& position,
                                          char* seen, size_t capacity)
{
    Value_Fault fault;
    if (!First_Value_Fault(text, length, Key_Reader_Keys(), fault)) return nullptr;
    position = fault.position;
    std::snprintf(seen, capacity, "%s", fault.seen);
    return fault.key;
}
