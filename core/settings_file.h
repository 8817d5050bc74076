// The settings file "tellumap.ini": a few System_Config values kept from run to run.
#pragma once

class System_Config;

// Writes the settings of `config` into `folder` (joined with "tellumap.ini"); silent when the
// file cannot be written.
void Write_Settings_File(const System_Config& config, const char* folder);

// Looks up one key of a profile file (sections and keys compare without regard to case);
// copies at most capacity - 1 characters of the value, or the default when absent.
void Read_Profile_String(const char* path, const char* section, const char* key, const char* default_value,
                         char* value, int capacity);
