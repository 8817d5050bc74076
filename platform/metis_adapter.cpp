// Older call form of the nested-dissection ordering over the installed library; see
// metis_adapter.h.
#include "platform/metis_adapter.h"

#include "platform/nested_dissection.h"
#include "platform/system_info.h"

#include <metis.h>

static_assert(METIS_OK == Metis_Status_Ok, "the library's success status");

static_assert(sizeof(idx_t) == sizeof(int32_t), "the ordering library must use 32-bit indices");

int32_t METIS_NodeND_v4(int32_t n, int32_t* xadj, int32_t* adjncy, int32_t numbering, const int32_t* options,
                        int32_t* perm, int32_t* iperm)
{
    (void)options; // the older defaults are the library's defaults
    return Nested_Dissection_Order(n, xadj, adjncy, numbering == 1 ? 1 : 0, Maximum_Thread_Count(), perm, iperm);
}
