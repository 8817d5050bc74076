// A small inversion as the inverse-model writers see it: a 3 x 2 grid of two layers (four
// blocks), three data points of a general array with IP (one IP value invalid), four point
// electrodes, topography and one fixed region, in a coordinate frame of unit 2 m from
// (10, 5). The calculated values and models are set by each test.
#pragma once
#include "test_folders.h"
#include "tests/data/survey_fixture.h"

#include "platform/memory.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class Inverse_Model_Test : public Survey_Test {
protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        Survey_Test::SetUp();
        folder = std::filesystem::path(Private_Temp_Dir()) / "inverse_model_files";
        std::filesystem::create_directories(folder);
        Copy_Text(ds->inv_file_name, sizeof ds->inv_file_name, (folder / "golden.inv").c_str());
        std::fclose(std::fopen(ds->inv_file_name, "w"));
        for (float** a : {&ds->rm, &ds->ipm, &ds->rt, &ds->ip_model, &ds->rt_disp, &ds->ydiff, &ds->ydiff_factor})
            if (!*a) *a = Allocate_Array<float>(4000);
        Build_Survey();
    }

    void TearDown() override
    {
        if (ds)
            for (float** a : {&ds->rm, &ds->ipm, &ds->rt, &ds->ip_model, &ds->rt_disp, &ds->ydiff, &ds->ydiff_factor})
                Release_Array(*a);
        Survey_Test::TearDown();
    }

    void Build_Survey()
    {
        Data_Set& d = *ds;
        Copy_Text(d.main_title, sizeof d.main_title, "Golden survey");
        d.spxx = 2.0;
        d.x_origin = 10.0;
        d.y_origin = 5.0;
        Model_Grid& g = d.Model_grid;
        g.ngridx = 3;
        g.ngridy = 2;
        for (int i = 0; i < 3; ++i) g.xgrid[i] = i;
        for (int j = 0; j < 2; ++j) g.ygrid[j] = j;
        d.array = 11;
        d.array2 = 5;
        d.appres_inv = 0;
        d.num_point_elecs = 4;
        const float ex[4] = {0, 1, 2, 3}, ez[4] = {0, 0, 0.5f, 0};
        for (int k = 0; k < 4; ++k) {
            d.point_elec[k].xloc = ex[k];
            d.point_elec[k].yloc = 0;
            d.point_elec[k].zloc = ez[k];
        }
        g.Topography.type = 1;
        g.Topography.average = 100.0f;
        const float topo[6] = {0, 0.5f, 1, 0, -0.5f, 0.25f};
        for (int k = 0; k < 6; ++k) g.Topography.topoelec[k] = topo[k];

        d.mdata = 3;
        d.ntime = 1;
        d.time_lapse_inv.series_count[0] = 3;
        Data_Point* p = d.data_point;
        p[0].num_elec = 4;
        p[0].xc1 = 0, p[0].xc2 = 1, p[0].xp1 = 2, p[0].xp2 = 3;
        p[1].num_elec = 3;
        p[1].xc1 = 0, p[1].xp1 = 1, p[1].xp2 = 2;
        p[1].yc1 = p[1].yp1 = p[1].yp2 = 1;
        p[2].num_elec = 2;
        p[2].xc1 = 0, p[2].xp1 = 3;
        const float value[3] = {100.0f, 55.5f, 1234.5f}, ip[3] = {0.012f, 0.901f, 0.0055f};
        for (int i = 0; i < 3; ++i) {
            p[i].value = value[i];
            p[i].ip = ip[i];
            d.ip_valid_flag[i] = ip[i] < 0.8f;
        }
        Data_IP& q = d.Data_ip;
        q.typeip = 1;
        Copy_Text(q.ip_unit_text, sizeof q.ip_unit_text, "mV/V");
        q.ip_setting1 = 0.12f;
        q.ip_setting2 = 1.0f;
        q.num_valid_ip_series[0] = 2;
        d.num_valid_ip = 2;

        Fix_Regions& fix = d.Fix_regions;
        fix.nfix = 1;
        fix.x[0] = 0.5f, fix.y[0] = 0, fix.z[0] = 0;
        fix.x[1] = 1.5f, fix.y[1] = 1, fix.z[1] = 0.5f;
        fix.resistivity[0] = 20.0f;
        fix.ip[0] = 0.015f;
        fix.weight[0] = 5.0f;

        g.nlayers = 2;
        g.zdepth[0] = 0, g.zdepth[1] = 0.5f, g.zdepth[2] = 1.2f;
        g.nblockx = 2, g.nblocky = 1, g.nblockz = 2;
        g.nblockx_layer[0] = g.nblockx_layer[1] = 2;
        g.nblocky_layer[0] = g.nblocky_layer[1] = 1;
        g.nmodel_blocks = 4;
        for (int b = 0; b < 4; ++b) {
            const float x0 = float(b % 2), z0 = g.zdepth[b / 2], z1 = g.zdepth[b / 2 + 1];
            Model_Block& m = g.blocks[b];
            const float cx[4] = {x0, x0, x0 + 1, x0 + 1}, cy[4] = {0, 1, 1, 0};
            for (int c = 0; c < 8; ++c) {
                m.x[c] = cx[c % 4];
                m.y[c] = cy[c % 4];
                m.z[c] = c < 4 ? z0 : z1;
            }
            m.vol = z1 - z0;
        }
        d.LS_method.vector_use_direction_component = 0;
        d.LS_method.dataconstrip = 0;
    }

    // The model and calculated values of one iteration: resistivities `r` x (1, 2, 3, 4) and
    // calculated data `scale` x observed.
    void Set_Iteration(int n, float r, float scale, float rmslog)
    {
        Data_Set& d = *ds;
        d.nitcount = n;
        for (int b = 0; b < 4; ++b) {
            d.rt[b] = r * float(b + 1);
            d.ip_model[b] = 0.004f * float(b + 1);
        }
        for (int i = 0; i < 3; ++i) {
            d.rm[i] = d.data_point[i].value * scale;
            d.ipm[i] = 0.010f;
        }
        d.rmslog = rmslog;
        d.rmslog_res = rmslog;
    }

    std::string File_Text() const
    {
        std::ifstream in(ds->inv_file_name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
