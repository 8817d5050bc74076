// The finite-element Jacobian of a real forward model (see finite_element_jacobian.h).
//
// The data are walked in order, group by group: a datum alone, or two or four data that
// share their current source (the hit classes), whose source coupling the group's first datum
// has kept. Rows collect in a buffer of ngr rows (plus slack for a last group of four) that is
// written in one call when full and after the last datum; each written block enters the
// diagonal of J^T J exactly once. With the potentials in memory the groups up to the next
// write of the buffer are computed as one batch (their vectors side by side, then one loop
// over the model blocks for all of them), which keeps every thread busy where a parallel
// loop per group left most of them waiting; the rows are the same floats. The node potentials are read whole into memory when they
// fit in nine tenths of the free memory, else row by row from the file.
//
// Every failure is reported once, in its own box, and ends the call with 1; what the call
// holds is released and its files closed on every exit.
#include "jacobian/finite_element_jacobian.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"
#include "jacobian/element_sensitivity.h"
#include "jacobian/jacobian_files.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* Potentials_Prefix = "Finite-element method. Read potentials data values.";
constexpr const char* Memory_Caption = "Memory Error ipcmplx==0";


// Everything one call holds; released and closed on every exit.
struct Jacobian_Work {
    float* gfacm = nullptr;
    int64_t* starts = nullptr;
    int32_t* table = nullptr;
    int32_t* classes = nullptr;
    float* coupling = nullptr;
    float* vtemp = nullptr;
    float* potentials = nullptr;
    float* work = nullptr;
    float* rows = nullptr;
    float* rows_spare = nullptr;
    float* rows_b = nullptr;
    float* receivers = nullptr;
    float* receivers_b = nullptr;
    float* source = nullptr;
    File_Handle output = No_File;
    File_Handle direction = No_File;
    File_Handle potentials_file = No_File;

    void Close_Files()
    {
        Close_File(output);
        Close_File(direction);
        Close_File(potentials_file);
        output = direction = potentials_file = No_File;
    }
    ~Jacobian_Work()
    {
        Close_Files();
        for (float** a : {&gfacm, &coupling, &vtemp, &potentials, &work, &rows, &rows_spare, &rows_b, &receivers,
                          &receivers_b, &source})
            Release_Array(*a);
        Release_Array(starts);
        Release_Array(table);
        Release_Array(classes);
    }
};

int32_t Report_Output_Not_Created(const Data_Set& ds, const char* name, Window* window)
{
    char text[700];
    std::snprintf(text, sizeof text, "Error in creating FEM Jacobian file %s", name);
    Update_Progress(text, 0);
    if (!ds.nbatch) Jacobian_Box(window, "FEM Jacobian Message", Box_Ok | Box_Icon_Exclamation,
                                 "Error in creating file\n%s", name);
    return 1;
}

// "grrowt_b" behind the amplitude rows of "grrowt", one row at a time. 0, or 1 after a box
// when a file cannot be opened or a row cannot be read or written whole.
int32_t Append_Direction_Rows(const Data_Set& ds, int32_t mdata, int32_t nmodel, float* row, Window* window)
{
    if (Append_Jacobian_File_Rows(ds.grrowt, ds.grrowt_b, mdata, nmodel, row)) return 0;
    Jacobian_Box(window, "FEM Jacobian Message", Box_Ok | Box_Icon_Exclamation,
        "Error in appending the direction rows of\n%s\nto\n%s", ds.grrowt_b, ds.grrowt);
    return 1;
}

// Groups per batch: their potential vectors (5 n floats each) in at most 256 MiB, and at
// most 32 groups.
int32_t Batch_Slots(int64_t n)
{
    const int64_t per_group = (5 * n + 16) * 4;
    return int32_t(std::clamp<int64_t>((int64_t(256) << 20) / per_group, 1, 32));
}

int32_t Jacobian_Steps(Data_Set& ds, int32_t first, const float* rt, const float* rm, Window* window,
                       Jacobian_Work& w)
{
    SemiStructured& ss = ds.Semistructured;
    Model_Grid& g = ds.Model_grid;
    const int32_t mdata = ds.mdata, nmodel = g.nmodel_blocks;
    const int64_t n = ss.number_nodes_ss;
    const bool vector = ds.array2 == 16;
    // Direction rows exist only for vector arrays with a direction component.
    const bool direction = vector && ds.LS_method.vector_use_direction_component == 1;
    double* diagonal = ds.LS_method.diag_hessian_res;

    // 1-2. The data's geometric terms, the block starts of the kept coupling, the element table.
    Update_Progress("FEM Jacobian matrix calculation.", 0);
    if (mdata < 1 || nmodel < 1 || n < 1 || !ss.elements || !ss.vtemp_start || !ss.Jacobian_ia ||
        ss.total_blocks_model < nmodel || (vector && !ds.vector_datum)) {
        Jacobian_Box(window, "Error Message", Box_Ok | Box_Icon_Exclamation,
            "The finite-element Jacobian cannot be calculated:\nthe mesh, its element coefficients or the data "
            "records are missing.\nData %d, model blocks %d, mesh blocks %d, nodes %lld.",
            mdata, nmodel, ss.total_blocks_model, static_cast<long long>(n));
        return 1;
    }
    w.gfacm = Allocate_Array<float>(size_t(mdata) + 1);
    w.starts = Allocate_Array<int64_t>(size_t(nmodel) + 1);
    w.table = Allocate_Array<int32_t>(9 * size_t(ss.number_elements) + 1);
    w.classes = Allocate_Array<int32_t>(size_t(mdata) + 1);
    if (!w.gfacm || !w.starts || !w.table || !w.classes) {
        Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
            "Insufficient memory for the data and element tables\nin Finite_Element_Jacobian_Real_data_ss\n"
            "mdata %d number_elements %d",
            mdata, ss.number_elements);
        return 1;
    }
    for (int32_t i = 0; i < mdata; ++i) w.gfacm[i] = float(ds.data_point[i].gfacm);
    const int64_t T = ss.Calculate_Finite_Element_Jacobian_ksort_block_ss(nmodel, w.starts);
    ss.Set_Elements_Nodes_List(w.table);

    // 3. The kept source coupling and the hit classes.
    int32_t h4 = 0;
    if (T > 0) {
        w.coupling = Allocate_Array<float>(size_t(T) + 16);
        if (!w.coupling) {
            Jacobian_Box(window, "Error Message", Box_Ok | Box_Icon_Exclamation, "Insufficient memory for cp18");
            return 1;
        }
        h4 = Check_Data_Electrode_Hits(ds, ds.data_point, w.classes);
    }

    // 4. The element coefficients; their file goes as soon as it is read.
    const int64_t size_vtemp = ss.size_vtemp;
    w.vtemp = Allocate_Array<float>(size_t(std::max<int64_t>(size_vtemp, 0)) + 1);
    if (!w.vtemp) {
        Jacobian_Box(window, "Error Message", Box_Ok | Box_Icon_Exclamation,
            "Cannot allocate memory for FEM\ncoupling coefficients. Size is %d.", int32_t(size_vtemp));
        return 1;
    }
    FILE* coefficients = Open_Stream_For_Reading(ds.LS_method.jacobfx_file);
    if (!coefficients) {
        beep_asterisk();
        Jacobian_Box(window, "Error Message", Box_Ok | Box_Icon_Exclamation,
            "Error in opening file with FEM coupling coefficients.\n%s", ds.LS_method.jacobfx_file);
        return 1;
    }
    const int64_t coefficients_read = read_floats_chunked(coefficients, w.vtemp, size_vtemp);
    std::fclose(coefficients);
    if (coefficients_read < size_vtemp) {
        beep_asterisk();
        Jacobian_Box(window, "Error Message", Box_Ok | Box_Icon_Exclamation,
            "Error in reading FEM coefficients file S\n%s\nNumber to read %lld.\nNumber actually read %lld.",
            ds.LS_method.jacobfx_file, static_cast<long long>(size_vtemp),
            static_cast<long long>(coefficients_read));
        return 1;
    }
    Delete_File(ds.LS_method.jacobfx_file);

    // 5-6. Memory or disk mode. Vector arrays keep their potentials in memory from now on.
    if (vector) g.always_load_potentials_Jacobian_ram = 1;
    int64_t file_bytes = 0;
    get_file_size(ds.potentials_nodes, file_bytes);
    // The file holds one vector of n values per solved source, whichever road wrote it.
    const int64_t R = file_bytes / (4 * n);
    const int64_t need = std::max<int64_t>(((R + 36) * n + 16 * int64_t(nmodel) + T) * 4, file_bytes);
    int64_t free_floats = 0;
    float free_gib = 0;
    const int64_t free_bytes = get_free_memory(free_floats, free_gib);
    int32_t memory_mode =
        vector || (g.always_load_potentials_Jacobian_ram == 1 && free_bytes > need * 10 / 9) ? 1 : 0;

    // 7. Memory mode: the whole file; no room falls back to disk mode.
    if (memory_mode) {
        const int64_t P = (R + 3) * n + 1;
        if (P < file_bytes / 4) {
            Jacobian_Box(window, "Mesh potential file error", Box_Ok | Box_Icon_Exclamation,
                "Error in size of mesh potential values file\n%s", ds.potentials_nodes);
            return 1;
        }
        w.potentials = Allocate_Array<float>(size_t(P));
        if (!w.potentials)
            memory_mode = 0;
        else if (Read_Potentials_For_Jacobian(ds.potentials_nodes, w.potentials, R, n, Potentials_Prefix) != 0)
            return Report_Potentials_Read(ds.nbatch != 0, ds.potentials_nodes, window);
    }
    // 8. Disk mode: room for the rows one group reads.
    const int32_t work_rows = h4 > 0 ? 12 : 6;
    if (!memory_mode) {
        w.work = Allocate_Array<float>(size_t(work_rows * n) + 1);
        if (!w.work) {
            Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
                "Insufficient memory for the potentials work area\nin Finite_Element_Jacobian_Real_data_ss\n"
                "%d*number_nodes %lld",
                work_rows, static_cast<long long>(n));
            return 1;
        }
    }

    // 9. The row buffer, with slack for a last group of four, and the potential vectors.
    int64_t values_per_block = 0;
    int32_t ngr = std::min(1024, Jacobian_Buffer_Rows(0, nmodel, mdata, values_per_block,
                                                      float(ds.Data_lim_sys.ssd_cache)));
    if (vector) ngr /= 2;
    // Two buffers of half the rows, one written while the other fills (step 12), take the
    // memory of one.
    if (!direction && ngr >= 32) ngr /= 2;
    int64_t row_values = (int64_t(ngr) + 5) * nmodel + 4;
    w.rows = Allocate_Array<float>(size_t(row_values));
    for (int32_t fallback : {64, 16}) {
        if (w.rows) break;
        ngr = fallback;
        row_values = (int64_t(ngr) + 5) * nmodel + 4;
        w.rows = Allocate_Array<float>(size_t(row_values));
    }
    if (!w.rows)
        Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
            "Insufficient memory for grtemp first pass\nin Finite_Element_Jacobian_Real_data_ss\nngr %d mem_gr %lld",
            ngr, static_cast<long long>(row_values));
    if (vector) {
        Trace_Line("Allocate Jacobian vector ngr %d\n", ngr);
        w.rows_b = Allocate_Array<float>(size_t(row_values));
        w.receivers_b = Allocate_Array<float>(4 * size_t(n) + 8);
    }
    // Potential vectors for a batch of groups, halved until they fit, down to one group. Disk
    // mode, chosen when memory is short, and vector arrays take one group at a time.
    int32_t slots = vector || !memory_mode ? 1 : Batch_Slots(n);
    for (;; slots /= 2) {
        w.receivers = Allocate_Array<float>(size_t(slots) * (4 * size_t(n) + 8));
        w.source = Allocate_Array<float>(size_t(slots) * (size_t(n) + 8));
        if ((w.receivers && w.source) || slots == 1) break;
        Release_Array(w.receivers);
        Release_Array(w.source);
    }
    if (!w.rows) {
        Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
            "Insufficient memory for grtemp\nin Finite_Element_Jacobian_Real_data_ss\nngr %d mem_gr %lld", ngr,
            static_cast<long long>(row_values));
        return 1;
    }
    if (vector && !w.rows_b) {
        Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
            "Insufficient memory for grtemp_b\nin Finite_Element_Jacobian_Real_data_ss\nngr %d mem_gr %lld", ngr,
            static_cast<long long>(row_values));
        return 1;
    }
    if (vector && !w.receivers_b) {
        Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
            "Insufficient memory for qdiff_b\nin Finite_Element_Jacobian_Real_data_ss\n4*number_nodes %lld",
            static_cast<long long>(4 * n));
        return 1;
    }
    if (!w.receivers) {
        Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
            "Insufficient memory for qdiff\nin Finite_Element_Jacobian_Real_data_ss\n4*number_nodes %lld",
            static_cast<long long>(4 * n));
        return 1;
    }
    if (!w.source) {
        Jacobian_Box(window, Memory_Caption, Box_Ok | Box_Icon_Question,
            "Insufficient memory for pdiff\nin Finite_Element_Jacobian_Real_data_ss\nnumber_nodes %lld",
            static_cast<long long>(n));
        return 1;
    }

    // 10. The output: "grrowt" anew, or in the segment mode "gradsplice.bin" appended to. A
    // single mesh always writes "grrowt", which the inversion reads.
    Update_Progress("Calculating element partial derivatives start..", 0);
    Delete_File(ds.grrowt);
    Delete_File(ds.grrowtip);
    const bool segment_mode = ds.use_single_jacobian_file_segments == 1 && g.num_splice_x * g.num_splice_y > 1;
    const char* output_name = segment_mode ? ds.gradsplice : ds.grrowt;
    w.output = segment_mode ? Open_Jacobian_File_For_Appending(output_name) : Create_File_For_Writing(output_name);
    if (w.output == No_File) return Report_Output_Not_Created(ds, output_name, window);

    // 11. Progress mask, the potentials file in disk mode, the fixed cells, the diagonal.
    Update_Progress("Calculating FEM partial derivatives..", 0);
    const int32_t mask = Progress_Mask_By_Nodes(n);
    if (!memory_mode) {
        Trace_Line("Reading electrodes potentials from disk for Jacobian calculation\n");
        w.potentials_file = Open_File_For_Reading(ds.potentials_nodes);
        if (w.potentials_file == No_File) {
            Jacobian_Box(window, "Error Message", Box_Ok | Box_Icon_Exclamation,
                "%s\nCannot find file with potential values in mesh.\n%s", Potentials_Prefix, ds.potentials_nodes);
            return 1;
        }
    }
    g.Check_Zero_Cell_Flags();
    if (diagonal) Zero_Double_Array(nmodel, diagonal);
    if (direction) {
        w.direction = Create_File_For_Writing(ds.grrowt_b);
        if (w.direction == No_File) return Report_Output_Not_Created(ds, ds.grrowt_b, window);
    }

    // 12. The groups.
    const Potential_Pairs& pairs = g.Potential_pairs;
    const Node_Potential_Store store{memory_mode, n, pairs.offset_pot, pairs.offset_capacity, w.potentials, R * n,
                                     w.potentials_file, w.work, work_rows};
    const Element_Kernel_Input mesh{ss.Jacobian_ia, ss.Jacobian_ja, w.starts, ss.vtemp_start, w.vtemp, w.table, nmodel};
    const Row_Factor_Input factors{ds.appres_inv, ds.data_error_present, float(ds.sp), rm, w.gfacm,
                                   ds.data_error_vector, ds.ydiff_factor};
    auto accumulate = [&](const float* rows, int32_t count) {
        if (diagonal && count > 0) Accumulate_Diagonal_Hessian(nmodel, count, rows, diagonal);
    };
    // The groups are taken in batches that end where the row buffer is written: the vectors
    // of every group of a batch first, then all their rows in one parallel loop, then the
    // buffer steps group by group as before.
    std::vector<Element_Group> batch;
    // With a second row buffer a full buffer is written in the background while the next
    // fills; without one (no room, or direction rows to write beside it) it is written here.
    if (!direction) w.rows_spare = Allocate_Array<float>(size_t(row_values));
    Background_Row_Writer writer;
    auto save_failed = [&](int32_t datum) {
        Jacobian_Box(window, "Error Message", Box_Ok | Box_Icon_Exclamation, "FEM real Jacobian error %d at data %d",
                     1, datum);
        return 1;
    };
    int32_t b = 0, groups = 0;
    auto save_rows = [&](int32_t datum) {
        if (!w.rows_spare) return Save_Jacobian_Rows(w.output, nmodel, mdata, datum, ngr, b, w.rows, window);
        if (b < ngr && datum != mdata - 1) return 0;
        if (writer.Finish(w.output, window) != 0) return 1;
        writer.Start(w.output, w.rows, int64_t(b) * nmodel, datum);
        std::swap(w.rows, w.rows_spare);
        b = 0;
        return 0;
    };
    batch.reserve(size_t(slots));
    for (int32_t im = first; im < mdata;) {
        batch.clear();
        for (int32_t next = im, rows_after = b; next < mdata && int32_t(batch.size()) < slots;) {
            int32_t c = w.classes[next];
            if ((ds.long_electrodes > 0 || g.grad_fix == 1) && c > 2) c = 2;
            if (vector && c == 0) c = 1;
            if ((groups++ & mask) == 0) Display_FEM_Jacobian_Progress(ds, next, mdata, c, memory_mode, n);
            const size_t k = batch.size();
            batch.push_back({next, c, int64_t(rows_after) * nmodel, w.source + k * (size_t(n) + 8),
                             w.receivers + k * (4 * size_t(n) + 8)});
            const int32_t r = c == 4 ? 4 : c == 3 ? 2 : 1;
            rows_after += r;
            const bool written = rows_after >= ngr || next == mdata - 1;
            next += r;
            if (written) break;
        }
        const int32_t count = int32_t(batch.size());
        int32_t failed = 0;
        // In memory mode the groups' vectors are made side by side; in disk mode one at a time,
        // through the shared rows the file is read into.
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : failed) if (memory_mode && count > 1)
        for (int32_t k = 0; k < count; ++k) {
            const Element_Group& e = batch[size_t(k)];
            failed += Set_Potentials_Second_Electrode(ds, ds.data_point, e.hit_class, e.first, store,
                                                      w.source + size_t(k) * (size_t(n) + 8),
                                                      w.receivers + size_t(k) * (4 * size_t(n) + 8),
                                                      w.receivers_b) != 0;
        }
        if (failed) return Report_Potentials_Read(ds.nbatch != 0, ds.potentials_nodes, window);
        Calculate_Element_Jacobian_Groups(mesh, ds.array2, batch.data(), count, factors, rt, w.coupling, w.rows);
        for (const Element_Group& e : batch) {
            const int32_t c = e.hit_class;
            im = e.first;
            const int64_t at = e.row_offset;
            if (vector)
                Calculate_Element_Jacobian_Rows(mesh, 16, at, im, std::max(c, 2), factors, rt, e.source,
                                                w.receivers_b, w.coupling, w.rows_b);
            const int32_t r = c == 4 ? 4 : c == 3 ? 2 : 1;
            b += r;
            if (vector)
                Convert_Vector_Jacobian_Rows(ds.vector_datum, r, nmodel, im, ds.data_error_present, rt, rm,
                                             ds.data_error_vector, w.rows + at, w.rows_b + at);
            if (b >= ngr || im == mdata - 1) {
                accumulate(w.rows, b);
                if (direction) accumulate(w.rows_b, b);
            }
            if (direction) {
                int32_t b_direction = b;
                if (Save_Jacobian_Rows(w.direction, nmodel, mdata, im, ngr, b_direction, w.rows_b, window) != 0)
                    return 1;
            }
            if (save_rows(im) != 0) return save_failed(im);
            im += r;
        }
    }

    // 13. The rows of a last group of two or four that did not fill the buffer.
    if (b > 0) {
        accumulate(w.rows, b);
        if (direction) {
            accumulate(w.rows_b, b);
            int32_t b_direction = b;
            if (Save_Jacobian_Rows(w.direction, nmodel, mdata, mdata - 1, ngr, b_direction, w.rows_b, window) != 0)
                return 1;
        }
        if (save_rows(mdata - 1) != 0) return save_failed(mdata - 1);
    }

    // 14-15. The potentials are spent; the direction rows go behind the amplitude rows.
    if (writer.Finish(w.output, window) != 0) return save_failed(mdata - 1);
    const bool closed = Close_File(w.output) == 0 && (w.direction == No_File || Close_File(w.direction) == 0);
    w.output = w.direction = No_File;
    w.Close_Files();
    if (!closed) {
        Jacobian_Box(window, "FEM Jacobian Message", Box_Ok | Box_Icon_Exclamation,
                     "Error in closing file\n%s", output_name);
        return 1;
    }
    Delete_File(ds.potentials_nodes);
    if (direction && Append_Direction_Rows(ds, mdata, nmodel, w.rows, window) != 0) return 1;

    Update_Progress("Calculating element partial derivatives - free memory..", 0);
    return 0;
}

} // namespace

int32_t Finite_Element_Jacobian_Real_data_ss(Data_Set& ds, int32_t first, const float* rt, const float* rm,
                                             Window* window)
{
    int32_t result;
    {
        Jacobian_Work work;
        result = Jacobian_Steps(ds, first, rt, rm, window, work);
    }
    if (result == 0) Update_Progress("Deleting temporary files..", 0);
    Update_Progress("Calculating element partial derivatives completed.", 0);
    return result;
}
