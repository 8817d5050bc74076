// Work run side by side in forked child processes, results passed back through shared memory.
//
// Used where a library cannot run two calls at once in threads of one process (module state,
// or the C library's shared random numbers). A child starts as a copy of this process at the
// moment of the fork: it reads the parent's data without copying it (the pages are shared
// until one side writes), writes its results into a mapping made by Map_Shared before the
// fork, and ends with a small exit code. Only the calling thread lives on in a child, so the
// task must not start OpenMP teams or wait for other threads.
#pragma once
#include <cstddef>
#include <functional>
#include <sys/types.h>

// Zero-filled memory shared with the children forked after this call, or null when the
// mapping failed. Unmap_Shared gives it back (a null pointer is ignored).
void* Map_Shared(size_t bytes);
void Unmap_Shared(void* memory, size_t bytes);

// Forks a child that runs `task` and ends with its result as exit code (0 .. 255, without
// running the program's exit handlers or flushing its streams). Returns the child's id, or
// -1 when no child could start (the task has then not run anywhere). A task that throws ends
// its child with 255.
pid_t Start_Child(const std::function<int()>& task);

// Waits for the child to end: its exit code, or -1 when it did not end by itself (killed by
// a signal) or could not be waited for.
int Wait_For_Child(pid_t child);
