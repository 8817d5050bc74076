// The mesh every inversion uses after settings are read: the extended adaptive
// semi-structured mesh.
#include "core/data_set.h"

void Data_Set::Set_Adaptive_Mesh_Type()
{
    Semistructured.type_ss_mesh = 3;
    Semistructured.type_ss_ver = 2;
    Semistructured.adjust_buffer_nodes = 1;
}
