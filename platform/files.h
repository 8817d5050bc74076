// Small file-system services the program's start-up and clean-up use.
#pragma once
#include <cstdio>
#include <string>

// Creates the folder (and missing parents); an existing folder is no error.
bool Create_Folder(const std::string& folder);
// The folder for this user's work files at `folder` (which ends with "/"), created when
// missing: `folder` itself when it is a real folder of this user that no one else may write
// to; when another user's folder, one open to others or a link stands there, a folder of this
// user beside it ("<name>_<user id>/", or a fresh "<name>_XXXXXX/"). Any other entry (a plain
// file) is left for the caller's test to report, and `folder` is returned.
std::string Own_Work_Folder(const std::string& folder);
// Creates (or truncates) a file for writing and closes it again: the buffer-folder test.
bool Create_Test_File(const std::string& path);
// Deletes a file; false when it did not exist or could not be deleted.
bool Delete_File(const std::string& path);
bool File_Exists(const std::string& path);

// A work file of the buffer folder made fresh for writing ("w" or "wb"): whatever stands under
// the name (a file, or a link, which is removed itself and never followed) goes first, and the
// new file is created exclusively, so nothing a link names is ever written. Null on failure.
std::FILE* Create_Work_File(const char* path);
// The same work file opened to append to it (created when missing); a link is not followed.
std::FILE* Append_Work_File(const char* path);
