// Derived file names: extension changes and folder joins, bounded by the caller's buffer.
#include "core/file_names.h"

#include <cstring>

namespace {

// Length of the path without the extension of its last component.
size_t Stem_Length(const char* path)
{
    const size_t length = std::strlen(path);
    for (size_t i = length; i > 0; --i) {
        const char c = path[i - 1];
        if (c == '/') break;
        if (c == '.') return i - 1;
    }
    return length;
}

} // namespace

int Add_File_Suffix(char* destination, const char* source, const char* suffix, size_t capacity)
{
    size_t stem = Stem_Length(source);
    // A point that opens the file name does not start an extension.
    if (stem < std::strlen(source) && (stem == 0 || source[stem - 1] == '/')) stem = std::strlen(source);
    const size_t suffix_length = std::strlen(suffix);
    if (stem + suffix_length + 1 > capacity) return File_Name_Too_Long;
    std::memmove(destination, source, stem);
    std::memcpy(destination + stem, suffix, suffix_length + 1);
    return 0;
}

int change_extension_copy(char* output, const char* input, const char* extension,
                          size_t capacity)
{
    const size_t stem = Stem_Length(input);
    const size_t extension_length = std::strlen(extension);
    if (stem + extension_length + 1 > capacity) return File_Name_Too_Long;
    std::memmove(output, input, stem);
    std::memcpy(output + stem, extension, extension_length + 1);
    return 0;
}

int change_extension(char* path, const char* extension, size_t capacity)
{
    return change_extension_copy(path, path, extension, capacity);
}

int replace_extension(char* path, const char* extension, size_t capacity)
{
    const size_t length = std::strlen(path);
    if (Stem_Length(path) != length) return 0; // the file name has its own extension
    const size_t extension_length = std::strlen(extension);
    if (length + extension_length + 1 > capacity) return File_Name_Too_Long;
    std::memcpy(path + length, extension, extension_length + 1);
    return 0;
}

int join_path(const char* folder, const char* name, char* output, size_t capacity)
{
    const size_t folder_length = std::strlen(folder);
    const size_t name_length = std::strlen(name);
    // An empty folder means the current one: no separator, which would make the name
    // absolute.
    const bool add_separator = folder_length > 0 && folder[folder_length - 1] != '/';
    const size_t total = folder_length + (add_separator ? 1 : 0) + name_length;
    if (total + 1 > capacity) return File_Name_Too_Long;
    std::memmove(output, folder, folder_length);
    size_t at = folder_length;
    if (add_separator) output[at++] = '/';
    std::memmove(output + at, name, name_length + 1);
    return 0;
}
