// Older call form of the nested-dissection ordering over the installed library; see
// metis_adapter.h.
#include "platform/metis_adapter.h"

#include <metis.h>

static_assert(METIS_OK == Metis_Status_Ok, "the library's success status");

static_assert(sizeof(idx_t) == sizeof(int32_t), "the ordering library must use 32-bit indices");

int32_t METIS_NodeND_v4(int32_t n, int32_t* xadj, int32_t* adjncy, int32_t numbering, const int32_t* options,
                        int32_t* perm, int32_t* iperm)
{
    (void)options; // the older defaults are the library's defaults
    idx_t settings[METIS_NOPTIONS];
    METIS_SetDefaultOptions(settings);
    settings[METIS_OPTION_NUMBERING] = numbering == 1 ? 1 : 0;
    idx_t vertices = n;
    return METIS_NodeND(&vertices, xadj, adjncy, nullptr, settings, perm, iperm);
}
