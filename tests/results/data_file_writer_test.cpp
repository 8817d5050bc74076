// The survey data-file writer: files read, written and read again give the same data set,
// and a file written from that data set is the same file.
//
// Every file is read by the program's own readers in the order of the parse, from the title
// to the global coordinates, so a section the writer words differently from what a reader
// looks for shows up as a changed data set.
#include "test_folders.h"
#include "file_size_limit.h"
#include "work_files.h"
#include "data/data_checks.h"
#include "data/survey_cursor.h"
#include "results/data_file_writer.h"
#include "tests/data/survey_fixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

namespace {

class Data_File_Writer_Test : public Survey_Test {
protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        Survey_Test::SetUp();
        folder = std::filesystem::path(Private_Temp_Dir()) / "writer_files";
        std::filesystem::create_directories(folder);
    }

    void Fresh()
    {
        TearDown();
        Survey_Test::SetUp();
    }

    // Reads a whole file as the parse would, up to the geometric factors (a file of
    // resistances gets them from its conversion, one of apparent resistivities only there),
    // and fills the missing values of time series.
    void Read_File(const std::string& text)
    {
        Load(text);
        ASSERT_EQ(Read_Survey(), 0) << Last_Box_Text();
        ASSERT_EQ(ds->Sort_Data_Set(), 0) << Last_Box_Text();
        Calculate_Geometric_Factors(*ds);
        Compute_Missing_Data_Points(*ds);
    }

    std::string Write(const char* name)
    {
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (folder / name).c_str());
        EXPECT_EQ(ds->File_Save(path), 0) << Last_Box_Text();
        EXPECT_EQ(std::string(path), (folder / name).replace_extension(".dat").string());
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// A survey as the program keeps it, field by field, for comparing two reads.
using Snapshot = std::vector<std::pair<std::string, double>>;

Snapshot Take(const Data_Set& d)
{
    Snapshot s;
    auto add = [&](const std::string& name, double v) { s.emplace_back(name, v); };
    const Model_Grid& g = d.Model_grid;
    const Topography_Record& topo = g.Topography;
    add("mdata", d.mdata);
    add("ntime", d.ntime);
    add("array", d.array);
    add("array2", d.array2);
    add("resistance", d.resistance);
    add("appres_inv", d.appres_inv);
    add("typeip", d.Data_ip.typeip);
    add("ip_setting1", d.Data_ip.ip_setting1);
    add("ip_setting2", d.Data_ip.ip_setting2);
    add("data_error_present", d.data_error_present);
    add("num_point_elecs", d.num_point_elecs);
    add("num_subsurface_elecs", d.num_subsurface_elecs);
    add("geofac_type", g.geofac_type);
    add("spxx", d.spxx);
    add("x_origin", d.x_origin);
    add("y_origin", d.y_origin);
    add("vector_data_type", d.Vector_para.vector_data_type);
    for (int i = 0; i < g.ngridx; ++i) add("xgrid", g.xgrid[i]);
    for (int j = 0; j < g.ngridy; ++j) add("ygrid", g.ygrid[j]);
    for (int64_t r = 0; r < int64_t(d.mdata) * d.ntime; ++r) {
        const Data_Point& p = d.data_point[r];
        const std::string at = "point " + std::to_string(r) + " ";
        const std::pair<const char*, double> fields[] = {
            {"num_elec", p.num_elec}, {"nc1", p.nc1},       {"nc2", p.nc2},        {"np1", p.np1},
            {"np2", p.np2},           {"np3", p.np3},       {"xc1", p.xc1},        {"yc1", p.yc1},
            {"zc1", p.zc1},           {"xc2", p.xc2},       {"yc2", p.yc2},        {"zc2", p.zc2},
            {"xp1", p.xp1},           {"yp1", p.yp1},       {"zp1", p.zp1},        {"xp2", p.xp2},
            {"yp2", p.yp2},           {"zp2", p.zp2},       {"xp3", p.xp3},        {"yp3", p.yp3},
            {"zp3", p.zp3},           {"value", p.value},   {"value_err", p.value_err}, {"ip", p.ip},
            {"ip_err", p.ip_err},     {"comp1", p.comp1},   {"comp2", p.comp2},    {"comp1_ip", p.comp1_ip},
            {"comp2_ip", p.comp2_ip}, {"ratio", p.ratio},   {"ratio_ip", p.ratio_ip}, {"gfac", p.gfac}};
        for (const auto& [name, v] : fields) add(at + name, v);
    }
    for (int k = 0; k < d.num_point_elecs; ++k) {
        const Point_Electrode& e = d.point_elec[k];
        const std::string at = "electrode " + std::to_string(k) + " ";
        add(at + "xloc", e.xloc);
        add(at + "yloc", e.yloc);
        add(at + "zloc + average", e.zloc + topo.average);
        add(at + "dloc", e.dloc);
    }
    add("user_defined_depths", g.user_defined_depths);
    for (int k = 0; k < g.user_defined_depths; ++k) add("user depth", g.user_depths[k]);
    add("topography type", topo.type);
    add("topography points", topo.num_points);
    for (int k = 0; k < topo.num_points; ++k) {
        add("topography x", topo.x[k]);
        add("topography y", topo.y[k]);
        add("topography z + average", topo.z[k] + topo.average);
    }
    const Fix_Regions& fix = d.Fix_regions;
    add("nfix", fix.nfix);
    for (int r = 0; r < fix.nfix; ++r) {
        for (int c = 0; c < 2; ++c) {
            add("fixed x", fix.x[2 * r + c]);
            add("fixed y", fix.y[2 * r + c]);
            add("fixed z", fix.z[2 * r + c]);
        }
        add("fixed resistivity", fix.resistivity[r]);
        add("fixed ip", fix.ip[r]);
        add("fixed weight", fix.weight[r]);
    }
    const Underwater_Record& w = g.Underwater;
    add("water mode", w.mode);
    if (w.mode > 0) {
        for (double v : {double(w.resistivity), double(w.x1), double(w.y1), double(w.x2), double(w.y2),
                         double(w.elevation), double(w.max_thickness), double(w.min_thickness)})
            add("water", v);
    }
    if (w.mode == 3) {
        add("water damping weight", w.damping_weight);
        for (int k = 0; k < g.ngridx * g.ngridy; ++k) {
            add("water bottom x", w.bottom_x[k]);
            add("water bottom y", w.bottom_y[k]);
            add("water bottom z", w.bottom_z[k]);
        }
    }
    const Sharp_Boundary& sharp = d.Sharp_boundary;
    add("nregions", sharp.nregions);
    if (sharp.nregions > 1) {
        add("variable_boundary", sharp.variable_boundary);
        add("group_fix", sharp.group_fix);
        add("total_points", sharp.total_points);
        for (int r = 0; r < sharp.nregions; ++r) {
            add("region fix", sharp.fix[r]);
            add("region group weight", sharp.group_weight[r]);
            add("region resistivity", sharp.resistivity[r]);
        }
        for (int k = 0; k < sharp.nregions - 1; ++k) add("boundary points", sharp.npoints[k]);
        for (int k = 0; k < sharp.total_points; ++k) {
            add("boundary x", sharp.x[k]);
            add("boundary y", sharp.y[k]);
            add("boundary z", sharp.z[k]);
        }
    }
    const Global_Coordinates& global = d.Global_coordinates;
    add("global present", global.present);
    add("global points", global.npoints);
    for (int k = 0; k < global.npoints; ++k)
        for (double v : {global.local_x[k], global.local_y[k], global.global_x[k], global.global_y[k]})
            add("global reference", v);
    for (double v : global.coefficients) add("global coefficient", v);
    return s;
}

std::string Grid(int nx, int ny)
{
    std::string s = "Survey\n" + std::to_string(nx) + "," + std::to_string(ny) + "\nNonuniform Grid\nX-location\n";
    for (int i = 0; i < nx; ++i) s += std::to_string(2 * i) + "\n";
    s += "Y-location\n";
    for (int j = 0; j < ny; ++j) s += std::to_string(2 * j) + "\n";
    return s;
}

std::string Repeat(int count, const std::function<std::string(int)>& line)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += line(i);
    return s;
}

struct Layout {
    const char* name;
    std::string text;
};

std::vector<Layout> Layouts()
{
    std::vector<Layout> all;
    char b[400];
    // Wenner, surface, four electrodes.
    all.push_back({"wenner", Grid(8, 3) + "1\n35\n" + Repeat(35, [&](int i) {
                                 const double x = 0.5 * (i % 4), y = 2.0 * (i % 3);
                                 std::snprintf(b, sizeof b, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.2f\n", x, y,
                                               x + 3, y, x + 1, y, x + 2, y, 12.5 + i);
                                 return std::string(b);
                             }) + "0\n"});
    // Pole-pole with user-given geometric factors; pole-dipole with user depths.
    all.push_back({"pole-pole", Grid(6, 3) + "Type of geometric factor\n2\n2\n35\n" + Repeat(35, [&](int i) {
                                    std::snprintf(b, sizeof b, "%.1f 0 %.1f 1 %.2f %.3f\n", 0.1 * (i % 5), 1 + 0.1 * (i % 4),
                                                  20.25 + i, 6.25 + i);
                                    return std::string(b);
                                })});
    all.push_back({"pole-dipole", Grid(6, 3) + "6\nUser defined depths\nNumber of layers\n3\nDepths\n1 0.5\n2 1.25\n3 2.5\n35\n" +
                                      Repeat(35, [&](int i) {
                                          std::snprintf(b, sizeof b, "%.1f 0 1 1 %.1f 2 %.3f\n", 0.1 * (i % 5),
                                                        2 + 0.5 * (i % 5), 30.5 + i);
                                          return std::string(b);
                                      })});
    // General array, buried point electrodes, 2 to 4 electrodes, errors, Wenner beta arrangement.
    all.push_back({"buried general", Grid(6, 4) + "11\n4\nType of data\n0\n"
                                         "Point Electrodes outside grid present\nNumber of point electrodes\n5\n"
                                         "Subsurface point electrodes present\nCompressed\n"
                                         "1 0,0,0,0\n2 1,0,0,1.5\n3 2,1,0,0\n4 3,2,0,2.25\n5 5,3,0,0\n"
                                         "35\nError estimate for data present\nType\n0\n" +
                                         Repeat(35, [&](int i) {
                                             const int n = 2 + i % 3;
                                             std::string s = std::to_string(n) + " 0 0 0 ";
                                             if (n == 4) s += "5 3 0 ";
                                             s += "1 0 1.5 ";
                                             if (n >= 3) s += "3 2 2.25 ";
                                             std::snprintf(b, sizeof b, "%.2f %.5f\n", 50.75 + i, 0.5);
                                             return s + b;
                                         })});
    // IP, errors and three time series with a missing IP value and a missing resistivity.
    all.push_back({"time-lapse IP", Grid(6, 3) + "11\n3\nType of data\n0\n35\nIP present\nChargeability\nmsec\n0.12,1.0\n"
                                        "Time lapse data\nType\n1\nNumber of time sections\n3\nTime unit\nDays\n"
                                        "Series 2\n2.5\nSeries 3\n7.25\nError estimate present\nType\n0\n" +
                                        Repeat(35, [&](int i) {
                                            std::snprintf(b, sizeof b,
                                                          "4 0 0 3 0 1 0 2 0  %.2f 0.5 %.2f 0.5 %.2f 0.5  %s 1.5 "
                                                          "16.25 1.5 17.5 1.5\n",
                                                          40.5 + i, i == 3 ? 0.0 : 41.5 + i, 42.5 + i,
                                                          i == 7 ? "*" : "15.125");
                                            return std::string(b);
                                        })});
    // Resistances kept as resistances, with topography from a list.
    all.push_back({"resistance topography", Grid(6, 3) + "11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n1\n35\n" +
                                                Repeat(35, [&](int i) {
                                                    std::snprintf(b, sizeof b, "4 0 %d 3 %d 1 %d 2 %d %.3e\n", i % 3,
                                                                  i % 3, i % 3, i % 3, 1.25e-3 * (i + 1));
                                                    return std::string(b);
                                                }) +
                                                "Topography present\n1\nTopography in unstructured list\nNumber\n4\n"
                                                "Topography data points (index,x,y,z)\n1 0 0 100.5\n2 5 0 101.5\n3 0 2 "
                                                "102.5\n4 5 2 103.25\n"});
    // Vector array of two components with IP.
    all.push_back({"vector", Grid(6, 3) + "11\n16\nType of measurements\n0\n35\nIP present\nChargeability\nmsec\n0,0\n" +
                                 Repeat(35, [&](int i) {
                                     std::snprintf(b, sizeof b, "3 0 0 2 0 2 1 3 1 %.3f %.3f %.3f %.3f\n", 1.5 + i,
                                                   0.25 + i, 12.5, 7.75);
                                     return std::string(b);
                                 })});
    // The trailing sections, all in one file after a topography list: fixed regions with IP,
    // an underwater survey, two sharp boundaries with a fixed last region, global coordinates.
    const std::string topography = "Topography present\n1\nTopography in unstructured list\nNumber\n4\n"
                                   "Topography data points (index,x,y,z)\n1 0 0 100.5\n2 10 0 101.5\n3 0 4 "
                                   "102.5\n4 10 4 103.25\n";
    const std::string sharp = "Sharp layers present\nNumber of boundaries\n2\n"
                              "Boundary 1 parameters\nBoundary type\nLayer\nGroup weight\n2.5\n"
                              "Fix resistivity of model cells above boundary (0=No.1=Yes)\n1\nResistivity value\n50\n"
                              "Number of points on boundary\n4\nx and y and z coordinates of points\n"
                              "0,0,1\n10,0,1.5\n0,4,2\n10,4,2.5\n"
                              "Boundary 2 parameters\nBoundary type\nLayer\nGroup weight\n1.5\n"
                              "Fix resistivity of model cells above boundary (0=No.1=Yes)\n0\nResistivity value\n80\n"
                              "Number of points on boundary\n5\nx and y and z coordinates of points\n"
                              "0,0,4\n10,0,4.5\n0,4,5\n10,4,5.5\n5,2,6.25\n"
                              "Fix resistivity of last region (0 or 1)\n1\nGroup weight\n3.5\nResistivity of region\n"
                              "400.25\n";
    const std::string global = "Global coordinates information present\nType of global coordinates information "
                               "(0=point-to-point)\n0\nNumber of points\n3\nLocal x-y Global x-y\n"
                               "0,0 350000.125,5200000.5\n10,0 350008.125,5200006.5\n0,10 349994.125,5200008.5\n";
    auto general_lines = [&](bool ip) {
        return Repeat(35, [&, ip](int i) {
            const double x = 0.5 * (i % 4), y = 4.0 * (i % 2);
            std::snprintf(b, sizeof b, "4 %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.2f%s\n", x, y, x + 6, y, x + 2, y,
                          x + 4, y, 20.5 + i, ip ? " 12.75" : "");
            return std::string(b);
        });
    };
    // The sixteen electrodes of those lines, with elevations on a plane when `sloped`.
    auto electrode_list = [&](bool sloped) {
        std::string list = "Point Electrodes outside grid present\nNumber of point electrodes\n16\nCompressed\n";
        for (int k = 0; k < 16; ++k) {
            const double x = 0.5 * k, y = k % 2 ? 4.0 : 0.0;
            std::snprintf(b, sizeof b, "%d %.1f,%.1f,%.3f\n", k + 1, x, y, sloped ? 100.5 + 0.125 * x + 0.25 * y : 0.0);
            list += b;
        }
        return list;
    };
    all.push_back({"trailing sections", Grid(6, 3) + "11\n3\nType of data\n0\n" + electrode_list(true) +
                                            "35\nIP present\nChargeability\nmsec\n"
                                                     "0.12,1.0\n" +
                                            general_lines(true) + topography +
                                            "FIXED REGIONS\n2\nR\n4 2 1.5  1 0.5 0\n150.125\n12.5\n20\n"
                                            "R\n6 0 0.5 8 4 -3.25\n0.001\n-7\n0.5\n"
                                            "Underwater survey parameters\nResistivity of water layer\n0.5\n"
                                            "Rectangular limits of water layer\n0,0,10,4\nElevation of water "
                                            "surface\n105.5\nType of geometric factor (1=surface,0=exact)\n0\n" +
                                            sharp + global});
    // A variable boundary, without topography.
    all.push_back({"variable boundary", Grid(6, 3) + "11\n3\nType of data\n0\n" + electrode_list(false) + "35\n" + general_lines(false) +
                                            "Variable sharp boundary present\nNumber of boundaries\n1\n"
                                            "Boundary 1 parameters\nBoundary type\nLayer\nGroup weight\n0.5\n"
                                            "Number of points on boundary\n4\nx and y and z coordinates\n"
                                            "0 0 1\n10 0 1.5\n0 4 2\n10 4 2.5\n"});
    // Floating electrodes: the water bottom at every grid node becomes the sharp boundary.
    std::string bottom;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 6; ++i) {
            std::snprintf(b, sizeof b, "%d %d %.2f\n", 2 * i, 2 * j, 1.5 - 0.25 * i - 0.5 * j);
            bottom += b;
        }
    all.push_back({"floating", Grid(6, 3) + "11\n3\nType of data\n0\n" + electrode_list(false) + "35\n" + general_lines(false) +
                                   "Floating electrodes survey parameters\nResistivity of water layer\n0.25\n"
                                   "Rectangular limits of water layer\n0,0,10,4\nElevation of water surface\n2\n"
                                   "Water layer damping weight\n25\nWater bottom elevation (x,y,z) at grid nodes\n" +
                                   bottom});
    return all;
}

TEST_F(Data_File_Writer_Test, EveryLayoutReadWrittenAndReadAgainIsTheSame)
{
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        Fresh();
        Read_File(layout.text);
        if (HasFatalFailure()) return;
        const Snapshot first = Take(*ds);
        const std::string written = Write("first.xyz");

        Fresh();
        Read_File(written);
        if (HasFatalFailure()) return;
        const Snapshot second = Take(*ds);
        EXPECT_EQ(Write("second.dat"), written);

        ASSERT_EQ(first.size(), second.size());
        for (size_t k = 0; k < first.size(); ++k) {
            ASSERT_EQ(first[k].first, second[k].first);
            // Sections computed at read time (resampled boundaries) keep the three decimals
            // of the file's format, in file units.
            const double format = first[k].first.rfind("boundary", 0) == 0 ? 0.0005 / ds->spxx : 0.0;
            ASSERT_NEAR(first[k].second, second[k].second, 1e-4 * std::max(1.0, std::fabs(first[k].second)) + format)
                << first[k].first;
        }
    }
}

TEST_F(Data_File_Writer_Test, HeaderBlocksAreWrittenAsTheReaderLooksForThem)
{
    const auto layouts = Layouts();
    Read_File(layouts[4].text); // time-lapse IP with errors
    const std::string text = Write("lapse");
    // The time-lapse block (with its type as read) before the error block.
    EXPECT_NE(text.find("IP present\nChargeability\nmsec\n   0.1200,   1.0000\nTime lapse data\nType of time lapse data "
                        "(0=static,1=dynamic)\n1\nNumber of time sections\n3\nTime unit\nDays\nTime series 2\n2.50\n"
                        "Time series 3\n7.25\nError estimate for data present\n"),
              std::string::npos)
        << text;
    // The missing resistivity stays missing, the missing IP value keeps its mark.
    EXPECT_NE(text.find("      0.000      0.50000"), std::string::npos);
    EXPECT_NE(text.find("           * "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "0\n0\n0\n0\n0\n\n\n");

    Fresh();
    Read_File(layouts[3].text); // Wenner beta arrangement keeps its file number
    EXPECT_NE(Write("beta").find("\n11\n4\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n"), std::string::npos);
}

TEST_F(Data_File_Writer_Test, TrailingSectionsFollowTheReadersGrammar)
{
    Read_File(Layouts()[0].text);
    ds->spxx = 1; // normalised units are file units here
    ds->Data_ip.typeip = 0;
    Fix_Regions& fix = ds->Fix_regions;
    fix.nfix = 1;
    fix.x[0] = 0.5, fix.y[0] = 0.25, fix.z[0] = 0, fix.x[1] = 2, fix.y[1] = 1, fix.z[1] = 1.5;
    fix.resistivity[0] = 150, fix.weight[0] = 20;
    Underwater_Record& water = ds->Model_grid.Underwater;
    water.mode = 2, water.resistivity = 0.5f, water.x1 = 0, water.y1 = 0, water.x2 = 7, water.y2 = 2, water.elevation = 3;
    Sharp_Boundary& sharp = ds->Sharp_boundary;
    sharp.nregions = 2, sharp.group_fix = 1;
    sharp.fix[0] = 1, sharp.resistivity[0] = 50, sharp.group_weight[0] = 2;
    sharp.fix[1] = 1, sharp.resistivity[1] = 400, sharp.group_weight[1] = 1.5f;
    sharp.npoints[0] = 4;
    for (int k = 0; k < 4; ++k) sharp.x[k] = k, sharp.y[k] = k % 2, sharp.z[k] = 1 + 0.5 * k;
    Global_Coordinates& global = ds->Global_coordinates;
    global.present = 1, global.npoints = 3;
    const double lx[3] = {0, 10, 0}, ly[3] = {0, 0, 10};
    for (int k = 0; k < 3; ++k)
        global.local_x[k] = lx[k], global.local_y[k] = ly[k], global.global_x[k] = 1000 + lx[k],
        global.global_y[k] = 5000 + ly[k];
    const std::string text = Write("sections");
    const char* expected = "FIXED REGIONS\n1\nR\n"
                           "       0.500         0.250         0.000\n"
                           "       2.000         1.000         1.500\n150.000\n20.0\n"
                           "Underwater survey parameters\nResistivity of water layer\n0.50000\n"
                           "Rectangular limits of water layer\n       0.000,       0.000,       7.000,       2.000\n"
                           "Elevation of water surface\n       3.000\n"
                           "Type of geometric factor (1=surface,0=exact)\n0\n"
                           "Sharp layers present\nNumber of boundaries\n1\n"
                           "Boundary 1 parameters\nBoundary type\nLayer\nGroup weight\n2.0\n"
                           "Fix resistivity of model cells above boundary (0=No.1=Yes)\n1\nResistivity value\n50.000\n"
                           "Number of points on boundary\n4\nx and y and z coordinates of points\n"
                           "       0.000,       0.000,       1.000\n       1.000,       1.000,       1.500\n"
                           "       2.000,       0.000,       2.000\n       3.000,       1.000,       2.500\n"
                           "Fix resistivity of last region (0 or 1)\n1\nGroup weight\n1.50\nResistivity of region\n400.00\n"
                           "Global coordinates information present\n"
                           "Type of global coordinates information (0=point-to-point)\n0\nNumber of points\n3\n"
                           "              Local x-y                     Global x-y\n"
                           "        0.0000,        0.0000        1000.0000,     5000.0000\n"
                           "       10.0000,        0.0000        1010.0000,     5000.0000\n"
                           "        0.0000,       10.0000        1000.0000,     5010.0000\n"
                           "0\n0\n0\n0\n0\n\n\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(Data_File_Writer_Test, AFileThatCannotBeCreatedIsReported)
{
    char path[1024];
    std::snprintf(path, sizeof path, "%s", (folder / "no_such_folder" / "x.inv").c_str());
    EXPECT_EQ(ds->File_Save(path), 1);
    EXPECT_EQ(Last_Box_Text(), "Message: Cannot create the file\n" + (folder / "no_such_folder" / "x.dat").string());
}

TEST_F(Data_File_Writer_Test, AFullDiskLeavesNoFileAndKeepsTheOldOne)
{
    Read_File(Layouts().front().text);
    if (HasFatalFailure()) return;
    const std::string old = (folder / "old.dat").string();
    std::ofstream(old) << "the file that was there\n";
    for (const std::string& name : {old, (folder / "new.dat").string()}) {
        SCOPED_TRACE(name);
        char path[1024];
        std::snprintf(path, sizeof path, "%s", name.c_str());
        {
            const File_Size_Limit full(200);
            EXPECT_EQ(ds->File_Save(path), 1);
        }
        EXPECT_EQ(Last_Box_Text(), "Message: Error in writing the file\n" + name + "\nThe file was not saved.");
        EXPECT_TRUE(No_Work_File_Beside(name));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "new.dat"));
    std::ifstream in(old);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "the file that was there");
}

} // namespace
