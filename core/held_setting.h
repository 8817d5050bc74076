// A setting that a kind of survey or run imposes over the user's own value: the user's value
// is held while that kind lasts and comes back after it, unless the user has changed the
// setting since it was imposed (then the user's new value stands).
#pragma once

template <class T>
struct Held_Setting {
    bool held = false;
    T user{};     // the user's own value
    T imposed{};  // what the survey or run left the setting at

    // The value that stands now is the user's unless it is still what was imposed before.
    void Hold(const T& value)
    {
        if (!held || value != imposed) user = value;
        held = true;
    }
    void Impose(T& value, const T& to)
    {
        Hold(value);
        value = to;
        imposed = to;
    }
    // For a setting that a later step raises: hold it now and remember what it will become.
    void Expect(const T& value, const T& to)
    {
        Hold(value);
        imposed = to;
    }
    // The value to keep for the user (in a saved settings file): the user's own while the
    // imposed one still stands.
    T Users(const T& value) const { return held && value == imposed ? user : value; }
    void Give_Back(T& value)
    {
        if (held && value == imposed) value = user;
        held = false;
    }
};
