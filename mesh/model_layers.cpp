// Layers, blocks and mesh counts of the model grid after a survey has been read.
//
// The layer rule turns the first-layer thickness, its growth factor and the depth the data
// reach (or the user's depths) into layer boundaries and model blocks; setlz fixes the mesh
// levels, the bottom buffer and the node counts of the rectangular mesh; every block gets
// the range of mesh nodes it covers, its centre and its volume.
//
// A grid with more blocks than the model arrays hold is refused with the "Model Error" box;
// the refusal puts the previous layer and block counts and depths back, so that whatever
// runs afterwards on the loaded data never indexes past the block arrays.
#include "core/data_set.h"
#include "core/model_grid.h"
#include "core/parallel_loops.h"
#include "core/trace_file.h"
#include "mesh/borehole_cells.h"
#include "mesh/electrodes_below_layers.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int32_t Model_Grid::Set_Model_Layers(int32_t max_layers, int32_t nmodel_max)
{
    Trace_Line("Model_Grid::Set_Model_Layers() thick1 %.2f thickinc %.2f psdepthmax %.2f scaledepth %.2f "
               "user_defined_depths %d\n",
               thick1, thickinc, psdepthmax, scaledepth, user_defined_depths);
    if (!zdepth || !blocks || !blocks_topo || layer_capacity < 82) return 1;

    // What a refusal puts back.
    const int32_t old_nlayers = nlayers, old_nblockx = nblockx, old_nblocky = nblocky;
    const int32_t old_nmodel_blocks = nmodel_blocks;
    const std::vector<float> old_zdepth(zdepth, zdepth + layer_capacity);

    float t = 0;
    if (user_defined_depths > 0) {
        const int32_t n = std::min(user_defined_depths, layer_capacity - 1);
        nlayers = n;
        zdepth[0] = 0;
        for (int32_t i = 1; i <= n; ++i) {
            zdepth[i] = user_depths[i - 1];
            Trace_Line("%2d %8.4f\n", i, zdepth[i]);
        }
        t = zdepth[n] - zdepth[n - 1];
    } else {
        zdepth[0] = 0;
        float ti = thick1;
        for (int32_t i = 1; i <= 81; ++i) {
            zdepth[i] = zdepth[i - 1] + ti;
            ti = ti * thickinc;
        }
        const float target = scaledepth * psdepthmax;
        nlayers = 80;
        for (int32_t i = 1; i <= 80; ++i) {
            if (zdepth[i] >= target) {
                nlayers = i;
                break;
            }
            if (tank_bottom_layer && static_cast<float>(tank.z_bottom) - 0.01f <= zdepth[i + 1]) {
                zdepth[i] = static_cast<float>(tank.z_bottom);
                nlayers = i;
                break;
            }
        }
        if (scaledepth > 1.02f) ++nlayers;
        t = thick1 * std::pow(thickinc, 79.0f);
    }

    for (int32_t i = nlayers + 1; i <= max_layers - 1 && i < layer_capacity; ++i) {
        zdepth[i] = zdepth[i - 1] + t;
        t = t * buffer_factor;
    }

    nblockx = ngridx - 1;
    nblocky = ngridy - 1;
    nmodel_blocks = nblockx * nblocky * nlayers;
    Trace_Line("nblockx %d nblocky %d nlayers %d nmodel_blocks %d nmodel_max %d\n", nblockx, nblocky, nlayers,
               nmodel_blocks, nmodel_max);

    const int32_t room = std::min(nmodel_max, block_capacity - 1);
    if (nmodel_blocks > room || nblockx < 1 || nblocky < 1) {
        if (nblockx >= 1 && nblocky >= 1) {
            char text[300];
            std::snprintf(text, sizeof text,
                          "Too many model parameters at %d.\nMaximum allowed is %d.\nYou need to reduce the number of "
                          "layers to %d.\n",
                          nmodel_blocks, nmodel_max,
                          static_cast<int32_t>(static_cast<double>(nmodel_max) / nmodel_blocks * nlayers));
            Message_Box(nullptr, text, "Model Error", Box_Ok | Box_Icon_Exclamation);
        }
        nlayers = old_nlayers;
        nblockx = old_nblockx;
        nblocky = old_nblocky;
        nmodel_blocks = old_nmodel_blocks;
        std::copy(old_zdepth.begin(), old_zdepth.end(), zdepth);
        return 1;
    }

    for (int32_t l = 0; l < nlayers; ++l) {
        nblockx_layer[l] = nblockx;
        nblocky_layer[l] = nblocky;
    }
    int32_t n = 0;
    for (int32_t l = 0; l < nlayers; ++l) {
        const float top = zdepth[l], bottom = zdepth[l + 1];
        for (int32_t j = 0; j < nblocky; ++j) {
            const float y0 = static_cast<float>(ygrid[j]), y1 = static_cast<float>(ygrid[j + 1]);
            for (int32_t i = 0; i < nblockx; ++i, ++n) {
                const float x0 = static_cast<float>(xgrid[i]), x1 = static_cast<float>(xgrid[i + 1]);
                Model_Block& b = blocks[n];
                const float xs[4] = {x0, x0, x1, x1};
                const float ys[4] = {y0, y1, y1, y0};
                for (int c = 0; c < 4; ++c) {
                    b.x[c] = b.x[c + 4] = xs[c];
                    b.y[c] = b.y[c + 4] = ys[c];
                    b.z[c] = top;
                    b.z[c + 4] = bottom;
                }
                blocks_topo[n] = b;
            }
        }
    }
    return 0;
}

void Model_Grid::Set_Mesh_Node_Counts()
{
    lx = 2 * ixfirst + nenodes * (ngridx - 1) - 1;
    ly = 2 * jyfirst + nenodes * (ngridy - 1) - 1;
    lx1 = lx - 1;
    ly1 = ly - 1;
    nodes_layer = lx * ly;
    cells_layer = (lx - 1) * (ly - 1);
}

void Model_Grid::setlz()
{
    Trace_Line("setlz nodes_per_layer_setting %d nlayers %d\n", meshz, nlayers);
    const int32_t setting = std::clamp(meshz, 0, 3);
    const int32_t per_layer = setting + 1;
    nbot_buf = nbot_buf_base + 2 * setting;
    lz = per_layer * nlayers;
    Trace_Line("setlz nlayers %d nbot_buf a %d\n", nlayers, nbot_buf);
    if (nenodes == 4) ++nbot_buf;
    if (tank.model > 0) {
        const double bottom = zdepth[nlayers];
        for (const double f : {1.2, 1.4, 1.6, 1.8, 2.0})
            if (tank.z_bottom > bottom * f) ++nbot_buf;
    }
    Trace_Line("setlz nbot_buf c %d\n", nbot_buf);

    lz = lz + nbot_buf;
    Set_Mesh_Node_Counts();
    Trace_Line("setlz lx %d ly %d lz %d  nbot_buf %d\n", lx, ly, lz, nbot_buf);

    const float first_u = zdepth[nlayers] - (nlayers > 0 ? zdepth[nlayers - 1] : 0.0f);
    float b = zdepth[nlayers], u = first_u;
    for (int32_t i = 0; i < nbot_buf; ++i) {
        b = b + u;
        u = u * buffer_factor;
    }
    const int32_t lz_before = lz;
    if (tank.model == 0) {
        u = first_u;
        int32_t steps = 0;
        float last = 0;
        while (b < bottom_depth_factor * psdepthmax && steps < 25) {
            ++lz;
            ++nbot_buf;
            b = b + u;
            last = u;
            u = u * buffer_factor;
            ++steps;
        }
        // The step that crossed the depth is taken back.
        if (steps > 0) {
            --lz;
            --nbot_buf;
            b = b - last;
        }
    }
    if (!borehole_levels.empty()) {
        // The electrode levels may end in finer intervals than a layer's: the buffer grows from
        // the wider of the two until it is as deep as the per-layer rule would have made it.
        const size_t n = borehole_levels.size();
        double z = borehole_levels[n - 1];
        double step = Borehole_Buffer_Step();
        int32_t count = 0;
        while ((z + step * buffer_factor < b || count < 4) && count < 200) {
            step *= buffer_factor;
            z += step;
            ++count;
        }
        nbot_buf = count;
        lz = int32_t(n) - 1 + nbot_buf;
        Set_Mesh_Node_Counts();
    }
    lz1 = lz - 1;
    lz_total = lz + nwater;
    Trace_Line("setlz final lz %d lz_new %d nbot_buf %d nlayers %d\n i  zbl[] A\n", lz_before, lz, nbot_buf, nlayers);
}

void Model_Grid::Set_Layer_Blocks_Mesh_Limits(int32_t& counter, int32_t k1, int32_t k2)
{
    const int32_t nbx = ngridx - 1, nby = ngridy - 1;
    // Node limits of block n of `count` in one direction: the first block owns the low-side
    // buffer and the last one the high-side buffer, so a direction of one block (two grid
    // lines) owns both; otherwise the cells beyond its far grid line belong to no block and
    // the matrix rows of their nodes are empty.
    auto limits = [&](int32_t n, int32_t count, int32_t first, int32_t intervals, int32_t& start, int32_t& end) {
        start = n == 1 ? 1 : end;
        end = n == count ? intervals + 1 : n == 1 ? first + nenodes : start + nenodes;
    };
    int32_t j1 = 0, j2 = 0;
    for (int32_t j = 1; j <= nby; ++j) {
        limits(j, nby, jyfirst, ly1, j1, j2);
        int32_t i1 = 0, i2 = 0;
        for (int32_t i = 1; i <= nbx; ++i) {
            limits(i, nbx, ixfirst, lx1, i1, i2);
            if (counter >= block_capacity) return;
            for (Model_Block* b : {&blocks[counter], &blocks_topo[counter]}) {
                b->i1 = i1;
                b->i2 = i2;
                b->j1 = j1;
                b->j2 = j2;
                b->k1 = k1;
                b->k2 = k2;
            }
            ++counter;
        }
    }
}

void Model_Grid::Set_Model_Blocks_Mesh_Limits()
{
    if (!blocks || !blocks_topo) return;
    const int32_t w = nwater;
    const int32_t first_k2[4] = {3, 3, 4, 5};
    const int32_t setting = std::clamp(meshz, 0, 3);
    const bool borehole = !borehole_levels.empty();
    int32_t counter = 0;
    int32_t k1 = 0, k2 = 0;
    // The last layer owns the bottom buffer, also when it is the only one: otherwise the cells
    // below the first layer belong to no block, carry no conductivity, and the current of
    // every electrode is held in that layer (its potentials read several times too high).
    for (int32_t l = 1; l <= nlayers; ++l) {
        lz_total = lz + w;
        if (l == nlayers) {
            k1 = l == 1 ? w + 1 : k2;
            k2 = w + lz1 + 1;
        } else if (l == 1) {
            k1 = w + 1;
            k2 = borehole ? k1 + Layer_Mesh_Intervals(1) : w + first_k2[setting];
        } else {
            k1 = k2;
            k2 = k1 + (borehole ? Layer_Mesh_Intervals(l) : setting + 1);
        }
        Set_Layer_Blocks_Mesh_Limits(counter, k1, k2);
    }
}

void Model_Grid::Calculate_Blocks_Centers()
{
    Trace_Line("\nModel_Grid::Calculate_Blocks_Centers() nmodel_blocks %d\n", nmodel_blocks);
    if (!blocks || !blocks_topo || !blkc) return;
    const int32_t n_blocks = std::min(nmodel_blocks, block_capacity);
#pragma omp parallel for schedule(static) if (n_blocks > Parallel_Loop_Minimum)
    for (int32_t n = 0; n < n_blocks; ++n) {
        for (Model_Block* b : {&blocks[n], &blocks_topo[n]}) {
            float sx = 0, sy = 0, sz = 0;
            for (int c = 0; c < 8; ++c) {
                sx += b->x[c];
                sy += b->y[c];
                sz += b->z[c];
            }
            b->xc = sx / 8.0f;
            b->yc = sy / 8.0f;
            b->zc = sz / 8.0f;
        }
        blocks[n].vol = static_cast<float>(Block_Volume_5tet(blocks_topo[n]));
        blkc[5 * int64_t(n)] = blocks[n].xc;
        blkc[5 * int64_t(n) + 1] = blocks[n].yc;
        blkc[5 * int64_t(n) + 2] = blocks[n].zc;
        blkc[5 * int64_t(n) + 3] = blocks[n].vol;
    }
    if (trace_file.enabled && n_blocks > 0) {
        Trace_Line("blkc[] coordinates\nBlock  xc  yc   zc  vol\n");
        std::vector<int32_t> rows;
        for (int32_t n = 0; n < 10 && n < n_blocks; ++n) rows.push_back(n);
        rows.push_back(n_blocks / 4);
        rows.push_back(n_blocks / 2);
        for (int32_t n = std::max(0, n_blocks - 10); n < n_blocks; ++n) rows.push_back(n);
        for (const int32_t n : rows)
            Trace_Line("%5d %8.4f,%8.4f,%8.4f  %8.4f\n", n, blkc[5 * int64_t(n)], blkc[5 * int64_t(n) + 1],
                       blkc[5 * int64_t(n) + 2], blkc[5 * int64_t(n) + 3]);
    }
}

void Model_Grid::Trim_Block_Volume_Limits(int32_t t, int32_t& i1, int32_t& i2, int32_t& j1, int32_t& j2,
                                          int32_t& k1, int32_t& k2) const
{
    const int32_t L = lz_total, e = nenodes;
    // Widths of the piece next to the grid that stands for a buffer block, per setting.
    auto trim = [&](int32_t& a1, int32_t& a2, int32_t la) {
        if (t <= 0) {
            if (a1 < 2) a1 = 3;
            if (a2 >= la - 1) a2 = la - 2;
            return;
        }
        const int32_t width = t == 1 ? 3 * e + 2 : t == 2 ? 2 * e : t == 3 ? 2 * e - 1 : e;
        if (a1 < 5) a1 = a2 - width;
        if (a2 > la - 5) a2 = a1 + width;
    };
    if (t <= 0) {
        if (k2 >= L - 1) k2 = L - 2;
    } else if (t < 4) {
        if (k2 >= L - 1) k2 = k1 + (t == 1 ? 5 : t == 2 ? 3 : 2);
    } else {
        if (k2 >= L - 2) k2 = k1 + 1;
    }
    trim(i1, i2, lx);
    trim(j1, j2, ly);
    if (i1 < 1) i1 = 1;
    if (i2 > lx - 1) i2 = lx - 1;
    if (j1 < 1) j1 = 1;
    if (j2 > ly - 1) j2 = ly - 1;
    if (k2 > L - 1) k2 = L - 1;
    if (k2 <= k1) k2 = k1 + 1;
}

void Model_Grid::Calculate_Blocks_Volumes(int32_t reduceside)
{
    Trace_Line("Model_Grid::Calculate_Blocks_Volumes nmodel_blocks %d\n", nmodel_blocks);
    if (!blocks || !blocks_topo || !xnodet || !ynodet || !znodet) return;
    // The node arrays must hold the whole rectangular mesh.
    if (int64_t(lx) * ly * lz_total > nodes_max || lx < 2 || ly < 2 || lz_total < 2) return;
    const int32_t n_blocks = std::min(nmodel_blocks, block_capacity);
    float r = 1.0f;
    for (int32_t n = 0; n < n_blocks; ++n) {
        int32_t i1 = blocks[n].i1, i2 = blocks[n].i2, j1 = blocks[n].j1, j2 = blocks[n].j2;
        int32_t k1 = blocks[n].k1, k2 = blocks[n].k2;
        Trim_Block_Volume_Limits(reduceside, i1, i2, j1, j2, k1, k2);
        auto node = [&](int32_t i, int32_t j, int32_t k) { return node_index_ijk(i, j, k, lx, ly); };
        const int64_t a = node(i1, j1, k1), b = node(i2, j2, k2);
        blocks[n].vol = std::fabs((xnodet[b] - xnodet[a]) * (ynodet[b] - ynodet[a]) * (znodet[b] - znodet[a]));

        const int64_t c[8] = {node(i1, j1, k1), node(i2, j1, k1), node(i2, j2, k1), node(i1, j2, k1),
                              node(i1, j1, k2), node(i2, j1, k2), node(i2, j2, k2), node(i1, j2, k2)};
        float p[8][3];
        for (int q = 0; q < 8; ++q) {
            p[q][0] = xnodet[c[q]];
            p[q][1] = ynodet[c[q]];
            p[q][2] = znodet[c[q]];
        }
        float v = static_cast<float>(hexahedron_volume_5tet(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]));
        if (v / r > 10000.0f) v = 10000.0f * r;
        blocks_topo[n].vol = v;
        if (n == 0) {
            vol_min = vol_max = v;
        } else if (v > 1e-6f) {
            if (v < vol_min) vol_min = v;
            if (v > vol_max) vol_max = v;
        }
        r = vol_min;
    }
    Trace_Line("vol min and max %.3f %.3f\n", vol_min, vol_max);
}

int32_t Data_Set::Set_Model_Layers_And_Mesh()
{
    if (mdata < 1) return 0;
    Model_Grid& g = Model_grid;
    if (num_subsurface_elecs > 0 && g.meshz < 1) g.meshz = 1;
    if (g.tank.model == 1 && g.nenodes < 4) g.nenodes = 4;
    const int32_t result = g.Set_Model_Layers(Data_lim_sys.max_layers, Data_lim_sys.nmodel_max);
    if (result != 0) return result;
    std::vector<double> depths;
    std::vector<Model_Grid::Buried_Electrode> buried;
    if (num_subsurface_elecs > 0 && point_elec)
        for (int32_t e = 0; e < num_point_elecs && e < Data_lim_sys.elec_max; ++e)
            if (point_elec[e].dloc > 0) {
                depths.push_back(point_elec[e].dloc);
                buried.push_back({point_elec[e].xloc, point_elec[e].yloc, point_elec[e].dloc});
            }
    // A model deeper than the inverse-model file can hold back would be a run whose result
    // cannot be read.
    if (!depths.empty() && g.nlayers > Data_lim_sys.max_layers) {
        const double deepest = *std::max_element(depths.begin(), depths.end());
        std::snprintf(message_text, sizeof message_text,
                      "The deepest electrode is at a depth of %.2f.\n%sThe model down to it needs %d layers.\n"
                      "Maximum allowed is %d.\nYou need to use thicker layers, or leave out the deepest "
                      "electrodes.",
                      deepest * spxx, Deepest_Electrode_Name(*this).c_str(), g.nlayers, Data_lim_sys.max_layers);
        Message_Box(nullptr, message_text, "Model Error", Box_Ok | Box_Icon_Exclamation);
        return Layers_Too_Deep;
    }
    g.Set_Borehole_Levels(buried);
    g.Set_Tank_Levels();
    g.setlz();
    Semistructured.electrode_fine_levels = 0;
    g.tank_buffer_rings = 0;
    if (!g.borehole_levels.empty()) {
        // The level at the fine depth, down the electrode levels and then the bottom buffer.
        const size_t n = g.borehole_levels.size();
        double z = g.borehole_levels[n - 1];
        double step = g.Borehole_Buffer_Step();
        int32_t wanted = 0;
        for (size_t k = 0; k < n && !wanted; ++k)
            if (g.borehole_levels[k] >= 0.999 * g.electrode_fine_depth) wanted = int32_t(k) + 1;
        for (int32_t k = int32_t(n) + 1; !wanted && k <= g.lz; ++k) {
            step *= g.buffer_factor;
            z += step;
            if (z >= g.electrode_fine_depth) wanted = k;
        }
        if (!wanted) wanted = g.lz;
        // Every fine level costs about a hexahedron (eight corners) a cell of its division, a
        // coarse one a hexahedron a lattice block; the corners must stay within what the node
        // sort of the mesh holds (twice the node limit), or the levels the settings give are
        // kept. The adaptive mesh divides only the blocks around the holes finely, the template
        // mesh the whole lattice.
        const SemiStructured& ss = Semistructured;
        const int64_t levels = int64_t(g.lz) + g.nwater;
        const int32_t nx = 2 * g.ixfirst + g.ngridx - 3, ny = 2 * g.jyfirst + g.ngridy - 3;
        const int64_t coarse = int64_t(nx) * ny;
        // A long tank's levels (no holes) keep the fine division over the whole lattice.
        const bool holes = !g.borehole_places.empty();
        int64_t fine = int64_t(g.lx - 1) * (g.ly - 1);
        if (holes && (ss.type_ss_mesh != 1 || ss.type_ss_ver != 0)) {
            fine = 0;
            for (const int8_t m : Borehole_Block_Marks(g, nx, ny)) fine += m == 1 ? 16 : m == 0 ? 4 : 1;
        }
        const int64_t limit = 2 * int64_t(Data_lim_sys.nodes_max) * 4 / 5;
        const int64_t room = limit / 8 - levels * coarse;
        const int64_t most = fine > coarse ? room / (fine - coarse) : levels;
        Semistructured.electrode_fine_levels = int32_t(std::min<int64_t>(wanted + 1, std::max<int64_t>(most, 0)));
        // The water between a tank's outer grid lines and its walls is divided like the model
        // cells beside it over three marked buffer rings at every level, where they fit in the
        // same room; else the one ring of surface surveys.
        if (!holes) {
            const int64_t rings = 3, columns = g.ngridx - 1, rows = g.ngridy - 1;
            const int64_t ring_blocks = (columns + 2 * rings) * (rows + 2 * rings) - columns * rows;
            const int64_t per_level = fine + ring_blocks * g.nenodes * g.nenodes + coarse;
            g.tank_buffer_rings = levels * per_level * 8 <= limit ? 3 : 1;
        }
    }
    return 0;
}

void Data_Set::Set_Model_Blocks_Volumes_And_Mesh_Limits()
{
    Model_grid.Set_Model_Blocks_Mesh_Limits();
    Model_grid.Calculate_Blocks_Volumes(LS_method.reduceside);
    Trace_Line("Data_Set::Set_Model_Blocks_Volumes_And_Mesh_Limits() end\n");
}
