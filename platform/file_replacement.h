// Replacing a file only by a complete new one.
//
// The new contents are written to a file of their own beside the target, flushed to the
// device and closed; only when all of that succeeded is the new file renamed over the target,
// in one step. A failed write (a full disk) leaves the target as it was and removes only the
// new file, which the program made itself: nothing the program did not create is ever
// removed. A target that exists but is not a regular file (a device, a FIFO, a folder) is not
// replaced at all; a symbolic link is followed, so the file it names is replaced. A replaced
// file keeps its permissions (and its owner, where the process may set it); a new one gets
// the usual permissions of a created file.
#pragma once
#include <cstdio>
#include <functional>

enum class Replace_Result {
    Replaced,    // the target now holds the complete new contents
    Not_Created, // no new file could be made beside the target (or the target is no regular file)
    Not_Written, // writing, flushing, closing or the rename failed; the target is unchanged
};

// Writes the new contents of `target` through `write`, which gets an open stream and returns
// false when it met an error of its own; the stream's own errors are found without it.
Replace_Result Replace_File(const char* target, const std::function<bool(std::FILE*)>& write);
