// What the program asks of the machine: memory, time, its own location and folders.
#pragma once
#include <cstdint>
#include <string>

// Installed physical memory in bytes (MemTotal), or the test override when one is set.
int64_t Total_Physical_Memory();
// Memory available to a new allocation in bytes (MemAvailable).
int64_t Available_Physical_Memory();
// Resident memory of this process now and at its peak, in bytes; the peak can be started
// anew from the present figure (for measuring one stretch of work).
int64_t Resident_Memory();
int64_t Peak_Resident_Memory();
void Reset_Peak_Resident_Memory();
// Tests replace the installed memory the limits are computed from; 0 restores the real one.
void Set_Total_Physical_Memory_Override(int64_t bytes);

// Milliseconds from a monotonic clock (wraps like a 32-bit tick count would not: 64 bits).
uint64_t Tick_Count();

// Full path of the running program file ("/proc/self/exe"); tests may override it.
std::string Program_File_Path();
void Set_Program_File_Path_Override(const std::string& path);

std::string Current_Folder();
bool Set_Current_Folder(const std::string& folder);

// OpenMP's default thread count.
int Maximum_Thread_Count();
