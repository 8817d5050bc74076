// A survey read by the real readers and its finite-element mesh (rectangular or adaptive with
// tetrahedral transition cells), for the forward-model tests; and the slot store as a plain
// list of entries.
#pragma once
#include "../data/survey_fixture.h"
#include "../data/survey_file_text.h"
#include "../test_folders.h"

#include "core/semi_structured.h"
#include "data/survey_file_reading.h"

#include <map>
#include <utility>

// (row, column) -> value of the upper triangle held in the slot store.
using Matrix_Entries = std::map<std::pair<int64_t, int64_t>, double>;

inline Matrix_Entries Store_Entries(const CooMatrix64& m, int part = 0)
{
    Matrix_Entries out;
    for (int64_t r = 1; r <= m.n; ++r)
        for (int64_t s = 0; s < m.row_count[r - 1]; ++s) {
            const int64_t slot = m.num_diags * (r - 1) + s;
            out[{r, m.columns[slot]}] = m.cmplx ? m.values_cmplx[2 * slot + part] : m.values[slot];
        }
    return out;
}

class Forward_Mesh_Test : public Survey_Test {
protected:
    // Reads an nx x ny survey (flat ground, no IP) and builds its mesh: the dense
    // rectangular mesh (dense_rect 1) or the adaptive one, with side buffers of `side_buffer`
    // nodes and a bottom buffer of `bottom_buffer`. `complex_model` allocates the imaginary
    // cell arrays of the mesh. Every cell gets resistivity `rho`.
    void Build_Mesh(int32_t dense_rect, int nx = 6, int ny = 4, bool complex_model = false, float rho = 100.0f,
                    int32_t side_buffer = 17, int32_t bottom_buffer = 12)
    {
        Survey_Shape shape;
        shape.nx = nx;
        shape.ny = ny;
        shape.topography = false;
        shape.ip = false;
        Load(Survey_File_Text(shape));
        ds->nbatch = 0;
        Model_Grid& g = ds->Model_grid;
        g.ixfirst_normal = g.jyfirst_normal = side_buffer;
        g.nbot_buf_base = bottom_buffer;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text() << (Survey_Text_Lines().empty() ? "" : Survey_Text_Lines().back());
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        ds->Model_grid.Potential_pairs.ipcmplx = complex_model ? 1 : 0;
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        ds->Find_Max_Elements();
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
        model.assign(size_t(g.nmodel_blocks), rho);
        ASSERT_EQ(g.Set_Conductivity(model.data()), 0);
        g.Shift_Mesh_Conductivity();
    }

    // Assembles the present cell conductivities; the assembly's result.
    int32_t Assemble(int32_t jacob = 0)
    {
        Model_Grid& g = ds->Model_grid;
        return ds->Semistructured.Set_Up_Cap_Matrix_MKL_Blk(jacob, g.cell_cond, g.cell_cond_imag,
                                                             Jacobfx_File().c_str(), nullptr);
    }

    static std::string Folder() { return Private_Temp_Dir(); }
    static std::string Jacobfx_File() { return Folder() + "jacobfx.tmp"; }

    std::vector<float> model;
};
