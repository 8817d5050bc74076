// The parse of a survey data file held in memory, and the settings adapted to its data.
//
// The section readers run in the file's order, each continuing at the shared cursor; then the
// checks that need the whole data set. A step that refuses has told the user already; for the
// later steps the parse names the failed step in a "Data error" box (unless nbatch is 1).
// Merging repeated data points into a new file also ends the parse: the data set is then
// empty and the user reads the new file.
#include "data/survey_file_reading.h"

#include "data/data_checks.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/electrodes_below_layers.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

int32_t Data_Error(const Data_Set& ds, int32_t code, const char* text)
{
    if (code > 0 && ds.nbatch == 0) Message_Box(nullptr, text, "Data error", Box_Ok);
    return code;
}

// Every member that keeps its own copy of the counts gets the ones just read.
void Hand_Over_Counts(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    g.mdata = ds.mdata;
    g.ntime = ds.ntime;
    g.num_point_elecs = ds.num_point_elecs;
    g.num_subsurface_elecs = ds.num_subsurface_elecs;
    g.nelec_use = ds.nelec_use;
    g.typeip = ds.Data_ip.typeip;
    g.Potential_pairs.num_point_elecs = ds.num_point_elecs;
    g.Potential_pairs.nelecs = ds.nelec_use;
    ds.LS_method.typeip = ds.Data_ip.typeip;
    ds.LS_method.ntime = ds.ntime;
}

} // namespace

int32_t Parse_Data_File(Data_Set& ds, Window* main_window)
{
    ds.cpoint = 0;
    ds.max_line_length = 260;
    ds.data_file_read = 0;
    ds.sorted_copy_needed = 0;
    char text[200];

    Initialise_Point_Electrodes(ds);
    Get_Main_Title(ds);
    if (int32_t r = Get_Grid_Lines(ds)) return r;
    if (int32_t r = Get_Array_Type(ds)) return r;
    if (int32_t r = Check_Vector_Array_Format(ds)) return r;
    if (int32_t r = Check_Remote_Electrodes(ds)) return r;
    if (int32_t r = Read_Tank_Model(ds)) return r;
    if (int32_t r = Read_Point_Electrodes_List(ds)) return r;
    if (int32_t r = Get_Number_Data(ds)) return r;
    if (int32_t r = Get_IP_Parameters(ds)) return r;
    if (int32_t r = Get_Time_Lapse_Data(ds)) return r;
    Check_Data_Error_Estimate(ds);
    if (int32_t r = Check_Data_Size_Limit(ds)) return r;

    if (int32_t r = Data_Error(ds, Read_Data_Points(ds), "Error in Read_Data_Points()")) return r;
    Take_Negative_First_Series_Magnitudes(ds);
    if (int32_t r = Data_Error(ds, ds.Scale_Positions(), "Error in Scale_Positions()")) return r;
    if (int32_t r = Find_Electrode_Numbers_Points(ds); r > 0) {
        std::snprintf(text, sizeof text, "Error %d in function\nFind_Electrode_Numbers_Points()", r);
        return Data_Error(ds, r, text);
    }
    if (int32_t r = Data_Error(ds, Check_Topography_Data(ds), "Check_Topography_Data()")) return r;
    if (int32_t r = Data_Error(ds, Check_Fixed_Regions(ds), "Check_Fixed_Regions()")) return r;
    if (int32_t r = Data_Error(ds, Check_Underwater_Settings(ds), "Check_Underwater_Settings()")) return r;
    Read_Sharp_Boundary(ds);
    if (int32_t r = Data_Error(ds, Read_Global_Coordinates(ds), "Read_Global_Coordinates()")) return r;
    Report_Lines_After_Sections(ds);
    Estimate_Topography_Point_Electrodes(ds);
    if (int32_t r = ds.Sort_Data_Set(); r > 0) return r;
    Calculate_Geometric_Factors(ds);
    Check_Pseudodepths(ds);
    if (ds.missing_elec_count == 0) ds.Check_Electrodes_Usage();
    if (ds.missing_elec_count == 0) Report_Electrodes_Off_Grid_Lines(ds);
    if (ds.missing_elec_count == 0) Report_Buried_Electrodes_Closer_Than_Grid(ds);
    Report_Y_Line_Spacing_Against_X(ds);
    if (int32_t r = Data_Error(ds, Check_Invalid_IP(ds), "Check_Invalid_IP()")) return r;
    if (int32_t r = Data_Error(ds, Check_Invalid_Res_Time_Data(ds), "Check_Invalid_Res_Time_Data()")) return r;
    Check_Apparent_Resistivity_Median(ds);
    Compute_Missing_Data_Points(ds);
    // Merged repeats were written to a new file and the data set emptied (or the write
    // failed): either way there is nothing left to check.
    if (ds.missing_elec_count == 0)
        if (int32_t r = Call_Repeated_Data_Check(ds, main_window); r != 0) return r;
    Calculate_XY_Range_Ratio(ds);
    Calculate_Average_IP(ds);
    Check_Vector_Array_Triplets(ds);
    ds.Check_Number_Dipoles_Data_Set(2);
    ds.Calculate_Range_Geometric_Factor_Arrays();
    ds.Use_Geometric_Factor_Relative_Error_Data_Weight();

    Survey_Text_Line(ds, "Minimum x grid spacing %.2f   Minimum geometric factor %.2f  Maximum geometric factor %.2f  Ratio %.2f",
                     ds.spxx, ds.min_geo_fac, ds.max_geo_fac, ds.geofac_ratio);
    Hand_Over_Counts(ds);
    if (ds.appres_inv != 1) Set_Geometric_Factor_Filter(ds);
    ds.data_file_read = 1;
    Update_Progress("Reading data completed", 0.0f);
    return 0;
}

int32_t Adjust_Inversion_Settings_File(Data_Set& ds, Window* main_window)
{
    Model_Grid& g = ds.Model_grid;
    LS_Method& ls = ds.LS_method;
    ds.Force_Log_Vector_Array();
    Data_Set::Held_Settings& held = ds.held_settings;
    SemiStructured& ss = ds.Semistructured;
    const unsigned kind = Buried_Electrode_Kind;
    if (ds.num_point_elecs > 0) {
        Update_Progress("Set point electrode settings", 0.0f);
        if (ds.num_subsurface_elecs > 0) {
            held.meshz.Impose(g.meshz, kind, Held_At_Least, 1);
            held.reduceside.Impose(ls.reduceside, kind, Held_At_Most, 1);
            held.al_inc.Impose(ls.al_inc, kind, Held_To, 1.0f);
            // The inversion's start raises the dense levels with that vertical mesh.
            held.nmeshz4.Impose(ss.nmeshz4, kind, Held_Raised_Later);
        }
    }
    if (ds.num_subsurface_elecs == 0) {
        held.meshz.Give_Back(g.meshz, kind);
        held.reduceside.Give_Back(ls.reduceside, kind);
        held.al_inc.Give_Back(ls.al_inc, kind);
        held.nmeshz4.Give_Back(ss.nmeshz4, kind);
    }
    Update_Progress("Set grid node numbers", 0.0f);
    if (g.Set_Mesh_Point_Electrodes(static_cast<float>(ds.spacing_ratio_yx), ss.use_dense_rect_mesh) != 0)
        return 0;
    if (ds.array2 != 0 && ds.num_subsurface_elecs == 0) {
        Update_Progress("Set model conventional array layers", 0.0f);
        const float depth = Calculate_Mean_Pseudodepth(ds);
        g.thick1 = std::max(g.thick1, 0.1f * depth);
    } else {
        Update_Progress("Set general array model layers", 0.0f);
    }
    if (ds.Set_Model_Layers_And_Mesh() == Data_Set::Layers_Too_Deep) return 1;
    if (const std::string below = Electrodes_Below_Layers_Text(ds, true); !below.empty())
        Survey_Box(ds, false, "Electrodes below the model", Box_Ok | Box_Icon_Exclamation, "%s", below.c_str());
    // The water levels the run will use, so that a mesh built from the read survey is sound.
    g.Set_Water_Levels();

    // A Jacobian or normal matrix beyond the memory budget cannot be inverted the standard way.
    Update_Progress("Check model Jacobian size", 0.0f);
    const double limit = 0.9 * static_cast<double>(ds.Data_lim_sys.Mem_free_byte);
    double jsize = 4.0 * ds.mdata * static_cast<double>(g.nmodel_blocks);
    if (ls.vector_use_direction_component > 0) jsize *= 2;
    const double hsize = 8.0 * static_cast<double>(g.nmodel_blocks) * g.nmodel_blocks;
    if (ls.incomplete_solve == 0 && (hsize > limit || jsize > limit)) {
        char text[900];
        std::snprintf(text, sizeof text,
                      "Your data set has %d data points,\nand the current model has %d cells.\nIt could take a long "
                      "while to invert\nthis data set using the standard\nGauss-Newton optimization method.\nIt "
                      "might be possible to significantly\nreduce the inversion time by using\nthe incomplete "
                      "Gauss-Newton method.\n\nIf you wish to use the incomplete\nGauss-Newton method,click 'Yes' "
                      "below.\n\nIf you click 'No',the default standard\nGauss-Newton method will be used.\n",
                      ds.mdata, g.nmodel_blocks);
        if (Message_Box(main_window, text, "Incomplete Gauss-Newton method", Box_Yes_No | Box_Icon_Question) ==
            Answer_Yes)
            ls.incomplete_solve = 2;
    }
    if (jsize > limit) {
        ls.incomplete_solve = 2;
        ls.data_compression = 1;
    }
    Update_Progress(" ", 0.0f);
    return 0;
}
