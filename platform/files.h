// Small file-system services the program's start-up and clean-up use.
#pragma once
#include <string>

// Creates the folder (and missing parents); an existing folder is no error.
bool Create_Folder(const std::string& folder);
// Creates (or truncates) a file for writing and closes it again: the buffer-folder test.
bool Create_Test_File(const std::string& path);
// Deletes a file; false when it did not exist or could not be deleted.
bool Delete_File(const std::string& path);
bool File_Exists(const std::string& path);
