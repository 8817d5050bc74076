// Surveys with IP values over electrode grids and the run arrays of a complex or linear-
// perturbation forward model, for the IP tests of the forward model and the Jacobians.
#pragma once
#include "earth_models.h"
#include "forward_fixture.h"

#include "forward/forward_model.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// One datum by electrode indexes along grid line y (x = index): count 2 (C1 P1), 3 (C1 P1
// P2), 4 (C1 C2 P1 P2).
struct Index_Datum {
    int count;
    int c1, c2, p1, p2, y;
};

// The data of an nx x ny grid along every line in x: pole-pole up to three spacings,
// pole-dipole with n = 1 ... 3, Wenner and dipole-dipole with n = 1 ... 4.
inline std::vector<Index_Datum> IP_Grid_Data(int nx, int ny)
{
    std::vector<Index_Datum> d;
    for (int y = 0; y < ny; ++y)
        for (int i = 0; i < nx; ++i) {
            for (int a = 1; a <= 3 && i + a < nx; ++a) d.push_back({2, i, 0, i + a, 0, y});
            for (int n = 1; n <= 3 && i + n + 1 < nx; ++n) d.push_back({3, i, 0, i + n, i + n + 1, y});
            if (i + 3 < nx) d.push_back({4, i, i + 3, i + 1, i + 2, y});
            for (int n = 1; n <= 4 && i + n + 2 < nx; ++n) d.push_back({4, i, i + 1, i + n + 1, i + n + 2, y});
        }
    return d;
}

// The survey file of the data with IP values (chargeability in msec, 10 for every datum).
inline std::string IP_Survey_Text(int nx, int ny, const std::vector<Index_Datum>& data)
{
    std::string text = Grid_Survey_Text(nx, ny, 1.0, {});
    text.resize(text.size() - 12); // the data count 0 and the five closing zeros
    char b[200];
    std::snprintf(b, sizeof b, "%d\nIP present\nChargeability\nmsec\n0.12,1.0\n", int(data.size()));
    text += b;
    for (const Index_Datum& d : data) {
        if (d.count == 2) std::snprintf(b, sizeof b, "2 %d %d %d %d 100 10\n", d.c1, d.y, d.p1, d.y);
        else if (d.count == 3)
            std::snprintf(b, sizeof b, "3 %d %d %d %d %d %d 100 10\n", d.c1, d.y, d.p1, d.y, d.p2, d.y);
        else
            std::snprintf(b, sizeof b, "4 %d %d %d %d %d %d %d %d 100 10\n", d.c1, d.y, d.c2, d.y, d.p1, d.y, d.p2,
                          d.y);
        text += b;
    }
    return text + "0\n0\n0\n0\n0\n";
}

// A vector-array survey: current dipoles along x, the potential dipoles P1-P2 along x and
// P1-P3 along y, IP 10 msec.
inline std::string IP_Vector_Survey_Text(int nx, int ny)
{
    char b[256];
    std::string data;
    int count = 0;
    for (int c = 0; c < nx - 4; ++c)
        for (int p = c + 2; p + 1 < nx; ++p)
            for (int j = 0; j + 1 < ny; ++j) {
                std::snprintf(b, sizeof b, "4 %d 1 %d 1 %d %d %d %d %d %d 1.0 0.5 10 10\n", c, c + 1, p, j, p + 1, j,
                              p, j + 1);
                data += b;
                ++count;
            }
    std::string text = Grid_Survey_Text(nx, ny, 1.0, {});
    const size_t at = text.find("11\n0\nType");
    text.replace(at, std::string("11\n0\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n").size(),
                 "11\n16\nType of measurement\n0\n");
    text.resize(text.size() - 12);
    std::snprintf(b, sizeof b, "%d\nIP present\nChargeability\nmsec\n0.12,1.0\n", count);
    return text + b + data + "0\n0\n0\n0\n0\n";
}

class IP_Test : public Forward_Test {
protected:
    int nx = 0, ny = 0;
    float misfit = 0, misfit_res = 0, misfit_ip = 0;
    std::vector<float> rm_real; // the real model's values of the last Run_Real
    bool own_rt = false;

    void TearDown() override
    {
        for (float** a : {&ds->rm, &ds->ipm, &ds->yip, &ds->ydiff, &ds->ipt, &ds->iptz, &ds->rm_dir,
                          &ds->ydiff_factor, &ds->ip_error_vector, &ds->data_error_vector})
            Release_Array(*a);
        Release_Array(ds->vector_datum);
        if (own_rt) Release_Array(ds->rt);
        Release_Array(ds->LS_method.diag_hessian_res);
        Release_Array(ds->LS_method.diag_hessian_ip);
        Forward_Test::TearDown();
    }

    // Reads the survey and gives the data set the arrays of a run: the model 100 ohm-m and
    // IP 0, every IP value valid, unit direct-data weights.
    void Read_IP(const std::string& text, int32_t side_buffer = 4, int32_t bottom_buffer = 4)
    {
        // Small side and bottom buffers keep the meshes (and the runs) small; every oracle
        // here compares two models on the same mesh.
        Read_For_Forward_Model(text, side_buffer, bottom_buffer);
        if (HasFatalFailure()) return;
        ds->Data_ip.typeip = 1;
        const size_t rows = 2 * size_t(ds->mdata) + 1, cells = size_t(ds->Model_grid.nmodel_blocks) + 1;
        for (float** a : {&ds->rm, &ds->ipm, &ds->yip, &ds->ydiff, &ds->rm_dir, &ds->ydiff_factor,
                          &ds->ip_error_vector, &ds->data_error_vector}) {
            Release_Array(*a);
            *a = Allocate_Array<float>(rows);
        }
        for (float** a : {&ds->ipt, &ds->iptz}) {
            Release_Array(*a);
            *a = Allocate_Array<float>(cells);
        }
        if (!ds->rt) {
            ds->rt = Allocate_Array<float>(cells);
            own_rt = true;
        }
        for (size_t i = 0; i < rows; ++i) ds->ydiff_factor[i] = ds->ip_error_vector[i] = ds->data_error_vector[i] = 1;
        for (size_t j = 0; j < cells; ++j) ds->rt[j] = 100.0f;
        for (int32_t i = 0; i < ds->mdata; ++i) ds->ip_valid_flag[i] = 1;
        Release_Array(ds->LS_method.diag_hessian_res);
        Release_Array(ds->LS_method.diag_hessian_ip);
        ds->LS_method.diag_hessian_res = Allocate_Array<double>(cells);
        ds->LS_method.diag_hessian_ip = Allocate_Array<double>(cells);
        if (ds->array2 == 16) {
            ds->LS_method.vector_data_fac = 2;
            ds->vector_datum = Allocate_Array<Vector_Datum>(2 * size_t(ds->mdata) + 1);
            for (int32_t i = 0; i < ds->mdata; ++i) {
                ds->vector_datum[i].cos_angle = float(ds->data_point[i].dipole_angle_cos);
                ds->vector_datum[i].gfacm = float(ds->data_point[i].gfacm);
            }
        }
    }

    void Read_Grid(int x, int y)
    {
        nx = x, ny = y;
        Read_IP(IP_Survey_Text(nx, ny, IP_Grid_Data(nx, ny)));
    }

    // Block (column i, row j, layer k) of the model grid, 0-based.
    int32_t Block(int i, int j, int k) const
    {
        const Model_Grid& g = ds->Model_grid;
        return i + (g.ngridx - 1) * (j + (g.ngridy - 1) * k);
    }

    void Set_IP(float value)
    {
        for (int32_t j = 0; j < ds->Model_grid.nmodel_blocks; ++j) ds->ipt[j] = value;
        Set_Parameters();
    }
    // The transformed parameters of the present IP model.
    void Set_Parameters()
    {
        for (int32_t j = 0; j < ds->Model_grid.nmodel_blocks; ++j)
            ds->iptz[j] = ds->LS_method.Transform_IP_Model(0, ds->ipt[j]);
    }

    // The complex model of the data set's rt and ipt into ds->rm and ds->ipm.
    int32_t Run_Complex(int32_t jacob)
    {
        ds->LS_method.jacob = jacob;
        ds->LS_method.complex_forward_model = 1;
        return Forward_Model_Cmplx(*ds, ds->rt, ds->rm, ds->ipt, ds->ipm, &misfit, ds->ydiff, ds->yip, &misfit_res,
                                   &misfit_ip, nullptr);
    }
    // The real model of rt into ds->rm (and rm_real).
    int32_t Run_Real(int32_t jacob)
    {
        ds->LS_method.jacob = jacob;
        const int32_t r = Forward_Model_Real(*ds, 0, ds->rt, ds->rm, ds->rm_dir, &misfit, ds->ydiff, nullptr);
        rm_real.assign(ds->rm, ds->rm + ds->mdata);
        return r;
    }
};
