// A small model grid with its rectangular mesh, for the mesh tests.
#pragma once
#include "../data/survey_fixture.h"

#include <vector>

class Mesh_Test : public Survey_Test {
protected:
    // Grid lines in x and y (normalised), layers down to `depth`, one data point loaded.
    void Grid(const std::vector<double>& xs, const std::vector<double>& ys, float depth = 1.0f)
    {
        Model_Grid& g = ds->Model_grid;
        g.ngridx = static_cast<int32_t>(xs.size());
        g.ngridy = static_cast<int32_t>(ys.size());
        for (size_t i = 0; i < xs.size(); ++i) g.xgrid[i] = xs[i];
        for (size_t j = 0; j < ys.size(); ++j) g.ygrid[j] = ys[j];
        g.psdepthmax = depth;
        ds->mdata = 1;
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
    }

    // Surface electrode n at (x, y), or buried at depth d; used by one data point.
    void Electrode(int32_t n, double x, double y, double d = 0)
    {
        Point_Electrode& e = ds->point_elec[n];
        e.xloc = x;
        e.yloc = y;
        e.zloc = 0;
        e.dloc = d;
        e.used_flag = 1;
        ds->num_point_elecs = std::max(ds->num_point_elecs, n + 1);
        if (d > 0) ds->num_subsurface_elecs = ds->Model_grid.num_subsurface_elecs = 1;
    }

    // The read's mesh steps: buffer settings and surface elevations, then the coordinates.
    int Build_Mesh()
    {
        Model_Grid& g = ds->Model_grid;
        if (int r = g.Set_Mesh_Point_Electrodes(1.0f, 0)) return r;
        return ds->Set_Model_Mesh_XYZ();
    }

    // Index of surface node (i, j), 1-based, into the per-node arrays.
    int64_t Node(int32_t i, int32_t j, int32_t k = 1) const
    {
        return node_index_ijk(i, j, k, ds->Model_grid.lx, ds->Model_grid.ly);
    }
};
