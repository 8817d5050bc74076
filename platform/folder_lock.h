// Keeps two running copies of the program out of each other's work files.
//
// Work files have fixed names in the buffer folder. The first process to claim a folder
// holds an advisory lock on a file in it for the rest of its life and uses the folder as
// it is; a second process finds the lock taken and is given a subfolder "copy_2/" (then
// "copy_3/", ...) with its own lock. Claims from the same process return the same answer.
#pragma once
#include <string>

// Returns the folder this process should use for `folder` (which ends with "/"): the folder
// itself or one of its subfolders, created when needed; empty when nothing could be claimed.
std::string Claim_Buffer_Folder(const std::string& folder);
