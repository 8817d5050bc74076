// The survey of an nx x ny electrode grid for the benchmarks: a point electrode on every
// grid-line crossing one unit apart, dipole-dipole and Wenner lines (at most 60,000 data), no
// IP and flat ground, read by the real readers into a data set at this machine's limits and
// set up as the read command does, ready for the mesh driver.
#pragma once
#include "data/survey_file_reading.h"
#include "data/survey_text.h"
#include "tests/data/survey_file_text.h"

#include "core/data_set.h"
#include "core/semi_structured.h"

#include "platform/memory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The survey file `text` read into a data set at this machine's limits and set up as the read
// command does; null when any step failed or the survey has not `electrodes` point electrodes.
// `settings_read`: the mesh type a run has once a settings file was read.
inline Data_Set* Read_Survey_Text(const std::string& text, int32_t electrodes, int32_t dense_rect,
                                  bool settings_read = false)
{
    Data_Set* ds = Create_Data_Set();
    if (!ds) return nullptr;
    ds->Data_lim_sys = ds->System_config.limits;
    if (ds->Allocate_Data_Set_Arrays() != 0) {
        Destroy_Data_Set(ds);
        return nullptr;
    }
    ds->file_buffer = Allocate_Array<char>(text.size() + 1);
    std::memcpy(ds->file_buffer, text.data(), text.size());
    ds->maxs = static_cast<int64_t>(text.size());
    ds->nbatch = 1;
    Copy_Text(ds->namefile, sizeof ds->namefile, "grid.dat");
    bool ok = Parse_Data_File(*ds, nullptr) == 0 && ds->num_point_elecs == electrodes;
    Clear_Survey_Text_Lines();
    if (ok) {
        if (settings_read) ds->Set_Adaptive_Mesh_Type();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        ok = ds->Set_Model_Mesh_XYZ() == 0 && ds->Set_Model_Layers_And_Mesh() == 0 &&
             ds->Call_Start_SemiStructured() == 0;
        ds->Find_Max_Elements();
    }
    Release_Array(ds->file_buffer);
    if (!ok) {
        Destroy_Data_Set(ds);
        return nullptr;
    }
    return ds;
}

// Gives the data set its work files in `folder` and the run's data settings, without the
// Jacobian: where every forward model of a benchmark starts.
inline void Work_In_Folder(Data_Set& ds, const std::string& folder)
{
    std::snprintf(ds.System_config.buffer_folder, sizeof ds.System_config.buffer_folder, "%s", folder.c_str());
    ds.Set_Temporary_File_Names(folder.c_str());
    Set_Initial_Settings_Data(ds);
    ds.LS_method.jacob = 0;
}

// The data set of the grid survey, or null when any step failed.
inline Data_Set* Read_Grid_Survey(int nx, int ny, int32_t dense_rect)
{
    Survey_Shape shape;
    shape.nx = nx;
    shape.ny = ny;
    shape.spacing = 1;
    shape.ip = false;
    shape.topography = false;
    shape.max_data = 60000;
    shape.title = "Benchmark grid survey";
    return Read_Survey_Text(Survey_File_Text(shape), nx * ny, dense_rect);
}

// Builds the data set's mesh and assembles the compressed rows of a uniform 100 ohm-m model
// with the program's own steps (its work file in TMPDIR, else /tmp), as the solvers get them
// in `Semistructured.coomatrix64`. False when a step failed.
inline bool Assemble_Uniform_Model_Matrix(Data_Set& ds)
{
    const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/";
    Model_Grid& g = ds.Model_grid;
    SemiStructured& ss = ds.Semistructured;
    if (ds.Start_SemiStructured(nullptr) != 0) return false;
    std::vector<float> model(size_t(g.nmodel_blocks), 100.0f);
    bool ok = g.Set_Conductivity(model.data()) == 0;
    g.Shift_Mesh_Conductivity();
    ok = ok && ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, nullptr, "", nullptr) == 0;
    return ok && ss.Set_Up_CSR_Matrix_MKL(folder.c_str()) > 0;
}

// Processor time of the whole process (all threads, not its children), seconds: on a loaded
// machine the one-thread cases compare by it better than by wall time.
inline double Process_Seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
