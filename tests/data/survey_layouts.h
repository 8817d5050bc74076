// Survey files of every layout the readers know, and a field-by-field dump of the data set a
// read leaves, for tests that compare two reads.
#pragma once
#include "core/data_set.h"
#include "data/survey_file_text.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Survey_Layouts {

// A survey as the program keeps it, field by field, for comparing two reads.
using Snapshot = std::vector<std::pair<std::string, double>>;

// Walks the data set in a fixed order and appends a name and a number for each value, so two reads
// that agree give equal vectors. Optional sections add entries only when they are present, so a
// missing section shows up as a different length or as a shifted name as well as a different
// number. A NaN compares unequal even to itself, so a field holding one makes two otherwise equal
// snapshots differ.
inline Snapshot Take(const Data_Set& d)
{
    Snapshot s;
    auto add = [&](const std::string& name, double v) { s.emplace_back(name, v); };
    const Model_Grid& g = d.Model_grid;
    const Topography_Record& topo = g.Topography;
    // The element type is spelled out because a loop over nested braces has no type to deduce. The
    // pair's constructor turns the integer fields into double, so counts, flags and measurements
    // share one list.
    for (const auto& [name, v] : std::initializer_list<std::pair<const char*, double>>{
             {"mdata", d.mdata}, {"ntime", d.ntime}, {"array", d.array}, {"array2", d.array2},
             {"resistance", d.resistance}, {"appres_inv", d.appres_inv}, {"typeip", d.Data_ip.typeip},
             {"data_error_present", d.data_error_present}, {"num_point_elecs", d.num_point_elecs},
             {"num_subsurface_elecs", d.num_subsurface_elecs}, {"geofac_type", g.geofac_type}, {"spxx", d.spxx},
             {"x_origin", d.x_origin}, {"y_origin", d.y_origin},
             {"vector_data_type", d.Vector_para.vector_data_type}})
        add(name, v);
    // The IP window, the tank's walls and the time-lapse type are read only with their sections.
    if (d.Data_ip.typeip > 0) {
        add("ip_setting1", d.Data_ip.ip_setting1);
        add("ip_setting2", d.Data_ip.ip_setting2);
    }
    for (int i = 0; i < g.ngridx; ++i) add("xgrid", g.xgrid[i]);
    for (int j = 0; j < g.ngridy; ++j) add("ygrid", g.ygrid[j]);
    // The records of the time series lie one series after another in a single array, mdata for
    // each series. With 35 points and 3 series, r runs from 0 to 104. Widening to 64 bits before
    // the multiplication keeps a large product from overflowing.
    for (int64_t r = 0; r < int64_t(d.mdata) * d.ntime; ++r) {
        const Data_Point& p = d.data_point[r];
        // The record number becomes part of the name, so a mismatch between two snapshots tells
        // which record differs. It counts from 0 and runs on through the later time series.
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
        // The average is added back so that the comparison is of whole elevations. Two reads that
        // split the same height differently between zloc and average still agree, apart from
        // rounding. The topography points further down get the same treatment.
        add(at + "zloc + average", e.zloc + topo.average);
        add(at + "dloc", e.dloc);
    }
    add("user_defined_depths", g.user_defined_depths);
    // The count goes in before the values it governs, here and in the sections that follow, so a
    // read with one entry fewer differs at the count rather than at some later, unrelated name.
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
        // A region has two corners stored side by side: region r owns entries 2r and 2r + 1 of x,
        // y and z, so region 1 uses entries 2 and 3. The resistivity, IP value and weight have one
        // entry for each region.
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
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        // These values share one name, so their place in the list is what tells them apart when a
        // comparison fails.
        for (double v : {double(w.resistivity), double(w.x1), double(w.y1), double(w.x2), double(w.y2),
                         double(w.elevation), double(w.max_thickness), double(w.min_thickness)})
            add("water", v);
    }
    // The bottom arrays are touched in mode 3 alone and hold one entry for each grid node. A grid
    // of 6 by 3 nodes gives 18 of them.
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
    // With a single region there is no boundary, and the arrays below are left out of the
    // snapshot.
    if (sharp.nregions > 1) {
        add("variable_boundary", sharp.variable_boundary);
        add("group_fix", sharp.group_fix);
        add("total_points", sharp.total_points);
        for (int r = 0; r < sharp.nregions; ++r) {
            add("region fix", sharp.fix[r]);
            add("region group weight", sharp.group_weight[r]);
            add("region resistivity", sharp.resistivity[r]);
        }
        // Boundaries separate neighbouring regions, so there is one fewer of them than of regions.
        // The coordinates of all boundaries share the arrays read next: two boundaries of 4 and 5
        // points take 9 entries.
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
    // The coefficients enter the snapshot only when the flag is exactly 1, while the flag and the
    // point count above are recorded either way.
    if (global.present == 1)
        for (double v : global.coefficients) add("global coefficient", v);
    return s;
}

// What the read of a survey sets beside the data and what it derives from them for the run:
// the tank, the electrode and data flags, the layers and the mesh settings of the model.
inline Snapshot Take_Read_Settings(const Data_Set& d)
{
    // This complements Take, and a test that wants the full picture compares both snapshots. A few
    // fields, such as geofac_type and vector_data_type, appear in both.
    Snapshot s;
    auto add = [&](const std::string& name, double v) { s.emplace_back(name, v); };
    const Model_Grid& g = d.Model_grid;
    const LS_Method& ls = d.LS_method;
    const Tank_Model& tank = g.tank;
    add("tank.model", tank.model);
    // Without a tank the wall and outside values are skipped, so whatever they hold cannot make
    // two reads look different.
    if (tank.model == 1)
        for (const auto& [name, v] : std::initializer_list<std::pair<const char*, double>>{
                 {"tank.place_walls", tank.place_walls}, {"tank.x_low", tank.x_low}, {"tank.x_high", tank.x_high},
                 {"tank.y_low", tank.y_low}, {"tank.y_high", tank.y_high}, {"tank.z_bottom", tank.z_bottom},
                 {"tank.wall_x_low", tank.wall_x_low}, {"tank.wall_x_high", tank.wall_x_high},
                 {"tank.wall_y_low", tank.wall_y_low}, {"tank.wall_y_high", tank.wall_y_high},
                 {"tank.outside_factor", tank.outside_factor}, {"tank.outside_resistivity", tank.outside_resistivity},
                 {"tank.outside_conductivity", tank.outside_conductivity}})
            add(name, v);
    if (d.ntime > 1) add("time_lapse_type", d.time_lapse_type);
    for (const auto& [name, v] : std::initializer_list<std::pair<const char*, double>>{
             {"use_dipoles_fem", d.use_dipoles_fem},
             {"dipoles_for_tank", d.dipoles_for_tank}, {"nelec_use", d.nelec_use},
             {"elec_z_given", d.elec_z_given}, {"point_elec_topography", d.point_elec_topography},
             {"borehole_converted", d.borehole_converted}, {"min_elec_depth", d.min_elec_depth},
             {"max_elec_depth", d.max_elec_depth},
             {"ip_error_present", d.ip_error_present}, {"data_error_type", d.data_error_type},
             {"gf_filter_choice", d.gf_filter_choice}, {"min_geo_fac", d.min_geo_fac},
             {"max_geo_fac", d.max_geo_fac}, {"geofac_ratio", d.geofac_ratio},
             {"vector_data_type", d.Vector_para.vector_data_type}, {"num_collinear", d.Vector_para.num_collinear},
             {"num_vector_triplets", d.num_vector_triplets}, {"ip_valid_min", d.Data_ip.ip_valid_min},
             {"ip_valid_max", d.Data_ip.ip_valid_max}, {"nlayers", g.nlayers}, {"thick1", g.thick1},
             {"meshz", g.meshz}, {"uniform_z", g.uniform_z}, {"uniform_z_first", g.uniform_z_first},
             {"lx", g.lx}, {"ly", g.ly}, {"lz", g.lz}, {"lz_total", g.lz_total},
             {"nmodel_blocks", g.nmodel_blocks}, {"num_splice", g.num_splice}, {"geofac_type", g.geofac_type},
             {"dist_dense1i", g.dist_dense1i}, {"dist_dense1f", g.dist_dense1f}, {"dist_dense2i", g.dist_dense2i},
             {"dist_dense2f", g.dist_dense2f}, {"psdepthmin", g.psdepthmin}, {"psdepthmax", g.psdepthmax},
             {"water land_present", g.Underwater.land_present},
             {"water mesh_top_elevation", g.Underwater.mesh_top_elevation},
             {"use_dense_rect_mesh", d.Semistructured.use_dense_rect_mesh}, {"LS typeip", ls.typeip},
             {"LS ntime", ls.ntime}, {"reduceside", ls.reduceside}, {"al_inc", ls.al_inc},
             {"incomplete_solve", ls.incomplete_solve}, {"data_compression", ls.data_compression},
             {"vector_use_direction_component", ls.vector_use_direction_component}})
        add(name, v);
    // Entry 0 is skipped; the time-lapse text in Layouts likewise gives times from series 2
    // onwards. The second bound stops the loop at entry 63 however large ntime is.
    for (int k = 1; k < d.ntime && k < 64; ++k) add("time_series_time", d.time_series_time[k]);
    // The array may be absent, and then nothing is added. It holds one value more than there are
    // layers, so 3 layers give entries 0 to 3.
    if (g.zdepth)
        for (int k = 0; k <= g.nlayers; ++k) add("zdepth", g.zdepth[k]);
    return s;
}

// Builds the opening of a survey text: a title, the grid size and the node positions, 2 apart and
// starting at 0. Grid(6, 3) puts x at 0 to 10 and y at 0 to 4, and the electrodes and water limits
// in Layouts stay inside those ranges. The text stops after the last y position, so the caller
// must go on with the array type or another header section.
inline std::string Grid(int nx, int ny)
{
    std::string s = "Survey\n" + std::to_string(nx) + "," + std::to_string(ny) + "\nNonuniform Grid\nX-location\n";
    for (int i = 0; i < nx; ++i) s += std::to_string(2 * i) + "\n";
    s += "Y-location\n";
    for (int j = 0; j < ny; ++j) s += std::to_string(2 * j) + "\n";
    return s;
}

// Joins the lines made for i = 0 to count - 1, in that order; a count of 0 gives an empty string.
// Each result is appended before the next call, which lets the callers format into one shared
// buffer.
inline std::string Repeat(int count, const std::function<std::string(int)>& line)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += line(i);
    return s;
}

struct Layout {
    // Not owned: the pointer must outlive the layout, which holds for the string literals used in
    // Layouts.
    const char* name;
    std::string text;
};

// Builds every text anew on each call from fixed formulas, so the contents are the same on every
// run. The values mostly change with the point number, so a record read from the wrong line shows
// up in a snapshot. The count written before the data lines, 35, must match the count handed to
// Repeat.
inline std::vector<Layout> Layouts()
{
    std::vector<Layout> all;
    // One scratch buffer serves all the lambdas, which capture it by reference. Each returns its
    // line as a std::string, a copy, so the next snprintf may overwrite the buffer.
    char b[400];
    // Wenner, surface, four electrodes.
    all.push_back({"wenner", Grid(8, 3) + "1\n35\n" + Repeat(35, [&](int i) {
                                 // Four x positions and three y positions give 12 different
                                 // placements, which then repeat with new values. For i = 5, x is
                                 // 0.5 and y is 4, so the outer electrodes stand at 0.5 and 3.5,
                                 // the inner ones at 1.5 and 2.5, and the value is 17.50.
                                 const double x = 0.5 * (i % 4), y = 2.0 * (i % 3);
                                 std::snprintf(b, sizeof b, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.2f\n", x, y,
                                               x + 3, y, x + 1, y, x + 2, y, 12.5 + i);
                                 return std::string(b);
                             }) + "0\n"});
    // Pole-pole with user-given geometric factors; pole-dipole with user depths.
    all.push_back({"pole-pole", Grid(6, 3) + "Type of geometric factor\n2\n2\n35\n" + Repeat(35, [&](int i) {
                                    // The cycles of 5 and 4 have no common factor, so 20
                                    // placements pass before one repeats. For i = 7 the line reads
                                    // 0.2 0 1.3 1 27.25 13.250.
                                    std::snprintf(b, sizeof b, "%.1f 0 %.1f 1 %.2f %.3f\n", 0.1 * (i % 5), 1 + 0.1 * (i % 4),
                                                  20.25 + i, 6.25 + i);
                                    return std::string(b);
                                })});
    all.push_back({"pole-dipole", Grid(6, 3) + "6\nUser defined depths\nNumber of layers\n3\nDepths\n1 0.5\n2 1.25\n3 2.5\n35\n" +
                                      Repeat(35, [&](int i) {
                                          // Both moving electrodes follow i % 5, so there are five
                                          // placements, each used seven times. For i = 6 the line
                                          // reads 0.1 0 1 1 2.5 2 36.500.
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
                                             // The electrode count cycles through 2, 3 and 4, and
                                             // the line grows with it: the second current
                                             // electrode is written only for 4, the second
                                             // potential electrode for 3 and 4. Positions repeat
                                             // entries of the electrode list above, with the depth
                                             // as third number, so electrode 2 (1,0,0,1.5) appears
                                             // as 1 0 1.5. For i = 1 the line is 3 0 0 0 1 0 1.5 3
                                             // 2 2.25 51.75 0.50000.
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
                                            // The three value and error pairs of the series come
                                            // first, then the three IP pairs. Point i = 3 has a 0
                                            // as its second resistivity, and point i = 7 has a
                                            // star as its first IP value, which is why that column
                                            // is formatted as text. Line i = 7 therefore carries
                                            // 47.50, 48.50 and 49.50, then the star.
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
                                                    // The four electrodes lie along one grid row, y = 0,
                                                    // 1 or 2. Scientific notation keeps four significant
                                                    // digits for these small values, enough to write
                                                    // each exactly: i = 1 gives 2.500e-03 and i = 34
                                                    // gives 4.375e-02.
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
                                     // The line begins with 3 yet lists four positions, as the
                                     // vector array takes one more potential electrode. Four
                                     // numbers follow, two that grow with i and two that stay
                                     // fixed; i = 0 gives 1.500 0.250 12.500 7.750.
                                     std::snprintf(b, sizeof b, "3 0 0 2 0 2 1 3 1 %.3f %.3f %.3f %.3f\n", 1.5 + i,
                                                   0.25 + i, 12.5, 7.75);
                                     return std::string(b);
                                 })});
    // The trailing sections, all in one file after a topography list: fixed regions with IP,
    // an underwater survey, two sharp boundaries with a fixed last region, global coordinates.
    const std::string topography = "Topography present\n1\nTopography in unstructured list\nNumber\n4\n"
                                   "Topography data points (index,x,y,z)\n1 0 0 100.5\n2 10 0 101.5\n3 0 4 "
                                   "102.5\n4 10 4 103.25\n";
    // The boundaries have 4 and 5 points, and the three regions have different weights and
    // resistivities, so a count or value credited to the wrong region changes the snapshot. At the
    // four shared corners the second boundary's z is 3 larger than the first's, so the two do not
    // cross there.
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
    // The three pairs describe a shift and a rotation without a change of scale: local (10,0)
    // moves by (8,6) and local (0,10) by (-6,8), both of length 10. The points do not lie on one
    // line, so they fix the transform in the plane.
    const std::string global = "Global coordinates information present\nType of global coordinates information "
                               "(0=point-to-point)\n0\nNumber of points\n3\nLocal x-y Global x-y\n"
                               "0,0 350000.125,5200000.5\n10,0 350008.125,5200006.5\n0,10 349994.125,5200008.5\n";
    auto general_lines = [&](bool ip) {
        return Repeat(35, [&, ip](int i) {
            // x takes 0, 0.5, 1 and 1.5 while y alternates between 0 and 4, so whole x values
            // always go with y = 0 and halves with y = 4. Adding 2, 4 and 6 keeps that pairing,
            // and four successive lines use 16 different electrodes.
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
            // Must produce exactly the positions general_lines uses: even k gives a whole x at y =
            // 0, odd k a half at y = 4, up to 7.5. Changing one formula without the other would
            // leave data electrodes out of the list. With the slope on, k = 4 gives 5
            // 2.0,0.0,100.750.
            const double x = 0.5 * k, y = k % 2 ? 4.0 : 0.0;
            std::snprintf(b, sizeof b, "%d %.1f,%.1f,%.3f\n", k + 1, x, y, sloped ? 100.5 + 0.125 * x + 0.25 * y : 0.0);
            list += b;
        }
        return list;
    };
    // The sections follow one another after the data lines in a fixed sequence. The first fixed
    // region names its larger corner first, (4,2,1.5) before (1,0.5,0), and the second has z
    // falling from 0.5 to -3.25, so corners out of ascending order are among the inputs.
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
    // One line for each of the 18 nodes of Grid(6, 3), with x running fastest. The loop limits and
    // the spacing of 2 must stay in step with that grid.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 6; ++i) {
            // The bottom slopes down from 1.5 at the origin to -0.75 at (10,4), which is i = 5 and
            // j = 2. It stays below the water surface at 2 given in the layout, so the water is
            // 0.5 to 2.75 thick.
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

// The text of the layout named `name`, empty when there is none.
inline std::string Layout_Text(const std::string& name)
{
    // Every layout is built on each call, and the vector lives until the loop ends. The text is
    // returned as a copy, so it outlasts the vector. The match is exact, including case and
    // spaces.
    for (const Layout& layout : Layouts())
        if (name == layout.name) return layout.text;
    // A misspelt name ends here without any error, so a caller that needs the layout should check
    // for an empty text.
    return "";
}

// A survey without IP, topography or any trailing section.
inline std::string Plain_Survey_Text()
{
    Survey_Shape shape;
    // Only these two parts are switched off; the other fields of the shape keep their defaults, so
    // a change to those defaults changes this text too.
    shape.ip = shape.topography = false;
    return Survey_File_Text(shape);
}

} // namespace Survey_Layouts
