// A small data set for the survey-reader tests: small limits, a text buffer as the file.
#pragma once
#include "core/data_set.h"
#include "core/trace_file.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

class Survey_Test : public ::testing::Test {
protected:
    Data_Set* ds = nullptr;

    // Suites that need other capacities change the limits here, before the arrays are made.
    virtual void Adjust_Limits(Limits_Record&) {}

    void SetUp() override
    {
        saved_cells = max_cells_mesh;
        max_cells_mesh = 1000;
        ds = Create_Data_Set();
        ASSERT_NE(ds, nullptr);
        Limits_Record& lim = ds->Data_lim_sys;
        lim = ds->System_config.limits;
        lim.max_data = 1000;
        lim.max_time_series = 4;
        lim.elec_max = 50;
        lim.nmodel_max = 200;
        lim.max_grid_xy = 100;
        lim.ngrid_max = 20;
        lim.max_layers = 14;
        lim.nodes_max = 200000;
        lim.nodes_xy_max = 4 * 20 + 40;
        lim.nodes_z_max = 3 * 14;
        Adjust_Limits(lim);
        ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
        Clear_Message_Box_Transcript();
        Clear_Survey_Text_Lines();
    }

    void TearDown() override
    {
        if (ds) {
            Release_Array(ds->file_buffer);
            Destroy_Data_Set(ds);
        }
        max_cells_mesh = saved_cells;
    }

    // Makes `text` the file being read, with the cursor at its start.
    void Load(const std::string& text)
    {
        Release_Array(ds->file_buffer);
        ds->file_buffer = Allocate_Array<char>(text.size() + 1);
        std::memcpy(ds->file_buffer, text.data(), text.size());
        ds->maxs = static_cast<int64_t>(text.size());
        ds->cpoint = 0;
        ds->max_line_length = 260;
    }

    // The header readers in the order of the parse; the first non-zero result.
    int Read_Header()
    {
        Initialise_Point_Electrodes(*ds);
        Get_Main_Title(*ds);
        if (int r = Get_Grid_Lines(*ds)) return r;
        if (int r = Get_Array_Type(*ds)) return r;
        if (int r = Check_Vector_Array_Format(*ds)) return r;
        if (int r = Check_Remote_Electrodes(*ds)) return r;
        if (int r = Read_Tank_Model(*ds)) return r;
        if (int r = Read_Point_Electrodes_List(*ds)) return r;
        if (int r = Get_Number_Data(*ds)) return r;
        if (int r = Get_IP_Parameters(*ds)) return r;
        if (int r = Get_Time_Lapse_Data(*ds)) return r;
        Check_Data_Error_Estimate(*ds);
        return Check_Data_Size_Limit(*ds);
    }

    // Every reader of a survey data file in the order of the parse, from the title to the
    // electrode elevations; the first non-zero result.
    int Read_Survey()
    {
        if (int r = Read_Header()) return r;
        if (int r = Read_Data_Points(*ds)) return r;
        if (int r = ds->Scale_Positions()) return r;
        if (int r = Find_Electrode_Numbers_Points(*ds)) return r;
        if (int r = Check_Topography_Data(*ds)) return r;
        if (int r = Check_Fixed_Regions(*ds)) return r;
        if (int r = Check_Underwater_Settings(*ds)) return r;
        Read_Sharp_Boundary(*ds);
        if (int r = Read_Global_Coordinates(*ds)) return r;
        Estimate_Topography_Point_Electrodes(*ds);
        return 0;
    }

    static std::string Last_Box_Text()
    {
        const auto boxes = Message_Box_Transcript();
        return boxes.empty() ? std::string() : boxes.back().caption + ": " + boxes.back().text;
    }

    static bool Has_Text_Line(const std::string& line)
    {
        for (const std::string& l : Survey_Text_Lines())
            if (l == line) return true;
        return false;
    }

    static std::string Crlf(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }

private:
    int64_t saved_cells = 0;
};

// A header with a 5 x 4 grid of unit spacing, a general dipole-dipole array, four surface
// point electrodes and 40 data points.
inline std::string Good_Header()
{
    return "Small survey\n"
           "5,4\n"
           "Nonuniform Grid\n"
           "X-location of grid lines\n0\n1\n2\n3\n4\n"
           "Y-location of grid lines\n0\n1\n2\n3\n"
           "11\n3\n"
           "Type of data (0=Apparent Resistivity,1=Resistance)\n0\n"
           "Point Electrodes outside grid present\n"
           "Number of point electrodes\n4\n"
           "Compressed format used for point electrodes coordinates\n"
           "   1 0.0,0.0,0.0\n   2 1.0,0.0,0.0\n   3 2.0,1.0,0.0\n   4 3.0,2.0,0.0\n"
           "40\n";
}
