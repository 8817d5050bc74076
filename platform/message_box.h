// Message boxes and the message beep: the one way every subsystem tells the user something.
//
// The box goes to the desktop chosen at start (a real dialog, or the headless transcript).
// Before any desktop exists (start-up, unit tests) it is written to the transcript and
// answered by its default button.
#pragma once
#include <string>
#include <vector>

struct Window;                  // a desktop window, opaque outside platform/
using Window_Handle = Window*;

// Style bits of a box (the values follow the Windows ones, so stored codes keep meaning).
enum : unsigned {
    Box_Ok = 0x0,
    Box_Ok_Cancel = 0x1,
    Box_Yes_No = 0x4,
    Box_Icon_Error = 0x10,
    Box_Icon_Question = 0x20,
    Box_Icon_Exclamation = 0x30,
    Box_Icon_Information = 0x40,
    Box_Default_Second = 0x100,
};

// Answers.
enum Box_Answer : int { Answer_Ok = 1, Answer_Cancel = 2, Answer_Yes = 6, Answer_No = 7 };

// Beep kinds.
enum : unsigned { Beep_Default = 0x0, Beep_Asterisk = 0x40, Beep_Exclamation = 0x30 };

int Message_Box(Window_Handle owner, const char* text, const char* caption, unsigned style);

// Whether a box of `style` has the button that gives `answer`.
bool Box_Has_Button(unsigned style, int answer);

void Message_Beep(unsigned kind);

// One shown box as the transcript keeps it.
struct Shown_Box {
    std::string caption;
    std::string text;
    unsigned style;
    int answer;
};

// The boxes shown so far in this process (tests read and clear it).
std::vector<Shown_Box> Message_Box_Transcript();
void Clear_Message_Box_Transcript();

// Queues answers for the next boxes (used by tests and scripts); an empty queue means the
// default button.
void Queue_Message_Box_Answer(int answer);

// The desktop layer installs its own box; null restores the transcript-only box.
using Message_Box_Handler = int (*)(Window_Handle owner, const char* text, const char* caption,
                                    unsigned style, int default_answer);
void Set_Message_Box_Handler(Message_Box_Handler handler);

// The desktop layer also installs its beep; null restores the silent one.
using Message_Beep_Handler = void (*)(unsigned kind);
void Set_Message_Beep_Handler(Message_Beep_Handler handler);
