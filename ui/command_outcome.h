// What a command did, as every command routine of every window gives it back.
//
// A routine returns Command_Done when its command did its job or the person cancelled it, and
// Command_Failed when it failed or was refused. The menu choice turns a failed command into
// the scripted run's exit code (platform/message_loop.h): a box may tell the person why, but
// only this result counts, so a result dropped on the way is a compile-time warning.
#pragma once

enum [[nodiscard]] Command_Outcome : int { Command_Done = 0, Command_Failed = 1 };

// Command_Failed for a non-zero status word of a step (a refusal, an error code).
[[nodiscard]] inline Command_Outcome Failed_If(bool failed) { return failed ? Command_Failed : Command_Done; }
