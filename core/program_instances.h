// The program's two data sets: the main one every command works on, and the work copy of one
// segment of a large grid. Built explicitly at the start of the program, main first, so that
// their start-up messages come after the desktop exists; destroyed in the reverse order.
#pragma once

class Data_Set;

extern Data_Set* Data_set;
extern Data_Set* Data_sub;

// Builds Data_set then Data_sub; 0 on success, 1 when either could not be built.
int Create_Program_Data_Sets();
// Destroys Data_sub then Data_set.
void Destroy_Program_Data_Sets();
