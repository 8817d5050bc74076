// Derived file names: extension changes and folder joins, bounded by the caller's buffer.
//
// Paths use "/". An extension is only ever looked for inside the last path component, so a
// point in a folder name ("/data/run.2/site") never decides where a derived file goes. Every
// routine writes at most `capacity` bytes including the terminating zero; when the result
// would not fit it returns File_Name_Too_Long and leaves its output unchanged. 0 is success.
#pragma once
#include <cstddef>

// Room of the program's path buffers.
constexpr size_t Path_Capacity = 1024;

enum : int { File_Name_Too_Long = 1 };

// Cuts the path at the last "." of its last component and appends `extension` (which holds
// its own point, as ".inv"); a file name without a point gets the extension appended.
int change_extension(char* path, const char* extension, size_t capacity = Path_Capacity);

// The same, written into `output`; `input` is left as it is (it may be `output` itself).
int change_extension_copy(char* output, const char* input, const char* extension,
                          size_t capacity = Path_Capacity);

// Appends `extension` only when the file name (after the last "/") has no point.
int replace_extension(char* path, const char* extension, size_t capacity = Path_Capacity);

// The proposed name of an export or analysis file: `source` cut at the last "." of its last
// component (a "." that starts the component is part of the name, as in "/data/.survey")
// followed by `suffix` ("_model.xyz"), into `destination` (which may be `source` itself).
int Add_File_Suffix(char* destination, const char* source, const char* suffix,
                    size_t capacity = Path_Capacity);

// `folder`, one "/" unless it already ends with one, then `name`, into `output` (which may
// be `folder` itself but not `name`). An empty folder gives the name alone.
int join_path(const char* folder, const char* name, char* output,
              size_t capacity = Path_Capacity);
