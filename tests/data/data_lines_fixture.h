// Helpers for the data-line and trailing-section tests: a data set described directly (the
// header readers have their own tests) and a file of data lines to read.
#pragma once
#include "survey_fixture.h"

#include <cmath>

class Data_Lines_Test : public Survey_Test {
protected:
    // A 5 x 4 grid of unit spacing in file units, origin 0, and the array description.
    void Describe(int array, int array2, int mdata, int ntime = 1)
    {
        Model_Grid& g = ds->Model_grid;
        g.ngridx = 5;
        g.ngridy = 4;
        for (int i = 0; i < 5; ++i) g.xgrid[i] = i;
        for (int j = 0; j < 4; ++j) g.ygrid[j] = j;
        g.geofac_type = 0;
        ds->spxx = 1;
        ds->x_origin = ds->y_origin = 0;
        ds->array = array;
        ds->array2 = array2;
        ds->mdata = mdata;
        ds->ntime = ntime;
        ds->resistance = ds->resistance_read = 0;
        ds->appres_inv = 0;
        ds->num_subsurface_elecs = 0;
        ds->data_error_present = ds->ip_error_present = 0;
        ds->Data_ip.typeip = 0;
        ds->Vector_para.vector_data_type = 0;
    }

    int Read_Lines(const std::string& text)
    {
        Load(text);
        Clear_Message_Box_Transcript();
        return Read_Data_Points(*ds);
    }

    const Data_Point& Point(int i) const { return ds->data_point[i]; }
};
