// The finite-element Jacobian from stored forward-model files, for 1,000 data on 2,000 model
// blocks, 4,000 on 8,000 and 16,000 on 32,000, in memory mode and in disk mode in the same run,
// and the transposed read of the largest Jacobian file.
//
// The mesh is a lattice of hexahedra, eight to a model block (blocks of 2 x 2 x 2 elements,
// ten layers), so the coupling entries T and the mesh nodes both grow with the blocks. The
// stored files are those a forward model leaves: "jacobfx.tmp" with 32 coefficients per
// element and "potentials_nodes.bin" with the node potentials of 100 electrodes (values that
// stand for potentials; the work does not depend on them). The data are dipole-dipole
// measurements, 16 per current dipole, so most are computed four at a time (hit class 4), as
// in a real survey. Only the Jacobian is timed; the files are laid out again before each
// iteration because it deletes them.
//
// Counters: `rows_per_s`, `ns_per_entry` (time over data x blocks: constant when the time
// grows linearly in data x blocks), `peak_MiB` against `base_MiB` (resident memory, the peak
// reset before the iteration), `file_MiB` ("grrowt"), `potentials_MiB` and the mesh nodes.
// `BM_Transposed_Read` reads the largest "grrowt" into model-major order.
#include "core/data_set.h"
#include "jacobian/finite_element_jacobian.h"
#include "jacobian/jacobian_files.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr double mib = 1024.0 * 1024.0;
constexpr int32_t Electrodes = 100;
constexpr int32_t Data_Per_Source = 16;

struct Size {
    int32_t data, bx, by, bz;
    int32_t blocks() const { return bx * by * bz; }
};
const Size sizes[] = {{1000, 20, 10, 10}, {4000, 40, 20, 10}, {16000, 80, 40, 10}};

std::string Work_Folder()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelvora_jacobian_bench";
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

void Write_Floats(const std::string& path, int64_t count, float first, float step)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<float> chunk(1 << 20);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(count - done, int64_t(chunk.size()));
        for (int64_t k = 0; k < n; ++k) chunk[size_t(k)] = first + step * float((done + k) % 1000);
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(n * 4));
        done += n;
    }
}

// A data set with the lattice mesh, its element map, the data and the stored files of one size.
struct Jacobian_Case {
    Data_Set* ds = nullptr;
    std::vector<float> rt, rm;
    std::string folder = Work_Folder();

    explicit Jacobian_Case(const Size& size)
    {
        ds = Create_Data_Set();
        if (!ds) return;
        ds->Set_Temporary_File_Names(folder.c_str());
        ds->nbatch = 1;
        ds->Data_lim_sys.ssd_cache = 2.0;
        const int32_t nx = 2 * size.bx + 1, ny = 2 * size.by + 1, nz = 2 * size.bz + 1;
        const int32_t nmodel = size.blocks();
        Model_Grid& g = ds->Model_grid;
        g.nmodel_blocks = nmodel;
        SemiStructured& ss = ds->Semistructured;
        ss.number_nodes_ss = nx * ny * nz;
        ss.number_elements = 8 * nmodel;
        ss.total_blocks_model = nmodel;
        ss.elements = Allocate_Array<Mesh_Element>(size_t(ss.number_elements) + 1);
        ss.Jacobian_ia = Allocate_Array<int32_t>(size_t(nmodel) + 1);
        ss.Jacobian_ja = Allocate_Array<int32_t>(size_t(ss.number_elements) + 1);
        ss.vtemp_start = Allocate_Array<int64_t>(size_t(ss.number_elements) + 1);
        auto node = [&](int32_t i, int32_t j, int32_t k) { return 1 + i + nx * (j + ny * k); };
        int32_t e = 0;
        for (int32_t b = 0; b < nmodel; ++b) {
            const int32_t bi = b % size.bx, bj = (b / size.bx) % size.by, bk = b / (size.bx * size.by);
            ss.Jacobian_ia[b] = e + 1;
            for (int32_t s = 0; s < 8; ++s, ++e) {
                const int32_t i = 2 * bi + (s & 1), j = 2 * bj + ((s >> 1) & 1), k = 2 * bk + (s >> 2);
                Mesh_Element& el = ss.elements[e];
                el.nnodes = 8;
                const int32_t corners[8] = {node(i, j, k),         node(i, j, k + 1),         node(i + 1, j, k + 1),
                                            node(i + 1, j, k),     node(i, j + 1, k),         node(i, j + 1, k + 1),
                                            node(i + 1, j + 1, k + 1), node(i + 1, j + 1, k)};
                std::copy(corners, corners + 8, el.node);
                ss.Jacobian_ja[e] = e + 1;
                ss.vtemp_start[e + 1] = ss.vtemp_start[e] + 32;
            }
        }
        ss.Jacobian_ia[nmodel] = e + 1;
        ss.size_vtemp = ss.vtemp_start[ss.number_elements];

        Potential_Pairs& store = g.Potential_pairs;
        store.Allocate_Offsets(Electrodes);
        for (int32_t x = 0; x < Electrodes; ++x) store.offset_pot[x] = int64_t(x) * ss.number_nodes_ss;

        ds->mdata = size.data;
        ds->data_point = Allocate_Array<Data_Point>(size_t(size.data) + 1);
        for (int32_t i = 0; i < size.data; ++i) {
            Data_Point& d = ds->data_point[i];
            const int32_t c = (i / Data_Per_Source) % (Electrodes - 2), k = i % Data_Per_Source;
            d.num_elec = 4;
            d.nc1 = c;
            d.nc2 = c + 1;
            d.np1 = (c + 2 + k) % Electrodes;
            d.np2 = (c + 3 + k) % Electrodes;
            d.gfacm = 1e-3;
        }
        rt.assign(size_t(nmodel) + 1, 100.0f);
        rm.assign(size_t(size.data) + 1, 100.0f);
        ds->LS_method.diag_hessian_res = Allocate_Array<double>(size_t(nmodel) + 1);
        Write_Floats(folder + "jacobfx.keep", ss.size_vtemp, 0.01f, 0.001f);
        Write_Floats(folder + "potentials.keep", int64_t(Electrodes) * ss.number_nodes_ss, 1.0f, 0.0001f);
    }

    ~Jacobian_Case()
    {
        if (ds) {
            Release_Array(ds->data_point);
            Destroy_Data_Set(ds);
        }
        std::filesystem::remove(folder + "jacobfx.keep");
        std::filesystem::remove(folder + "potentials.keep");
    }

    void Lay_Out_Files() const
    {
        using std::filesystem::copy_options;
        std::filesystem::copy_file(folder + "jacobfx.keep", ds->LS_method.jacobfx_file,
                                   copy_options::overwrite_existing);
        std::filesystem::copy_file(folder + "potentials.keep", ds->potentials_nodes, copy_options::overwrite_existing);
    }
};

void BM_FE_Jacobian(benchmark::State& state)
{
    const Size& size = sizes[state.range(0)];
    const int32_t memory = int32_t(state.range(1));
    Jacobian_Case c(size);
    if (!c.ds) {
        state.SkipWithError("no data set");
        return;
    }
    c.ds->Model_grid.always_load_potentials_Jacobian_ram = memory;
    const double base = double(Resident_Memory()) / mib;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.Lay_Out_Files();
        Reset_Peak_Resident_Memory();
        state.ResumeTiming();
        if (Finite_Element_Jacobian_Real_data_ss(*c.ds, 0, c.rt.data(), c.rm.data(), nullptr) != 0) {
            state.SkipWithError("the Jacobian failed");
            break;
        }
        peak = std::max(peak, double(Peak_Resident_Memory()) / mib);
    }
    int64_t file = 0;
    {
        std::error_code ignored;
        file = int64_t(std::filesystem::file_size(c.ds->grrowt, ignored));
    }
    const double entries = double(size.data) * size.blocks();
    state.counters["data"] = size.data;
    state.counters["blocks"] = size.blocks();
    state.counters["nodes"] = c.ds->Semistructured.number_nodes_ss;
    state.counters["memory_mode"] = memory;
    state.counters["rows_per_s"] = benchmark::Counter(double(size.data), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_entry"] =
        benchmark::Counter(entries * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MiB"] = peak;
    state.counters["base_MiB"] = base;
    state.counters["file_MiB"] = double(file) / mib;
    state.counters["potentials_MiB"] = 4.0 * Electrodes * c.ds->Semistructured.number_nodes_ss / mib;
    state.SetComplexityN(int64_t(entries));
}

// The largest Jacobian file read in model-major order, as the normal equations read it.
void BM_Transposed_Read(benchmark::State& state)
{
    const Size& size = sizes[2];
    const std::string folder = Work_Folder(), path = folder + "grrowt";
    const int64_t values = int64_t(size.data) * size.blocks();
    std::error_code ignored;
    if (int64_t(std::filesystem::file_size(path, ignored)) != 4 * values) {
        Jacobian_Case c(size);
        c.Lay_Out_Files();
        if (!c.ds || Finite_Element_Jacobian_Real_data_ss(*c.ds, 0, c.rt.data(), c.rm.data(), nullptr) != 0) {
            state.SkipWithError("no Jacobian file");
            return;
        }
    }
    float* destination = Allocate_Array<float>(size_t(values));
    const double base = double(Resident_Memory()) / mib;
    for (auto _ : state) {
        Reset_Peak_Resident_Memory();
        if (Read_Jacobian_Change_Ordering(path.c_str(), size.data, size.blocks(), destination) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.counters["file_MiB"] = 4.0 * double(values) / mib;
    state.counters["MiB_per_s"] =
        benchmark::Counter(4.0 * double(values) / mib, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
    state.counters["base_MiB"] = base;
    Release_Array(destination);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_FE_Jacobian)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"size", "memory"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_Transposed_Read)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
