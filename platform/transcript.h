// The transcript: what the program told the user, as lines a test can read.
//
// Message boxes, beeps, file choosers, dialogs, script steps, the text lines written on
// top-level windows and the changing text of the progress strip are recorded as "[kind] text"
// lines (new lines inside the text are written as "\n"). The headless desktop writes them to
// stderr; a file, when one is open, gets them on either desktop; the last lines are also kept
// in memory for tests.
#pragma once
#include <string>
#include <vector>

void Write_Transcript(const char* kind, const std::string& text);

// Returns 0 when the file was created (it replaces an earlier one).
int Open_Transcript_File(const char* path);
void Close_Transcript_File();
void Set_Transcript_To_Stderr(bool on);

std::vector<std::string> Transcript_Lines();
void Clear_Transcript_Lines();
