// The survey data-file writer: files read, written and read again give the same data set,
// and a file written from that data set is the same file.
//
// The header, point electrodes, normalisation and topography are read by the program's own
// readers; the data lines by a small reader of the same grammar (numbers in a fixed order,
// "*" for a missing IP value) that stands in for the data-line reader.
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

namespace {

class Data_File_Writer_Test : public Survey_Test {
protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        Survey_Test::SetUp();
        folder = std::filesystem::path(::testing::TempDir()) / "writer_files";
        std::filesystem::create_directories(folder);
    }

    void Fresh()
    {
        TearDown();
        Survey_Test::SetUp();
    }

    // One number, or 0.901 for a token with "*" (the IP missing mark).
    double Field(bool& missing)
    {
        const char* b = ds->file_buffer;
        while (ds->cpoint < ds->maxs && !std::strchr("+-.0123456789*", b[ds->cpoint])) ++ds->cpoint;
        missing = false;
        int64_t end = ds->cpoint;
        while (end < ds->maxs && std::strchr("+-.0123456789*eEdD", b[end])) missing |= b[end++] == '*';
        if (missing) {
            ds->cpoint = end;
            return 0.901;
        }
        return Next_Float(*ds);
    }
    double Field()
    {
        bool missing = false;
        return Field(missing);
    }

    void Read_Data_Lines()
    {
        Data_Set& d = *ds;
        const bool z_given = d.num_subsurface_elecs > 0, errors = d.data_error_present > 0;
        const bool vector = d.array2 == 16;
        const int nt = d.ntime, m = d.mdata;
        for (int i = 0; i < m; ++i) {
            Data_Point& p = d.data_point[i];
            p.num_elec = d.array == 11 ? Next_Int(d) : d.array == 4 ? 2 : d.array == 6 ? 3 : 4;
            auto electrode = [&](double& x, double& y, double& z) {
                x = Field();
                y = Field();
                z = z_given ? Field() : 0;
            };
            electrode(p.xc1, p.yc1, p.zc1);
            if (p.num_elec == 4) electrode(p.xc2, p.yc2, p.zc2);
            electrode(p.xp1, p.yp1, p.zp1);
            if (p.num_elec >= 3) electrode(p.xp2, p.yp2, p.zp2);
            if (vector) electrode(p.xp3, p.yp3, p.zp3);
            for (int j = 0; j < nt; ++j) {
                Data_Point& r = d.data_point[i + j * m];
                if (j > 0) r = p;
                r.value = float(Field());
                if (errors) r.value_err = float(std::fabs(Field()));
                if (vector) {
                    r.comp1 = float(r.value * d.spxx);
                    r.comp2 = float(Field() * d.spxx);
                }
                if (j > 0) r.value = std::fabs(r.value);
                if (d.resistance == 1) {
                    r.value = float(r.value * d.spxx);
                    r.value_err = float(r.value_err * d.spxx);
                }
            }
            if (d.Data_ip.typeip > 0) {
                if (vector) {
                    p.comp1_ip = float(Field() / 1000);
                    p.comp2_ip = float(Field() / 1000);
                } else {
                    for (int j = 0; j < nt; ++j) {
                        Data_Point& r = d.data_point[i + j * m];
                        bool missing = false;
                        const double v = Field(missing);
                        r.ip = missing ? 0.901f : float(v / 1000);
                        if (errors) r.ip_err = float(std::fabs(Field()) / 1000);
                    }
                }
            }
            if (d.Model_grid.geofac_type == 2) p.gfac = d.spxx / Field();
        }
    }

    // Reads a whole file as the parse would, up to and including the topography section.
    void Read_File(const std::string& text)
    {
        Load(text);
        ASSERT_EQ(Read_Header(), 0) << Last_Box_Text();
        Read_Data_Lines();
        ASSERT_EQ(ds->Scale_Positions(), 0) << Last_Box_Text();
        ASSERT_EQ(Check_Topography_Data(*ds), 0);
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

// A survey as the program keeps it, for comparing two reads.
struct Snapshot {
    int mdata, ntime, array, array2, resistance, typeip, errors, elecs, buried, geofac, depths, topo_type, topo_points;
    std::vector<double> numbers;
};

Snapshot Take(const Data_Set& d)
{
    Snapshot s{d.mdata,
               d.ntime,
               d.array,
               d.array2,
               d.resistance,
               d.Data_ip.typeip,
               d.data_error_present,
               d.num_point_elecs,
               d.num_subsurface_elecs,
               d.Model_grid.geofac_type,
               d.Model_grid.user_defined_depths,
               d.Model_grid.Topography.type,
               d.Model_grid.Topography.num_points,
               {}};
    for (int64_t r = 0; r < int64_t(d.mdata) * d.ntime; ++r) {
        const Data_Point& p = d.data_point[r];
        for (double v : {double(p.num_elec), p.xc1, p.yc1, p.zc1, p.xc2, p.yc2, p.zc2, p.xp1, p.yp1, p.zp1, p.xp2,
                         p.yp2, p.zp2, p.xp3, p.yp3, p.zp3, double(p.value), double(p.value_err), double(p.ip),
                         double(p.ip_err), double(p.comp1), double(p.comp2), double(p.comp1_ip), double(p.comp2_ip),
                         p.gfac})
            s.numbers.push_back(v);
    }
    for (int k = 0; k < d.num_point_elecs; ++k)
        for (double v : {d.point_elec[k].xloc, d.point_elec[k].yloc, d.point_elec[k].zloc, d.point_elec[k].dloc})
            s.numbers.push_back(v);
    for (int k = 0; k < d.Model_grid.user_defined_depths; ++k) s.numbers.push_back(d.Model_grid.user_depths[k]);
    for (int k = 0; k < d.Model_grid.Topography.num_points; ++k)
        s.numbers.push_back(d.Model_grid.Topography.z[k] + d.Model_grid.Topography.average);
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
                                 const double x = 0.125 * (i % 8), y = 0.5 * (i % 3);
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

        EXPECT_EQ(first.mdata, second.mdata);
        EXPECT_EQ(first.ntime, second.ntime);
        EXPECT_EQ(first.array, second.array);
        EXPECT_EQ(first.array2, second.array2);
        EXPECT_EQ(first.resistance, second.resistance);
        EXPECT_EQ(first.typeip, second.typeip);
        EXPECT_EQ(first.errors, second.errors);
        EXPECT_EQ(first.elecs, second.elecs);
        EXPECT_EQ(first.buried, second.buried);
        EXPECT_EQ(first.geofac, second.geofac);
        EXPECT_EQ(first.depths, second.depths);
        EXPECT_EQ(first.topo_type, second.topo_type);
        EXPECT_EQ(first.topo_points, second.topo_points);
        ASSERT_EQ(first.numbers.size(), second.numbers.size());
        for (size_t k = 0; k < first.numbers.size(); ++k)
            ASSERT_NEAR(first.numbers[k], second.numbers[k], 1e-4 * std::max(1.0, std::fabs(first.numbers[k])))
                << "number " << k;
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

} // namespace
