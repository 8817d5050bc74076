// The two data sets of the program; see program_instances.h.
#include "core/program_instances.h"
#include "core/data_set.h"

Data_Set* Data_set = nullptr;
Data_Set* Data_sub = nullptr;

int Create_Program_Data_Sets()
{
    Data_set = Create_Data_Set();
    Data_sub = Create_Data_Set();
    return (Data_set && Data_sub) ? 0 : 1;
}

void Destroy_Program_Data_Sets()
{
    Destroy_Data_Set(Data_sub);
    Data_sub = nullptr;
    Destroy_Data_Set(Data_set);
    Data_set = nullptr;
}
