// Fixed drives as folders.
//
// The program chooses its buffer folder among drive letters. On Linux a letter maps to a
// folder through KELVORA_DRIVES ("C=/path;D=/other"); without it, drive C is the user's
// cache folder ${XDG_CACHE_HOME:-$HOME/.cache}/kelvora, created when missing. A mapped folder
// that is missing is created too (with its parents). A letter is a fixed drive when it is
// mapped and its folder exists. Roots end with "/".
#pragma once
#include <cstdint>
#include <string>

// Letter index 0 = A .. 25 = Z; bit i set when the letter is mapped.
uint32_t Logical_Drive_Mask();
bool Is_Fixed_Drive(int letter_index);
// "<folder>/" for a mapped letter, else "".
std::string Drive_Root(int letter_index);
// Free bytes available to this user on the drive, or 0 when it is not a fixed drive.
int64_t Drive_Free_Bytes(int letter_index);
// Letter index of a path's drive: the mapped root that holds it, or -1.
int Drive_Of_Path(const std::string& path);

// Test hooks: replace the table (same syntax as KELVORA_DRIVES; empty re-reads the
// environment) and pretend a drive has a given free space (negative clears it).
void Set_Drive_Table(const std::string& table);
void Set_Drive_Free_Bytes_Override(int letter_index, int64_t bytes);
void Clear_Drive_Overrides();

// The folder drive C stands for when no drive table maps it ("<cache>/kelvora/"); the
// buffer folder falls back to it when the machine has no fixed drive at all.
std::string Default_Drive_C_Root();
