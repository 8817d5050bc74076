// The electrode potentials store: random access to the source-pair potentials of the last
// forward solve (see Potential_Pairs in core/model_grid.h).
//
// The pair (a, b), a < b, is value offset_v[a - 1] + b - a - 1 of the file. Below 100,000
// sources the whole real file is loaded; otherwise every look-up is a seek and a 4-byte read.
// A look-up never reaches outside the table: a = b, a source outside the table or an index
// beyond the file's length gives 0 and marks the store, and so does a read that comes back
// short, so the calculation that asked can report the file as unusable instead of using a
// value that was never written.
#include "core/model_grid.h"

#include "core/chunked_file_io.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/file_io.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t Disk_Mode_Sources = 100000;

} // namespace

void Potential_Pairs::Load_Electrode_Potentials(int32_t n, const char* path)
{
    Release_Array(potentials);
    use_file = 1;
    if (n >= Disk_Mode_Sources || kpot < 0) return;
    potentials = Allocate_Array<float>(size_t(kpot) + 1);
    if (!potentials) return;
    Update_Progress("Reading potentials for apparent restsivity", 0);
    FILE* stream = std::fopen(path, "rb");
    const int64_t got = stream ? read_floats_chunked(stream, potentials, kpot) : -1;
    if (stream) std::fclose(stream);
    Update_Progress("End reading potentials for apparent restsivity", 0);
    if (got != kpot) {
        // A missing or short file: the disk mode meets the same file and reports it.
        Release_Array(potentials);
        return;
    }
    use_file = 0;
    Trace_Line("Electrode to electrode potentials loaded to memory. Number electrodes %d. kpot %lld  File %s\n", n,
               static_cast<long long>(kpot), path);
}

int64_t Potential_Pairs::Pair_Index(int32_t a, int32_t b) const
{
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    if (lo < 1 || lo == hi || hi > nelecs || lo > offset_capacity || !offset_v) return -1;
    const int64_t k = offset_v[lo - 1] + hi - lo - 1;
    return k >= 0 && k < kpot ? k : -1;
}

float Potential_Pairs::Get_Potential_Memory(int32_t a, int32_t b)
{
    const int64_t k = Pair_Index(a, b);
    if (k < 0 || !potentials) {
        read_failed = 1;
        return 0.0f;
    }
    return potentials[k];
}

float Potential_Pairs::Get_Potential_Disk(int32_t a, int32_t b)
{
    const int64_t k = Pair_Index(a, b);
    float value = 0.0f;
    if (k < 0 || Seek_Read_Floats(file_handle, 1, k, 0, &value) != 4) {
        read_failed = 1;
        return 0.0f;
    }
    return value;
}

int32_t Potential_Pairs::Open(const char* name)
{
    read_failed = 0;
    if (use_file != 1) {
        use_file = 0;
        file_handle = No_File;
        return 0;
    }
    Close_File();
    file_handle = Open_File_For_Reading(name);
    return file_handle == No_File ? 1 : 0;
}

int32_t Potential_Pairs::Open_Real()
{
    return Open(file_name_real);
}

int32_t Potential_Pairs::Open_Imag()
{
    return Open(file_name_imag);
}

void Potential_Pairs::Close_File()
{
    ::Close_File(file_handle);
    file_handle = No_File;
}

int32_t Potential_Pairs::Allocate_Offsets(int64_t n)
{
    if (n <= offset_capacity && offset_v && offset_pot) return 0;
    Release_Array(offset_v);
    Release_Array(offset_pot);
    offset_capacity = 0;
    offset_v = Allocate_Array<int64_t>(size_t(n) + 1);
    offset_pot = Allocate_Array<int64_t>(size_t(n) + 1);
    if (!offset_v || !offset_pot) {
        Release_Array(offset_v);
        Release_Array(offset_pot);
        return 1;
    }
    offset_capacity = n;
    return 0;
}

void Potential_Pairs::Release_Arrays()
{
    Close_File();
    Release_Array(potentials);
    Release_Array(offset_v);
    Release_Array(offset_pot);
    offset_capacity = 0;
    Release_Array(datum_volt_real);
    Release_Array(datum_volt_imag);
    Release_Array(datum_geometric_factor);
    datum_capacity = 0;
}

int32_t Potential_Pairs::Allocate_Datum_Arrays(int64_t n)
{
    if (n <= datum_capacity && datum_volt_real && datum_volt_imag && datum_geometric_factor) return 0;
    Release_Array(datum_volt_real);
    Release_Array(datum_volt_imag);
    Release_Array(datum_geometric_factor);
    datum_capacity = 0;
    datum_volt_real = Allocate_Array<float>(size_t(n) + 1);
    datum_volt_imag = Allocate_Array<float>(size_t(n) + 1);
    datum_geometric_factor = Allocate_Array<float>(size_t(n) + 1);
    if (!datum_volt_real || !datum_volt_imag || !datum_geometric_factor) {
        Release_Array(datum_volt_real);
        Release_Array(datum_volt_imag);
        Release_Array(datum_geometric_factor);
        return 1;
    }
    datum_capacity = n;
    return 0;
}

void Model_Grid::Free_Potential_Pairs_Arrays()
{
    Release_Array(Potential_pairs.potentials);
}
