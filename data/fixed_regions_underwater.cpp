// The fixed-region and underwater sections of a survey data file.
//
// Both look at the next non-empty line without moving the cursor and consume the section
// only when the line names it. Positions are normalised as they are read (the grid lines are
// already normalised). A refused section returns 1 after its message (a box unless nbatch is
// 1); a file that ends inside a section is refused as cut off. Values out of their ranges
// are limited silently. A floating-electrode survey turns the water bottom into the one sharp
// boundary of the model.
#include "core/text_scanners.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Compares the first two characters of s with each spelling. The && stops at the first mismatch,
// so a string of one character is not read beyond its terminator. Case counts: "fI" matches none
// of "FI", "Fi" and "fi".
bool pair_is(const char* s, const char* a, const char* b, const char* c)
{
    auto eq = [s](const char* t) { return s[0] == t[0] && s[1] == t[1]; };
    return eq(a) || eq(b) || eq(c);
}

// Characters 1-2 or 2-3 of the line are one of the three spellings.
bool starts_with_any(const char* line, const char* a, const char* b, const char* c)
{
    if (!line[0]) return false;
    // The second try, one character on, accepts a line whose name follows one leading character,
    // such as a blank or a quote: " Fixed" matches at offset 1. With two leading blanks it no
    // longer matches.
    return pair_is(line, a, b, c) || (line[1] && pair_is(line + 1, a, b, c));
}

float clampf(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// Begins with a blank because it is put in by %s directly after a full stop.
const char* const Support_Sentence = " Please ask the program's support about later developments.";

} // namespace

// Returns 0 when the section is absent or has been read. Region r owns entries 2r (low) and 2r+1
// (high) of f.x, f.y and f.z, and entry r of the other arrays. A failure inside the region loop
// sets nfix back to 0, so half-read regions are not counted.
int32_t Check_Fixed_Regions(Data_Set& ds)
{
    Fix_Regions& f = ds.Fix_regions;
    char line[1024] = {};
    Peek_Line(ds, line);
    // The second letter separates this section from "Fl", which opens the floating-electrode one.
    if (!starts_with_any(line, "FI", "Fi", "fi")) {
        f.nfix = 0;
        return 0;
    }
    Skip_Line(ds);
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "fixed regions section");
    f.nfix = Next_Int(ds);
    const int32_t limit = ds.Data_lim_sys.max_fixed_regions;
    if (f.nfix < 1) {
        Message_Beep(Beep_Asterisk);
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation, "Too few fixed regions!\nMinimum number is 1.");
        f.nfix = 0;
        return 1;
    }
    // The count is held to the limit before the loop uses it to index the region arrays. The
    // message is built first because nfix is cleared right after it.
    if (f.nfix > limit) {
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "Number of fixed regions is %d.\nMaximum number allowed is %d.", f.nfix, limit);
        f.nfix = 0;
        return 1;
    }
    Survey_Text_Line(ds, "Number of fixed regions is %d.", f.nfix);
    const bool ip = ds.Data_ip.typeip > 0;
    for (int32_t r = 0; r < f.nfix; ++r) {
        // Leaves the line of the count, or of the region before, so that each region starts on a
        // new line.
        Skip_Line(ds);
        double v[6];
        for (double& x : v) {
            if (!Number_Ahead(ds)) {
                f.nfix = 0;
                return Refuse_Truncated(ds, "fixed regions section");
            }
            if (!Next_Finite(ds, x)) {
                f.nfix = 0;
                return Refuse_Too_Large_Number(ds, false, "Data Error", ds.cpoint, "Error in fixed region %d.", r + 1);
            }
        }
        // The six numbers are two opposite corners, x y z and x y z. They may come in either
        // order, since the smaller of each pair is stored first below.
        float x1 = float(Normalise_X_Position(ds, v[0])), y1 = float(Normalise_Y_Position(ds, v[1]));
        float z1 = float(Normalise_Z_Distance(ds, v[2]));
        float x2 = float(Normalise_X_Position(ds, v[3])), y2 = float(Normalise_Y_Position(ds, v[4]));
        float z2 = float(Normalise_Z_Distance(ds, v[5]));
        // The two depths are treated differently when negative: the first becomes 0, the second
        // loses its sign. Depths -0.5 and -3 give a region from 0 to 3; depths 5 and -2 give one
        // from 2 to 5.
        if (z1 < 0) z1 = 0;
        if (z2 < 0) z2 = -z2;
        f.x[2 * r] = std::min(x1, x2);
        f.x[2 * r + 1] = std::max(x1, x2);
        f.y[2 * r] = std::min(y1, y2);
        f.y[2 * r + 1] = std::max(y1, y2);
        f.z[2 * r] = std::min(z1, z2);
        f.z[2 * r + 1] = std::max(z1, z2);
        // With IP data the numbers are resistivity, IP and weight; without it they are resistivity
        // and weight. So w[1] is the IP value in one case and the weight in the other.
        const int needed = ip ? 3 : 2;
        double w[3] = {};
        for (int k = 0; k < needed; ++k) {
            if (!Number_Ahead(ds)) {
                f.nfix = 0;
                return Refuse_Truncated(ds, "fixed regions section");
            }
            if (!Next_Finite(ds, w[k])) {
                f.nfix = 0;
                return Refuse_Too_Large_Number(ds, false, "Data Error", ds.cpoint, "Error in fixed region %d.", r + 1);
            }
        }
        f.resistivity[r] = clampf(float(w[0]), 0.01f, 100000.0f);
        // IP is kept as a thousandth of the number in the file: 50 is stored as 0.05 and
        // multiplied by 1000 again for the message. Unlike the resistivity and the weight, it is
        // not limited.
        f.ip[r] = ip ? float(w[1]) / 1000.0f : 0.0f;
        f.weight[r] = clampf(float(ip ? w[2] : w[1]), 1.0f, 100000.0f);
        // Just the first five regions are echoed; all are stored.
        if (r < 5) {
            if (ip)
                Survey_Text_Line(ds, "Fixed region %d : Resistivity %.3f   IP %.1f   Weight %.1f", r + 1,
                                 f.resistivity[r], f.ip[r] * 1000.0f, f.weight[r]);
            else
                Survey_Text_Line(ds, "Fixed region %d : Resistivity %.3f   Weight %.1f", r + 1, f.resistivity[r],
                                 f.weight[r]);
        }
    }
    return 0;
}

// Sets w.mode, which later steps go by: 0 no water layer, 1 observed values left as they are, 2
// values still to be divided by the water correction in Calculate_Geometric_Factors, 3 floating
// electrodes. The grid lines must already be read, and for modes 1 and 2 the topography too.
int32_t Check_Underwater_Settings(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    Underwater_Record& w = g.Underwater;
    char line[1024] = {};
    Peek_Line(ds, line);
    const bool floating = starts_with_any(line, "Fl", "FL", "fl");
    // One letter is enough here, in either of the first two places, while "Fl" needs two.
    const bool underwater = !floating && line[0] && (line[0] == 'U' || line[0] == 'u' || line[1] == 'U' || line[1] == 'u');
    // A survey without the section is on land, whatever the survey read before it was.
    if (!floating && !underwater) {
        w.mode = 0;
        return 0;
    }

    const unsigned style = Box_Ok | Box_Icon_Exclamation;
    if (ds.resistance == 1) {
        Survey_Box(ds, false, "Data Error", style,
                   "Sorry, the option to use measurements in resistance with\nan underwater survey is not yet "
                   "available in this version.%s",
                   Support_Sentence);
        return 1;
    }
    // The two kinds of survey need opposite orders in the file: floating electrodes take the water
    // bottom from this section, so no topography may come before it, while an underwater survey
    // measures its water depths from topography already read.
    if (floating && g.Topography.type != 0) {
        Survey_Box(ds, false, "Data Error", style,
                   "Sorry, for a floating electrodes survey the water bottom topographical\ndata must be given after "
                   "the water parameters setcion.");
        return 1;
    }
    if (underwater && g.Topography.type == 0) {
        Survey_Box(ds, false, "Data Error", style,
                   "Sorry, you must have topographical data\nfor an underwater survey in this version.%s",
                   Support_Sentence);
        return 1;
    }

    // The header, then the resistivity, the rectangle and the water surface, each after its
    // label line.
    Skip_Line(ds);
    Skip_Line(ds);
    double v[6];
    // Returns 0 when the number was read, so a true result means the refusal has been reported and
    // the caller just returns 1.
    auto take = [&ds](double& value) {
        if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "water layer section");
        if (Next_Finite(ds, value)) return 0;
        return Refuse_Too_Large_Number(ds, false, "Data Error", ds.cpoint, "Error in the water layer section.");
    };
    if (take(v[0])) return 1;
    Skip_Line(ds);
    for (int k = 1; k < 5; ++k)
        if (take(v[k])) return 1;
    Skip_Line(ds);
    if (take(v[5])) return 1;
    // The record is filled after all six numbers are in, so a refusal up to here leaves it as it
    // was. v holds the resistivity, x1, y1, x2, y2 and the surface elevation, in that order.
    w.resistivity = float(v[0]);
    w.x1 = float(Normalise_X_Position(ds, v[1]));
    w.y1 = float(Normalise_Y_Position(ds, v[2]));
    w.x2 = float(Normalise_X_Position(ds, v[3]));
    w.y2 = float(Normalise_Y_Position(ds, v[4]));
    w.elevation = float(Normalise_Z_Distance(ds, v[5]));
    Survey_Text_Line(ds, "Water layer with resistivity %.2f and elevation %.1f present.", w.resistivity, v[5]);

    char text[160];
    Skip_Line(ds);
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "water layer section");
    if (underwater) {
        const int32_t surface = Next_Int(ds);
        if (surface != 0) {
            w.mode = 1;
            std::snprintf(text, sizeof text, "Surface geometric factor used.");
        } else {
            // When resistance_read is 1 the mode is 1 even though the exact factor was asked for,
            // so Calculate_Geometric_Factors does not divide the observed values.
            w.mode = ds.resistance_read == 1 ? 1 : 2;
            std::snprintf(text, sizeof text, "Exact geometric factor used.");
        }
    } else {
        w.mode = 3;
        double weight = 0;
        if (take(weight)) return 1;
        w.damping_weight = clampf(float(weight), 1.0f, 100.0f);
        Skip_Line(ds);
        std::snprintf(text, sizeof text, "Floating electrodes survey. Water layer damping weight %.2f", w.damping_weight);
    }
    Survey_Text_Line(ds, "%s", text);
    // The topography is held relative to its average, so the water surface must be shifted by the
    // same amount before the two are compared. The floating bottom list is not shifted, and
    // neither is its water surface.
    if (w.mode != 3) w.elevation -= g.Topography.average;

    const int32_t nx = g.ngridx, ny = g.ngridy;
    w.land_present = 0;
    w.max_thickness = 0;
    w.min_thickness = 100000.0f;
    // Starting from the first node, not from 0, allows for negative elevations. If that node is
    // under water it lies below each land node, so it cannot win the maximum.
    w.mesh_top_elevation = g.Topography.topoelec[0];
    for (int32_t j = 0; j < ny; ++j) {
        for (int32_t i = 0; i < nx; ++i) {
            // Nodes run along x first, then y: with nx = 10, i = 3 and j = 2 is node 23. The
            // bottom list of a floating survey must be in this order.
            const int64_t node = int64_t(j) * nx + i;
            if (w.mode != 3) {
                const float t = g.Topography.topoelec[node];
                // A node exactly at the water level counts as land.
                if (w.elevation <= t) {
                    w.mesh_top_elevation = std::max(w.mesh_top_elevation, t);
                    w.land_present = 1;
                    w.min_thickness = 0;
                } else {
                    const float thick = w.elevation - t;
                    w.max_thickness = std::max(w.max_thickness, thick);
                    w.min_thickness = std::min(w.min_thickness, thick);
                }
                continue;
            }
            double p[3];
            for (double& x : p) {
                if (!Number_Ahead(ds)) {
                    // Mode 0 keeps later steps from using a bottom that was read in part.
                    w.mode = 0;
                    return Refuse_Truncated(ds, "water bottom list");
                }
                if (!Next_Finite(ds, x)) {
                    w.mode = 0;
                    return Refuse_Too_Large_Number(ds, false, "Data Error", ds.cpoint,
                                                   "Error in the water bottom list.");
                }
            }
            const float bottom = float(Normalise_Z_Distance(ds, p[2]));
            const float thick = w.elevation - bottom;
            if (thick < 0) {
                Survey_Box(ds, false, "Data Error", style,
                           "The elevation of the water bottom at x-y coordinate\nof %.2f,%.2f is %.2f is above the "
                           "water elevation\nof %.2f. Check your data format.\nNote the elevation and not the water "
                           "thickness\nis used in this daat format",
                           p[0], p[1], p[2], v[5]);
                w.mode = 0;
                return 1;
            }
            w.max_thickness = std::max(w.max_thickness, std::fabs(thick));
            // A node of zero thickness is allowed but left out of the minimum: thicknesses 0, 2
            // and 5 give a minimum of 2 and a maximum of 5.
            if (thick > 0) w.min_thickness = std::min(w.min_thickness, thick);
            w.bottom_x[node] = float(Normalise_X_Position(ds, p[0]));
            w.bottom_y[node] = float(Normalise_Y_Position(ds, p[1]));
            w.bottom_z[node] = bottom;
        }
    }

    if (w.mode == 3) {
        Survey_Text_Line(ds, "Minimum and maximum water thickness are %12.4e and %12.4e.", w.min_thickness * ds.spxx,
                         w.max_thickness * ds.spxx);
        Survey_Text_Line(ds, "Converting water layer bottom to sharp boundary.");
        Sharp_Boundary& s = ds.Sharp_boundary;
        // Region 0 is the water, held at its given resistivity with the damping weight; region 1
        // is the ground below, free to change from a start of 100 with weight 1.
        s.nregions = 2;
        s.variable_boundary = 0;
        s.fix[0] = 1;
        s.group_weight[0] = w.damping_weight;
        s.resistivity[0] = w.resistivity;
        s.fix[1] = 0;
        s.group_weight[1] = 1.0f;
        s.resistivity[1] = 100.0f;
        s.group_fix = 1;
        s.npoints[0] = nx * ny;
        s.total_points = nx * ny;
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const int64_t node = int64_t(j) * nx + i;
                // The boundary takes x and y from the grid lines, not from the list; of each list
                // entry just the elevation is used here.
                s.x[node] = g.xgrid[i];
                s.y[node] = g.ygrid[j];
                // Turns an elevation into a depth below the water surface: surface 12 and bottom 9
                // give 3.
                s.z[node] = double(w.elevation) - double(w.bottom_z[node]);
            }
        return 0;
    }
    if (w.land_present) {
        Survey_Text_Line(ds, "Some electrodes are above the water layer.");
        // Raises the mesh top a little, 0.1 in normalised units, above the highest land node.
        w.mesh_top_elevation += 0.1f;
    } else {
        w.mesh_top_elevation = 0;
        Survey_Text_Line(ds, "All electrodes underwater.");
    }
    // No node is under water, so the layer is dropped and the survey goes on as one on land; this
    // is not an error.
    if (w.max_thickness <= 0) {
        Survey_Text_Line(ds, "All of the electrodes are above the water level!");
        w.mode = 0;
    }
    return 0;
}
