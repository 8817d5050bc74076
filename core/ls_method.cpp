// Defaults of the least-squares settings.
#include "core/ls_method.h"

#include "platform/memory.h"

#include <type_traits>

// Derives dependent inversion settings from the member defaults and manages the arrays the object
// owns. Compression tables grow on demand against recorded capacities, which return to zero when
// the arrays are released. The destructor frees everything through both release routines.
LS_Method::LS_Method()
{
    // The copies take the values set before them.
    fmarq1_copy = fmarq1;
    transformed_time_damping = cross_time_damping;
    cross_time_damping_tenth = cross_time_damping * 0.1f;
    transformed_roughness_damping = fmarq1;
    transformed_reference_damping = wsdamp;
    layer_damping_weights[0] = 1.0f;
    // Each weight is 0.6 of the previous one: 1, 0.6, 0.36, down to about 0.078 at index 5, the
    // last slot, so a count above 5 would overrun the array.
    for (int i = 1; i <= layer_damping_count; ++i) layer_damping_weights[i] = layer_damping_weights[i - 1] * 0.6f;
}

LS_Method::~LS_Method() { Free_All_Arrays(); }

void LS_Method::Free_Compression_Tables()
{
    Release_Array(wave_index);
    Release_Array(numwave_ip);
    Release_Array(numwave);
    wave_index_capacity = numwave_capacity = numwave_ip_capacity = 0;
}

int32_t LS_Method::Allocate_Compression_Tables(int64_t rows, int32_t transform_length)
{
    // The old table goes before the new one is requested, so its contents are lost and a failure
    // leaves null with capacity 0.
    auto grow = [](auto*& table, int64_t& capacity, int64_t wanted) {
        if (table && capacity >= wanted) return true;
        Release_Array(table);
        capacity = 0;
        table = Allocate_Array<std::remove_reference_t<decltype(*table)>>(size_t(wanted));
        if (table) capacity = wanted;
        return table != nullptr;
    };
    // The chain stops at the first failure; tables already obtained stay allocated.
    const bool ok = grow(wave_index, wave_index_capacity, int64_t(transform_length) + 2) &&
                    grow(numwave, numwave_capacity, rows + 1) && grow(numwave_ip, numwave_ip_capacity, rows + 1);
    return ok ? 0 : 1;
}

void LS_Method::Free_All_Arrays()
{
    Free_Compression_Tables();
    Free_LS_Arrays();
}

void LS_Method::Free_LS_Arrays()
{
    Release_Array(diag_hessian_res);
    Release_Array(diag_hessian_ip);
    Release_Array(diag_hessian_third);
    Release_Array(damp_ac);
    Release_Array(damp_ac_ip);
    Release_Array(diagonal);
    Release_Array(diagonal_second);
    Release_Array(diagonal_ip);
    Release_Array(shift_diag);
    // Shared with Free_Compression_Tables; the cleared pointer makes a second release do nothing.
    Release_Array(wave_index);
    wave_index_capacity = 0;
    Release_Array(filter_rowptr);
    Release_Array(time_filter_rowptr);
    Release_Array(filter_col);
    Release_Array(time_filter_col);
    Release_Array(time_filter_val);
    Release_Array(filter_val);
    Release_Array(filter_val_ip);
    filter_entry_capacity = time_filter_capacity = 0;
}
