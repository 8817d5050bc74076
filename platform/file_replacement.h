// Replacing a file only by a complete new one.
//
// The new contents are written to a file of their own beside the target, flushed to the
// device and closed; only when all of that succeeded is the new file renamed over the target,
// in one step. A failed write (a full disk) leaves the target as it was and removes only the
// new file, which the program made itself: nothing the program did not create is ever
// removed. A target that exists but is not a regular file (a device, a FIFO, a folder) is not
// replaced at all; a symbolic link is followed, so the file it names is replaced (or created,
// when it is not there yet), unless the caller asks that the link itself be replaced. A
// replaced file keeps its permissions, owner and group. A file the process may not write is
// not replaced either: its protection stands.
//
// Where a new file renamed over the target would not keep it as it was (a target with other
// names, hard links; an owner or group the process cannot give a new file; a folder that
// takes no new file from the process, or no rename over another user's file, as one with the
// sticky bit), the complete new contents are written into the target itself instead, once
// they stand whole in a file of their own (beside the target where it may be made, else on
// the buffer drive). The target is made large enough before any of its bytes change, so a full
// disk leaves it as it was where the file system can tell. Its earlier contents are first kept
// whole, flushed and checked, in a named file on the buffer drive; where no whole copy can be
// made there (a full drive), the target is not written at all. They are put back when the
// writing fails, and dropped once the new contents stand whole and checked in the target; a
// kill (or a crash of the machine) in the middle of the writing leaves them named, and the
// next start gives them back (Give_Back_Earlier_Contents).
//
// Work files get names only the program gives: the target's name, ".partial.kelvora-", the
// process and 16 random hexadecimal digits. Every replacement first removes what saves of the
// same target that were killed or crashed left beside it under such names
// (Remove_Leftover_Work_Files), so they never pile up; a file of any other name (a person's
// NAME.partial copy, a draft) is never looked at.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

enum class Replace_Result {
    Replaced,    // the target now holds the complete new contents
    Not_Created, // no new file could be made beside the target (or the target is no regular file)
    Not_Written, // writing, flushing, closing or the rename failed; the target is unchanged
};

// How a target that is a symbolic link is replaced.
enum class Link_Handling {
    Follow_Link,  // the file the link names is replaced (a name the person chose)
    Replace_Link, // the link itself gives way to the new file (a name the program made up)
};

// Whether a file under a work-file name beside a target is what a killed save of that target
// left: its contents as the save writes them, cut anywhere. Asked only on file systems that
// keep no mark of the program on its work files.
using Leftover_Test = std::function<bool(const char* path)>;

// A Leftover_Test for files that begin with one of `beginnings`, or with a part of one (an
// empty file too): a save killed early leaves no more than that.
Leftover_Test Begins_With_Any(std::vector<std::string> beginnings);

// Writes the new contents of `target` through `write`, which gets an open stream and returns
// false when it met an error of its own; the stream's own errors are found without it. The
// new file beside the target has a name Create_Work_File_Beside could give and is held as
// a work file is, from before it has that name until it has taken the target's place or
// is removed. Before it is made, the leftovers beside the target that `is_leftover`
// recognises are removed. On failure errno tells why (ENOSPC for a full disk, EACCES for a
// file or folder that may not be written, ...), or is 0 when `write` gave up of itself.
Replace_Result Replace_File(const char* target, const std::function<bool(std::FILE*)>& write,
                            const Leftover_Test& is_leftover, Link_Handling links = Link_Handling::Follow_Link);

// Creates a new empty file beside `target` (under a work-file name, see above), exclusively
// and without following links, for contents that are to take
// the target's place later. The new file's path in `work`; false when none can be made.
// The file is held from before it has its name (where the file system allows nothing but a
// plain exclusive create, from a moment after, checked) until Remove_Work_File, so that no
// other run ever takes it for a leftover. `work` is empty when no file was made.
bool Create_Work_File_Beside(const char* target, std::string& work);

// Removes a work file made by Create_Work_File_Beside and lets it go.
void Remove_Work_File(const char* work);

// Lets a work file go without removing it (it is kept under another name, say): from then on
// it is held by nobody.
void Let_Go_Of_Work_File(const char* work);

// Gives the work file `work` the first free name of `base`, a number from 1 when that is
// taken, and `extension`, never replacing a file, and lets it go: a result kept for the person
// where it could not be put in its place. The name given, or empty when none could be (the work
// file then stays as it was).
std::string Keep_Work_File(const char* work, const std::string& base, const std::string& extension);

// Whether `path` has a name Create_Work_File_Beside gives work files beside `target`.
bool Is_Work_File_Name(const char* path, const char* target);

// Whether Replace_File could put a file in the place of `path` now, by the same tests it
// meets before it writes: false with errno telling why (ENOENT only for a folder that does
// not exist, EACCES, EISDIR, ...).
bool Can_Replace_File(const char* path);

// Whether the folder of the file a write to `path` would make or change exists.
bool Target_Folder_Exists(const char* path);

// The folder complete new contents are put together in when no file can be made beside their
// target (the buffer drive's); the system's folder for temporary files until it is set.
void Set_Replacement_Buffer_Folder(const char* folder);

// Gives back the earlier contents that saves killed while they wrote a file in place kept on
// the buffer drive, where the file holds neither them nor the whole new contents; the copies of
// files that are whole (or gone, or replaced since) are dropped or left. The paths of the files
// given back, to be told to the person.
std::vector<std::string> Give_Back_Earlier_Contents();

// Removes what runs that were killed or crashed left beside `target`: the files under the
// names Create_Work_File_Beside gives, and the empty ones under the hidden names a new file
// may have on its way there (".NAME.partial.new" with the process and a count), that are
// regular files of this user, are held by no running program and open in no process, and
// that bear the mark the program gives its work files as it makes them (an extended
// attribute); on a file system without extended attributes, that `is_leftover` recognises
// as made by the program instead. One look at the open files of all processes serves every
// leftover. Each is held by this call from before it is looked at until it is removed, and
// only while its name still leads to it. The hold is an exclusive lock on the file opened for writing, as
// network file systems, which keep such locks on the server, require. Returns how many
// were removed.
int Remove_Leftover_Work_Files(const char* target, const std::function<bool(const char* path)>& is_leftover);
