// A small grid survey with its finite-element Jacobian in "grrowt", and readers of the
// compressed-Jacobian files, for the compression and compressed-solve tests.
#pragma once
#include "../forward/earth_models.h"
#include "../forward/forward_fixture.h"

#include "forward/forward_model.h"
#include "jacobian/wavelet_compression.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

class Compression_Test : public Forward_Test {
protected:
    std::vector<float> rt, rm, rm_b, ydiff, J;
    int32_t rows = 0, nmodel = 0;

    void TearDown() override
    {
        ds->Sens_reso.sens_reso() = nullptr;
        Forward_Test::TearDown();
    }

    // An nx x ny electrode grid and its data of pole reach `reach`, read and set up, a uniform
    // 100 ohm m model and the per-cell arrays the compression fills.
    void Survey(int nx, int ny, int reach) { Survey(nx, ny, Grid_Data(nx, ny, 1.0, reach)); }

    // The same with the data `data` on the nx x ny electrodes.
    void Survey(int nx, int ny, const std::vector<Grid_Datum>& data) { Survey(Grid_Survey_Text(nx, ny, 1.0, data)); }

    // The survey of `text`.
    void Survey(const std::string& text)
    {
        Read_For_Forward_Model(text);
        if (HasFatalFailure()) return;
        rows = ds->mdata;
        nmodel = ds->Model_grid.nmodel_blocks;
        rm.assign(static_cast<size_t>(rows) + 1, 0);
        rm_b.assign(static_cast<size_t>(rows) + 1, 0);
        ydiff.assign(2 * static_cast<size_t>(rows) + 1, 0);
        rt.assign(static_cast<size_t>(nmodel) + 1, 100.0f);
        Cell_Arrays();
    }

    // The survey and the Jacobian of its model in "grrowt".
    void Survey_Jacobian(int nx, int ny, int reach)
    {
        Survey(nx, ny, reach);
        if (HasFatalFailure()) return;
        ds->LS_method.jacob = 1;
        float misfit = 0;
        ASSERT_EQ(Forward_Model_Real(*ds, 0, rt.data(), rm.data(), rm_b.data(), &misfit, ydiff.data(), nullptr), 0);
        J = Read_Floats(ds->grrowt);
        ASSERT_GE(J.size(), static_cast<size_t>(rows) * nmodel);
    }

    void Cell_Arrays()
    {
        LS_Method& ls = ds->LS_method;
        Release_Array(ls.diagonal);
        ls.diagonal = Allocate_Array<double>(static_cast<size_t>(nmodel) + 3);
        ds->Allocate_Sens_Reso_Arrays(nmodel + 2);
    }

    static std::vector<char> Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::vector<int32_t> Positions() const
    {
        std::ifstream in(ds->gradcomp_i, std::ios::binary);
        std::vector<int32_t> v;
        int32_t p;
        while (in.read(reinterpret_cast<char*>(&p), sizeof p)) v.push_back(p);
        return v;
    }

    // Row j rebuilt from the compressed files.
    std::vector<float> Rebuilt_Row(int64_t j, const std::vector<int32_t>& positions, const std::vector<float>& values)
    {
        const LS_Method& ls = ds->LS_method;
        std::vector<float> wave(static_cast<size_t>(ls.n2) + 2), out(static_cast<size_t>(nmodel));
        const int64_t first = ls.numwave[j];
        EXPECT_EQ(Expand_Compressed_Row(*ds, ls.numwave[j + 1] - first, positions.data() + first,
                                        values.data() + first, wave.data(), out.data()),
                  0);
        return out;
    }
};
