// Transcript and dispatch of message boxes; see message_box.h.
#include "platform/message_box.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace {
// Settles the answer of each message box and records the box with that answer. The answer starts
// as the style's default button, is replaced by the oldest queued answer if there is one, and is
// then offered to the installed handler, whose result is final. One mutex guards the transcript,
// the answer queue and both handlers.
std::mutex box_mutex;
std::vector<Shown_Box> transcript;
std::deque<int> queued_answers;
Message_Box_Handler handler = nullptr;
Message_Beep_Handler beep_handler = nullptr;

int default_answer(unsigned style)
{
    // The low four bits select the buttons: Box_Yes_No with Box_Default_Second is 0x104, which
    // masks to 4 and gives Answer_No.
    switch (style & 0xF) {
    case Box_Yes_No: return (style & Box_Default_Second) ? Answer_No : Answer_Yes;
    case Box_Ok_Cancel: return (style & Box_Default_Second) ? Answer_Cancel : Answer_Ok;
    default: return Answer_Ok;
    }
}
} // namespace

bool Box_Has_Button(unsigned style, int answer)
{
    switch (style & 0xF) {
    case Box_Yes_No: return answer == Answer_Yes || answer == Answer_No;
    case Box_Ok_Cancel: return answer == Answer_Ok || answer == Answer_Cancel;
    default: return answer == Answer_Ok;
    }
}

int Message_Box(Window_Handle owner, const char* text, const char* caption, unsigned style)
{
    const char* t = text ? text : "";
    const char* c = caption ? caption : "";
    int answer = default_answer(style);
    Message_Box_Handler h;
    {
        std::lock_guard<std::mutex> lock(box_mutex);
        if (!queued_answers.empty()) {
            answer = queued_answers.front();
            queued_answers.pop_front();
        }
        h = handler;
    }
    // The handler runs with the mutex released, because it may itself beep or open a box, and
    // locking this mutex twice in one thread would deadlock.
    if (h) answer = h(owner, t, c, style, answer);
    else std::fprintf(stderr, "[box] %s: %s\n", c, t);
    std::lock_guard<std::mutex> lock(box_mutex);
    // Recorded only after the answer is known, so a box opened inside the handler precedes its
    // outer box.
    transcript.push_back(Shown_Box{c, t, style, answer});
    return answer;
}

void Message_Beep(unsigned kind)
{
    Message_Beep_Handler h;
    {
        std::lock_guard<std::mutex> lock(box_mutex);
        h = beep_handler;
    }
    if (h) h(kind);
}

void Set_Message_Beep_Handler(Message_Beep_Handler h)
{
    std::lock_guard<std::mutex> lock(box_mutex);
    beep_handler = h;
}

std::vector<Shown_Box> Message_Box_Transcript()
{
    std::lock_guard<std::mutex> lock(box_mutex);
    return transcript;
}

void Clear_Message_Box_Transcript()
{
    std::lock_guard<std::mutex> lock(box_mutex);
    transcript.clear();
    // Unused answers go too, so they cannot answer a later box.
    queued_answers.clear();
}

void Queue_Message_Box_Answer(int answer)
{
    std::lock_guard<std::mutex> lock(box_mutex);
    queued_answers.push_back(answer);
}

void Set_Message_Box_Handler(Message_Box_Handler h)
{
    std::lock_guard<std::mutex> lock(box_mutex);
    handler = h;
}
