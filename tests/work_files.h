// Whether a save left nothing of its own beside its file: no name the program gives its work
// files is there.
#pragma once
#include "platform/file_replacement.h"

#include <filesystem>
#include <string>

inline bool No_Work_File_Beside(const std::string& target)
{
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error))
        if (Is_Work_File_Name(e.path().c_str(), target.c_str())) return false;
    return true;
}
