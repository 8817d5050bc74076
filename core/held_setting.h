// A setting that kinds of survey or run impose over the user's own value. What the user gave
// is kept while any kind holds the setting and comes back when the last kind lets it go. It is
// the user's act (a dialog, a settings file) that makes a value the user's, never its value:
// a value the user sets while a kind holds the setting is the user's, whatever it equals, and
// no kind gives anything back over it. Several kinds may hold one setting; each states its
// rule, and the value is the user's with every holding kind's rule applied in the order of
// the kinds, so it is the same in whatever order the kinds came and went.
#pragma once

#include <algorithm>
#include <cstdint>

// The kinds that impose settings, in the order their rules apply (the order in which a survey
// alone meets them: the survey's electrodes at the read, then the run's segments and series,
// then what the run itself sets for its data: IP, segments it cannot have, vector components).
enum Setting_Kind : unsigned {
    Buried_Electrode_Kind = 1u << 0,
    Tank_Kind = 1u << 1,
    Segment_Kind = 1u << 2,
    Time_Lapse_Kind = 1u << 3,
    Run_Kind = 1u << 4,
};
constexpr int Setting_Kinds = 5;

// How a kind sets the value: to a value, to at least or at most a value, or (raised later)
// left as it is now for a later step of that kind to raise.
enum Held_Rule : uint8_t { Not_Held, Held_To, Held_At_Least, Held_At_Most, Held_Raised_Later };

template <class T>
class Held_Setting {
public:
    void Impose(T& value, unsigned kind, Held_Rule rule, const T& to = T{})
    {
        if (holders == 0) user = value;
        holders |= kind;
        rules[index(kind)] = {rule, to};
        value = ruled();
    }
    // The kind lets the setting go: the other holders' rules over the user's value, or the
    // user's value itself when none is left.
    void Give_Back(T& value, unsigned kind)
    {
        if ((holders & kind) == 0) return;
        holders &= ~kind;
        rules[index(kind)] = {};
        value = ruled();
    }
    // The user set the value: it is the user's, and no kind holds it any more.
    void Set_By_User()
    {
        holders = 0;
        for (Rule& r : rules) r = {};
    }
    bool Held() const { return holders != 0; }
    bool Held_By(unsigned kind) const { return (holders & kind) != 0; }
    // What the user gave: the held value, or the value as it stands when no kind holds it.
    const T& Users_Value(const T& value) const { return holders != 0 ? user : value; }

private:
    struct Rule {
        Held_Rule how = Not_Held;
        T to{};
    };
    static int index(unsigned kind)
    {
        int i = 0;
        while (i < Setting_Kinds - 1 && (kind >> i) != 1u) ++i;
        return i;
    }
    T ruled() const
    {
        T value = user;
        for (const Rule& r : rules) {
            if (r.how == Held_To) value = r.to;
            if (r.how == Held_At_Least) value = std::max(value, r.to);
            if (r.how == Held_At_Most) value = std::min(value, r.to);
        }
        return value;
    }
    unsigned holders = 0;
    T user{};
    Rule rules[Setting_Kinds];
};
