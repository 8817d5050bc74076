// The mesh generators' refusal: one "Mesh error" box naming the generator and the reason.
#pragma once
#include <cstdint>

// Shows "routine\nreason" in a "Mesh error" box (exclamation icon) and writes it to the
// trace; returns 1, the generators' failure code. The caller empties its own mesh state.
int32_t Show_Mesh_Error(const char* routine, const char* reason);
