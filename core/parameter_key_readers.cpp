// The key rows shared by the parameter-file reader and the inverse-model reader, and the key
// readers that apply them to a parameter block held in memory.
#include "core/inversion_parameters.h"
#include "core/parameter_key_scan.h"

#include "core/trace_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace parameter_keys {

void row_damping_increase_depth(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Increase of damping factor with depth")) return;
    ls.al_inc = k.limit(k.next_float(), 1.0, 1.25);
    k.say("Rate of increase of damping factor with depth  %.2f", ls.al_inc);
}

void row_robust_data_constrain(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Robust data constrain", "w")) return;
    ls.dataconstr = k.flag(k.next_int());
    k.say(ls.dataconstr == 1 ? "L1-norm used for data misfit" : "L2-norm used for data misfit");
}

void row_robust_model_constrain(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Robust model constrain", "w")) return;
    ls.modelconstr = k.flag(k.next_int());
    k.say(ls.modelconstr == 1 ? "L1-norm used for model roughness" : "L2-norm used for model roughness");
}

void row_use_reference_model(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Use reference model in inversion", "w")) return;
    ls.use_reference_model = k.flag(k.next_int());
    ls.use_reference_model_run = ls.use_reference_model;
    k.say("Use reference model in inversion setting  %d", ls.use_reference_model);
}

void row_reference_model_damping(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("Damping factor for reference model")) return;
    ls.wsdamp = k.limit(k.next_float(), 0.001, 5.0);
    k.say("Damping factor weight for reference model  %.3f", ls.wsdamp);
}

void row_same_reference_damping(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("same reference", "wd")) return;
    ls.same_reference_damping_ip = k.flag(k.next_int());
    k.skip_line();
    ls.wsdampip = k.limit(k.next_float(), 0.001, 5.0);
    if (ls.same_reference_damping_ip == 1) {
        ls.wsdampip = ls.wsdamp;
        k.say("Same reference damping factor of %.3f used for I.P. model.", ls.wsdamp);
    } else {
        k.say("Different reference damping factor of %.3f used for I.P. model.", ls.wsdampip);
    }
}

void row_zero_reference_ip(LS_Method& ls, Key_Scan& k)
{
    if (!k.find("zero reference", "w")) return;
    const int value = k.next_int();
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

void row_sequential_ip(Data_Set& ds, Key_Scan& k)
{
    LS_Method& ls = ds.LS_method;
    Trace_Line("\nData_Set::Check_Use_Sequential_IP_Inversion() %d %d\n", ls.sequential_ip, ls.nit_ip);
    if (k.find("Use concurrrent or sequential IP inversion", "ww")) {
        ls.sequential_ip = k.limit(k.next_int(), 0, 1);
        k.skip_line();
        ls.nit_ip = k.limit(k.next_int(), 1, 16);
    }
    Trace_Line("\nEnd Data_Set::Check_Use_Sequential_IP_Inversion() %d %d\n", ls.sequential_ip, ls.nit_ip);
}

void row_user_reference_ip(Data_Set& ds, Key_Scan& k)
{
    if (!k.find("User defined reference I.P. model value")) return;
    const float value = k.limit(k.next_float(), 0.0, 900.0);
    ds.ip_user_set = value / 1000.0f;
    Trace_Line("\nread Check_User_Defined_Reference_IP_Value %.2f\n", static_cast<double>(ds.ip_user_set) * 1000.0);
}
} // namespace parameter_keys

using namespace parameter_keys;

#define KEY_READER(NAME, ROW)                                                                                      \
    void NAME(LS_Method& ls, int report, const char* text, int64_t text_length, int line_length,                   \
              int& text_position, int line_height, Canvas* canvas)                                                 \
    {                                                                                                              \
        Key_Scan k(text, text_length, line_length, report, &text_position, line_height, canvas);                   \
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
    Key_Scan k(text, text_length, line_length, 0, nullptr, 0, nullptr);
    row_sequential_ip(*this, k);
}

void Check_User_Defined_Reference_IP_Value(Data_Set& ds, const char* text, int64_t text_length, int32_t line_length)
{
    Key_Scan k(text, text_length, line_length, 0, nullptr, 0, nullptr);
    row_user_reference_ip(ds, k);
}

namespace parameter_keys {

namespace {

bool Line_End(char c) { return c == '\n' || c == '\r' || c == '\0'; }
bool Field_Blank(char c) { return c == ' ' || c == '\t'; }

// How the value that starts at `p` reads: its field, up to a blank or the line end, as one
// number of the kind the key takes. A comma ending the field parts it from a next one; what
// stands apart after it (a note, further fields) is not the value's. `end` is left after the
// field, where the row's number read stops when the field is a number.
Number_Text_Reading Value_Reading(const char* text, int64_t length, int64_t p, bool whole, int64_t& end)
{
    end = p;
    while (end < length && !Line_End(text[end]) && !Field_Blank(text[end])) ++end;
    if (end - p > 1 && text[end - 1] == ',') --end;
    double value = 0;
    return read_number_text(text, p, end, whole, value);
}

} // namespace

bool First_Value_Fault(const char* text, int64_t length, const std::vector<Key_Values>& keys, Value_Fault& fault)
{
    const std::string_view all(text, static_cast<size_t>(length));
    char line[512];
    for (const Key_Values& entry : keys) {
        const size_t at = all.find(entry.key);
        if (at == std::string_view::npos) continue;
        // The cursor moves as the row's reads move it: past the key's line and its repeats,
        // then for each further value past the label line before it.
        int64_t cursor = static_cast<int64_t>(at);
        read_next_line(text, line, cursor, length, sizeof line);
        cursor = Past_Repeated_Caption(text, length, static_cast<int64_t>(at), cursor);
        for (const char* kind = entry.kinds; *kind; ++kind) {
            if (kind != entry.kinds) read_next_line(text, line, cursor, length, sizeof line);
            if (*kind == 'T' && std::strncmp(line, "Ty", 2) != 0) break;
            int64_t p = cursor;
            while (p < length && static_cast<unsigned char>(text[p]) <= ' ' && text[p] != '\0') ++p;
            int64_t field_end = p;
            const Number_Text_Reading reading = p < length && text[p] != '\0'
                                                    ? Value_Reading(text, length, p, *kind != 'd', field_end)
                                                    : Number_Text_Not_A_Number;
            if (reading != Number_Text_Number) {
                int64_t end = p;
                while (end < length && end - p < 60 && !Line_End(text[end])) ++end;
                fault.key = entry.key;
                fault.position = std::min(p, length);
                fault.reading = reading;
                std::snprintf(fault.seen, sizeof fault.seen, "%.*s", static_cast<int>(end - p), text + p);
                return true;
            }
            // A number field is number characters throughout; the scanners take at most
            // Number_Token_Max of them in one read.
            cursor = std::min(field_end, p + Number_Token_Max);
        }
    }
    return false;
}

void Describe_Value_Fault(const Value_Fault& fault, int64_t line, char* out, size_t capacity)
{
    const char* what = fault.reading == Number_Text_Decimal_Comma
                           ? "has a decimal comma; the numbers of the file are written with a decimal point"
                       : fault.reading == Number_Text_Not_Whole ? "is not a whole number"
                                                                : "is not a number";
    std::snprintf(out, capacity, "The value of \"%s\" at line %lld %s:\n%s", fault.key ? fault.key : "",
                  static_cast<long long>(line), what, fault.seen);
}

} // namespace parameter_keys

const char* Key_Reader_Value_Not_A_Number(Data_Set& ds, const char* text, int64_t length, int64_t& position,
                                          char* seen, size_t capacity)
{
    // The keys of the nine key readers, gathered from their rows in the order they are applied.
    Key_Scan gather(text, length, 0, 0, nullptr, 0, nullptr);
    gather.gather = true;
    LS_Method& ls = ds.LS_method;
    row_damping_increase_depth(ls, gather);
    row_use_reference_model(ls, gather);
    row_reference_model_damping(ls, gather);
    row_same_reference_damping(ls, gather);
    row_zero_reference_ip(ls, gather);
    row_robust_data_constrain(ls, gather);
    row_robust_model_constrain(ls, gather);
    row_sequential_ip(ds, gather);
    row_user_reference_ip(ds, gather);
    Value_Fault fault;
    if (!First_Value_Fault(text, length, gather.keys, fault)) return nullptr;
    position = fault.position;
    std::snprintf(seen, capacity, "%s", fault.seen);
    return fault.key;
}
