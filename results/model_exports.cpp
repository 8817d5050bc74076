// The text exports of a loaded iteration: XYZ, XYZC (with electrode and resolution files)
// and the data-misfit listing; see model_exports.h.
#include "results/model_exports.h"

#include "core/data_set.h"
#include "core/file_names.h"
#include "core/progress.h"
#include "data/survey_readers.h"

#include "platform/file_replacement.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

// Writes the loaded model and its data fit as text files for the user. A Save_ function gets a
// name through Choose_Export_File, hands Write_Export_File a lambda that prints the whole content,
// and then names the result in a box. Write_Export_File gives that lambda to Replace_File together
// with a test for the opening words of such a file, so a first line and its test have to be
// changed together. Positions go through the Restore_ functions before they are printed, and
// ds.file_name_buffer carries first the proposed and then the chosen name.
bool Choose_Export_File(Data_Set& ds, const char* suffix, const char* title, int filter_entry, char* path)
{
    // A non-zero result leaves no usable proposal, so the buffer is emptied and the chooser still
    // opens; the user then types a name.
    if (Add_File_Suffix(ds.file_name_buffer, ds.namefile_inv, suffix, sizeof ds.file_name_buffer) != 0)
        ds.file_name_buffer[0] = '\0';
    char title_buffer[512];
    Copy_Text(title_buffer, sizeof title_buffer, title);
    if (!Choose_Save_File(nullptr, ds.open_file_name, ds.file_name_buffer, title_buffer, ds.System_config.output_folder,
                          filter_entry))
        return false;
    // The caller's array must hold Path_Capacity characters. The copy is needed because the next
    // export puts its own proposal into ds.file_name_buffer.
    Copy_Text(path, Path_Capacity, ds.file_name_buffer);
    return true;
}

void Export_Box(const char* format, const char* first, const char* second)
{
    // Room for two full paths and the words of the format; snprintf cuts what is longer. A format
    // with a single %s ignores the second argument.
    char text[3 * Path_Capacity];
    std::snprintf(text, sizeof text, format, first, second);
    Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
}

// The errno value comes in as a parameter because the calls made here may set errno anew. Each
// sentence ends with a line break, so the result can be put at the end of a box text as it is.
std::string Not_Saved_Reason(const char* path, int error)
{
    std::string reason;
    switch (error) {
    case ENOSPC:
    case EDQUOT: reason = "The disk is full."; break;
    case EACCES:
    case EPERM: reason = "There is no permission to write the file or its folder."; break;
    case EROFS: reason = "The disk may only be read."; break;
    case ENOENT:
        // Said only of a folder that is not there: a name another run replaced for a moment is
        // no missing folder.
        reason = Target_Folder_Exists(path) ? std::string(std::strerror(error)) + "." : "The folder does not exist.";
        break;
    case 0: reason = "The file could not be written."; break;
    default: reason = std::string(std::strerror(error)) + "."; break;
    }
    reason += "\n";
    struct stat earlier;
    // Only a regular file counts as an earlier file; a folder of that name gets no such line.
    if (stat(path, &earlier) == 0 && S_ISREG(earlier.st_mode)) reason += "The earlier file of that name is kept.\n";
    return reason;
}

bool Write_Export_File(const char* path, const Leftover_Test& leftover, const std::function<bool(FILE*)>& write)
{
    const Replace_Result result = Replace_File(path, write, leftover);
    // Saved at once, before another library call can change errno; both the test for a refusing
    // writer and the reason in the box depend on it.
    const int error = errno;
    if (result == Replace_Result::Replaced) return true;
    // A writer that gave up has said why.
    if (result == Replace_Result::Not_Written && error == 0) return false;
    // Reached with an errno, or with a result other than Not_Written whatever errno holds. An
    // errno of 0 then gives the general sentence of Not_Saved_Reason.
    Export_Box("Cannot create file\n%s\n%s", path, Not_Saved_Reason(path, error).c_str());
    return false;
}

bool Is_Xyz_Export_Leftover(const char* path)
{
    // Built at the first call and kept. The text is the start of the first line that
    // Save_Model_XYZ prints and ends before the title, which differs from one data set to the
    // next.
    static const Leftover_Test xyz = Begins_With_Any({"/Name of survey line is "});
    return xyz(path);
}

namespace {

// A block centre as the Restore_ functions give it, with depth counted downwards. The XYZ list
// prints the depth as it is, while the XYZC files print its negative so that z grows upwards: a
// depth of 2.5 becomes -2.5000.
struct Block_Centre {
    double x, y, depth;
};

Block_Centre centre_of(const Data_Set& ds, int32_t b)
{
    const Model_Block& m = ds.Model_grid.blocks[b];
    return {Restore_X_Position(ds, m.xc), Restore_Y_Position(ds, m.yc), Restore_Z_Distance(ds, m.zc)};
}

// The caption of an XYZC file: each name wrapped in double quotes, joined by commas.
void print_caption(FILE* f, const char* lead, std::initializer_list<const char*> names)
{
    std::fputs(lead, f);
    bool first = true;
    for (const char* name : names) {
        // The comma is put before a name, not after it, so the line has none at its end. The quote
        // that opens a fourth name is part of what xyzc_leftover looks for, so X, Y and Z have to
        // stay the first three.
        std::fprintf(f, "%s\"%s\"", first ? "" : ",", name);
        first = false;
    }
    std::fputc('\n', f);
}

// What a killed export of an XYZC file leaves: its caption, with or without the leading blank.
const Leftover_Test xyzc_leftover = Begins_With_Any({"\"X\",\"Y\",\"Z\",\"", " \"X\",\"Y\",\"Z\",\""});

bool write_xyzc_model(Data_Set& ds, const char* path)
{
    return Write_Export_File(path, xyzc_leftover, [&ds](FILE* f) {
        // Both choices are made once, ahead of the caption, so that the caption and the rows agree
        // on the number and kind of columns.
        const bool ip = ds.Data_ip.typeip > 0, log10_values = ds.xyzc_log10 == 1;
        const char* resistivity = log10_values ? "Model Log10 Resis" : "Model Resistivity";
        // The logarithmic caption without IP starts with a blank.
        const char* lead = log10_values && !ip ? " " : "";
        if (ip)
            print_caption(f, lead, {"X", "Y", "Z", resistivity, "Model IP"});
        else
            print_caption(f, lead, {"X", "Y", "Z", resistivity});
        for (int32_t b = 0; b < ds.Model_grid.Blocks_In_Tank(); ++b) {
            const Block_Centre c = centre_of(ds, b);
            const float r = ds.rt[b];
            // A resistivity of 100 is written as 2.000000. A value of 0 or less has no logarithm
            // and is written unchanged by the other branch.
            if (log10_values && r > 0)
                std::fprintf(f, "%12.4f %12.4f %12.4f %12.6f", c.x, c.y, -c.depth, std::log10(double(r)));
            else
                std::fprintf(f, "%12.4f %12.4f %12.4f %12.3f", c.x, c.y, -c.depth, double(r));
            if (ip) std::fprintf(f, " %9.3f", double(ds.ip_model[b]));
            std::fputc('\n', f);
        }
        return true;
    });
}

// The caller checks reso_read first. Here reso_ip_read alone, not the IP type of the data, decides
// on the second value column, and reso_ip is indexed only when that column is written.
bool write_xyzc_resolution(Data_Set& ds, const char* path)
{
    return Write_Export_File(path, xyzc_leftover, [&ds](FILE* f) {
        Sens_Reso& s = ds.Sens_reso;
        const bool ip = s.reso_ip_read >= 1;
        if (ip)
            print_caption(f, " ", {"X", "Y", "Z", "Resoution Resistivity", "Resoution IP"});
        else
            print_caption(f, " ", {"X", "Y", "Z", "Model Resoution"});
        const float* reso = s.reso_values();
        const float* reso_ip = s.reso_ip_values();
        for (int32_t b = 0; b < ds.Model_grid.Blocks_In_Tank(); ++b) {
            const Block_Centre c = centre_of(ds, b);
            std::fprintf(f, "%12.4f %12.4f %12.4f %12.6f", c.x, c.y, -c.depth, double(reso[b]));
            if (ip) std::fprintf(f, " %12.6f", double(reso_ip[b]));
            std::fputc('\n', f);
        }
        return true;
    });
}

bool write_xyzc_electrodes(const Data_Set& ds, const char* path)
{
    return Write_Export_File(path, xyzc_leftover, [&ds](FILE* f) {
        // The fourth column is one fixed number held in the row format, so electrodes have the
        // same four-column layout as a model without IP.
        print_caption(f, " ", {"X", "Y", "Z", "Electrode Colour"});
        for (int32_t k = 0; k < ds.num_point_elecs; ++k) {
            const Point_Electrode& e = ds.point_elec[k];
            // A buried electrode lies its depth below its elevation, as the model's z are heights.
            std::fprintf(f, "%14.4f %14.4f %14.4f  1000000.0\n", Restore_X_Position(ds, e.xloc),
                         Restore_Y_Position(ds, e.yloc), Restore_Z_Distance(ds, e.zloc - e.dloc));
        }
        return true;
    });
}

// The two caption lines of the listing by the largest electrode count and IP.
struct Misfit_Captions {
    const char* first;
    const char* second;
};

// Picks the caption pair whose columns match the rows of Save_Data_Misfits. The first caption
// brings its own line break; a change to the row formats there has to be carried over into this
// table.
Misfit_Captions misfit_captions(int32_t electrodes, bool ip)
{
    static const Misfit_Captions table[3][2] = {
        {{"  Data            Current C1              Potential P1            Potential P2      Observed  Calculated\n",
          "               XC1         YC1         XP1         YP1         XP2         YP2     App.Res.    App.Res.   "
          "App.Res.err.(%)\n"},
         {"  Data            Current C1             Potential P1            Potential P2      Observed  Calculated     "
          "                 Observed   Calculated   App.IP.err.\n",
          "               XC1         YC1         XP1         YP1         XP2         YP2     App.Res.    App.Res.   "
          "App.Res.err.(%)    App.I.P.    App.I.P.\n"}},
        {{"  Data            Current C1              Potential P1      Observed  Calculated\n",
          "               XC1         YC1         XP1         YP1     App.Res.    App.Res.   App.Res.err.(%)\n"},
         {"  Data            Current C1             Potential P1      Observed  Calculated                      "
          "Observed   Calculated   App.IP.err.\n",
          "               XC1         YC1         XP1         YP1     App.Res.    App.Res.   App.Res.err.(%)    "
          "App.I.P.    App.I.P.\n"}},
        {{"  Data            Current C1              Current C2             Potential P1            Potential P2      "
          "Observed  Calculated\n",
          "               XC1         YC1         XC2         YC2         XP1         YP1         XP2         YP2     "
          "App.Res.    App.Res.   App.Res.err.(%)\n"},
         {"  Data            Current C1              Current C2             Potential P1            Potential P2      "
          "Observed  Calculated                      Observed   Calculated   App.IP.err.\n",
          "               XC1         YC1         XC2         YC2         XP1         YP1         XP2         YP2     "
          "App.Res.    App.Res.   App.Res.err.(%)    App.I.P.    App.I.P.\n"}}};
    // Row 0 is for three electrodes, row 1 for two and row 2 for anything else, which includes the
    // count of 0 that a listing without data gives.
    const int row = electrodes == 3 ? 0 : electrodes == 2 ? 1 : 2;
    return table[row][ip ? 1 : 0];
}

// The misfit of observed o against calculated c: the logarithmic ratio where both are
// positive, else the relative difference (0 when both are 0).
double misfit_of(double o, double c)
{
    // Observed 110 against calculated 100 gives ln 1.1 = 0.0953, listed as 9.531 percent. Swapping
    // the two values only changes the sign.
    if (o > 0 && c > 0) return std::log(o / c);
    const double scale = std::fabs(c) + std::fabs(o);
    // The difference is divided by the mean of the two magnitudes, so the result stays between -2
    // and 2. Observed 10 against calculated -10 gives 2 * 20 / 20 = 2, listed as 200 percent. For
    // close values of one sign it nearly equals the logarithm: 110 and 100 give 0.0952.
    return scale > 0 ? 2 * (o - c) / scale : 0.0;
}

} // namespace

int32_t Save_Model_XYZ(Data_Set& ds)
{
    char path[Path_Capacity];
    if (!Choose_Export_File(ds, "_model.xyz", "Output model xyz File", Filter_Xyz_Files, path)) return -1;
    const bool written = Write_Export_File(path, Is_Xyz_Export_Leftover, [&ds](FILE* f) {
        const bool ip = ds.Data_ip.typeip > 0;
        std::fprintf(f, "/Name of survey line is %s\n", ds.main_title);
        // A tank's model ends at its bottom; the blocks below it are not listed.
        const int32_t blocks = ds.Model_grid.Blocks_In_Tank();
        std::fprintf(f, "/Number of blocks is %d\n", blocks);
        std::fprintf(f, "/Results for iteration %d\n", ds.nitcount);
        // No line break here, because the IP caption may still follow. Each block row therefore
        // starts with its own break, and one last break closes the file.
        std::fputs("       X            Y        Depth       Resistivity", f);
        if (ip) std::fputs("         I.P.", f);
        for (int32_t b = 0; b < blocks; ++b) {
            const Block_Centre c = centre_of(ds, b);
            std::fprintf(f, "\n%12.4f %12.4f %12.4f %12.3f", c.x, c.y, c.depth, double(ds.rt[b]));
            if (ip) std::fprintf(f, " %12.3f", double(ds.ip_model[b]));
        }
        std::fputc('\n', f);
        return true;
    });
    if (!written) return 1;
    // Comes only after the file is in its place, so the box never names a file that was not
    // written.
    Export_Box("Output xyz file is :- %s\n", path);
    return 0;
}

int32_t Save_Model_Voxler_XYZC(Data_Set& ds, int32_t iteration)
{
    const bool ip = ds.Data_ip.typeip > 0, log10_values = ds.xyzc_log10 == 1;
    char suffix[80];
    // Iteration 5 with logarithms and IP gives _Iter5_LogRes_IP_Model_XYZC.dat. The name tells the
    // same two choices that write_xyzc_model reads again from the data set.
    std::snprintf(suffix, sizeof suffix, "_Iter%d_%s_Model_XYZC.dat", iteration,
                  log10_values ? (ip ? "LogRes_IP" : "LogRes") : (ip ? "Res_IP" : "Res"));
    char path[Path_Capacity], electrodes[Path_Capacity], resolution[Path_Capacity];
    if (!Choose_Export_File(ds, suffix, "Output model in Surfer/Voxler XYZC File", Filter_Data_Files, path)) return -1;
    // Both companion names are made from the chosen path before anything is written, so a name
    // that cannot be formed ends the export with no file created or replaced.
    if (change_extension_copy(electrodes, path, "_Elec.dat") != 0 ||
        change_extension_copy(resolution, path, "_Res_Model_Reso_XYZC.dat") != 0) {
        Export_Box("Cannot create file\n%s\n", path);
        return 1;
    }
    // The files are written one after another and the first failure ends the export. Files already
    // put in place stay there, so a return of 1 does not mean that nothing was written.
    if (!write_xyzc_model(ds, path)) return 1;
    // Without resolution values read for this iteration the resolution file is passed over, which
    // is no error.
    if (ds.Sens_reso.reso_read == 1 && !write_xyzc_resolution(ds, resolution)) return 1;
    if (!write_xyzc_electrodes(ds, electrodes)) return 1;
    Export_Box("Output xyz files are :-\n%s\n%s\n", path, electrodes);
    return 0;
}

int32_t Save_Data_Misfits(Data_Set& ds, int32_t iteration)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "_iter%d_data_misfit.txt", iteration);
    char path[Path_Capacity];
    if (!Choose_Export_File(ds, suffix, "Output data misfit file", Filter_Text_Files, path)) return -1;
    // Must stay the beginning of the first line printed below, up to the iteration number.
    const Leftover_Test leftover = Begins_With_Any({"Listing of measured and calculated data values for iteration "});
    const bool written = Write_Export_File(path, leftover, [&ds, iteration](FILE* f) {
        int32_t electrodes = 0;
        // The largest count over all data fixes the columns for the whole listing. A point with
        // fewer electrodes still fills the same columns, so the rows keep one width.
        for (int32_t i = 0; i < ds.mdata; ++i) electrodes = std::max(electrodes, ds.data_point[i].num_elec);
        const Data_IP& ip = ds.Data_ip;
        const Misfit_Captions captions = misfit_captions(electrodes, ip.typeip != 0);
        std::fprintf(f, "Listing of measured and calculated data values for iteration %d\n", iteration);
        std::fprintf(f, "%s %s", captions.first, captions.second);
        for (int32_t i = 0; i < ds.mdata; ++i) {
            const Data_Point& d = ds.data_point[i];
            std::fprintf(f, "%7d ", i + 1);
            std::fprintf(f, " %11.3f,%11.3f", Restore_X_Position(ds, d.xc1), Restore_Y_Position(ds, d.yc1));
            // The second current electrode has columns only in a four-electrode listing; the
            // second potential electrode has them from three electrodes on. With two, only C1 and
            // P1 are printed.
            if (electrodes == 4)
                std::fprintf(f, " %11.3f,%11.3f", Restore_X_Position(ds, d.xc2), Restore_Y_Position(ds, d.yc2));
            std::fprintf(f, " %11.2f,%11.2f", Restore_X_Position(ds, d.xp1), Restore_Y_Position(ds, d.yp1));
            if (electrodes > 2)
                std::fprintf(f, " %11.3f,%11.3f", Restore_X_Position(ds, d.xp2), Restore_Y_Position(ds, d.yp2));
            const double observed = d.value, calculated = ds.rmf[i];
            // misfit_of gives a fraction, and the factor 100 makes it the percentage that the
            // caption announces.
            std::fprintf(f, " %11.3f,%11.3f,%11.3f", observed, calculated, misfit_of(observed, calculated) * 100.0);
            if (ip.typeip > 0) {
                // The calculated IP is in the data's own unit, so the observed one is written in it too.
                const double observed_ip = convert_ip_to_data(ip, d.ip, d.value), calculated_ip = ds.ipmf[i];
                // The IP misfit is the plain difference in the data's unit, neither a ratio nor a
                // percentage, so a value near zero does not blow it up.
                std::fprintf(f, " %16.3f,%11.3f,%11.3f", observed_ip, calculated_ip, observed_ip - calculated_ip);
            }
            std::fputc('\n', f);
        }
        return true;
    });
    if (!written) return 1;
    Export_Box("Data saved in file\n%s\n", path);
    return 0;
}
