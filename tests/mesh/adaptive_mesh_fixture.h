// A data set with a small hand-made rectangular (main) mesh and a semi-structured mesh whose
// elements the tests write directly.
#pragma once
#include "../data/survey_fixture.h"

#include <vector>

class Adaptive_Mesh_Test : public Survey_Test {
protected:
    std::vector<float> xl, yl, zl; // main-mesh lines
    std::vector<Model_Block> blocks;

    void TearDown() override
    {
        if (ds) {
            Release_Array(ds->xmain);
            Release_Array(ds->ymain);
            Release_Array(ds->zmain);
        }
        Set_Page_Allocation_Limit(0);
        Survey_Test::TearDown();
    }

    // The main mesh on the given lines (x fastest, then y, then layer; z from the layer's
    // line), its mesh object with room for `max_elements` elements, the main nodes and their
    // integer positions. Model: (ngridx - 1)(ngridy - 1) cells per layer; layer l covers the
    // levels layer_k1[l] .. layer_k2[l] - 1.
    void Main_Mesh(std::vector<float> x, std::vector<float> y, std::vector<float> z, int32_t max_elements,
                   int32_t nwater = 0, int32_t ngridx = 2, int32_t ngridy = 2, std::vector<int32_t> k1 = {1},
                   std::vector<int32_t> k2 = {2})
    {
        xl = x;
        yl = y;
        zl = z;
        const int32_t lx = int32_t(x.size()), ly = int32_t(y.size()), layers = int32_t(z.size());
        const int32_t lz = layers - nwater;
        Model_Grid& g = ds->Model_grid;
        for (int32_t k = 0; k < layers; ++k)
            for (int32_t j = 0; j < ly; ++j)
                for (int32_t i = 0; i < lx; ++i) {
                    const int64_t n = i + int64_t(lx) * (j + int64_t(ly) * k);
                    g.xnodet[n] = x[i];
                    g.ynodet[n] = y[j];
                    g.znodet[n] = z[k] + 0.01f * i; // a surface that is not flat: zmain must not use it
                }
        const int32_t nlayers = int32_t(k1.size());
        const int32_t cells = (ngridx - 1) * (ngridy - 1);
        blocks.assign(size_t(nlayers) * cells, Model_Block{});
        for (int32_t l = 0; l < nlayers; ++l) {
            blocks[size_t(l) * cells].k1 = k1[l];
            blocks[size_t(l) * cells].k2 = k2[l];
        }
        SemiStructured& ss = ds->Semistructured;
        const int64_t m = int64_t(lx) * ly * layers;
        ss.number_nodes_main = int32_t(m);
        ss.max_elements = max_elements;
        ASSERT_EQ(ss.Allocate_Arrays_ss(1, lx, ly, lz, nwater, ngridx, ngridy, 17, 17, 4, 0, 7, 0, nlayers,
                                        blocks.data(), 1),
                  0);
        ds->xmain = Allocate_Array<float>(m + 1);
        ds->ymain = Allocate_Array<float>(m + 1);
        ds->zmain = Allocate_Array<float>(m + 1);
        ASSERT_EQ(ds->Set_Nodes_Main(lx, ly, lz, nwater, ds->xmain, ds->ymain, ds->zmain, z.data()), m);
        ASSERT_EQ(ds->Calculate_Nodes_Main_Int_Pos(m, ds->xmain, ds->ymain, ds->zmain), 0);
    }

    Mesh_Element& Add_Element()
    {
        SemiStructured& ss = ds->Semistructured;
        return ss.elements[ss.number_elements++];
    }

    // A box hexahedron: corners 0-3 at y0 as (x0, z0), (x0, z1), (x1, z1), (x1, z0), corners
    // 4-7 the same at y1.
    Mesh_Element& Hexahedron(float x0, float x1, float y0, float y1, float z0, float z1)
    {
        Mesh_Element& e = Add_Element();
        const float xs[4] = {x0, x0, x1, x1}, zs[4] = {z0, z1, z1, z0};
        for (int c = 0; c < 8; ++c) {
            e.x[c] = xs[c % 4];
            e.z[c] = zs[c % 4];
            e.y[c] = c < 4 ? y0 : y1;
        }
        return e;
    }

    Mesh_Element& Tetrahedron(const float (&p)[4][3])
    {
        Mesh_Element& e = Add_Element();
        e.tetra = 1;
        e.type = 20;
        for (int c = 0; c < 4; ++c) {
            e.x[c] = p[c][0];
            e.y[c] = p[c][1];
            e.z[c] = p[c][2];
        }
        return e;
    }
};
