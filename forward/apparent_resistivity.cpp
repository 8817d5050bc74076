// Calculated values of the data from the source-pair potentials (see apparent_resistivity.h).
//
// Sums are formed in double from the single-precision potentials and stored as floats.
#include "forward/apparent_resistivity.h"

#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"

#include "platform/files.h"
#include "platform/message_box.h"

#include <cmath>
#include <cstdio>

namespace {

// Electrode layouts of a datum with point-electrode sources.
enum Layout { C1_P1, C1_P1_P2, C1_C2_P1_P2 };

// Only array 11 looks at num_elec; the other codes have a fixed layout whatever that count says.
// Array 11 with num_elec 3 gives C1_P1_P2, with 4 gives C1_C2_P1_P2, and with any other count
// C1_P1, which is also the result for codes not listed.
Layout Electrode_Layout(int32_t array, int32_t num_elec)
{
    switch (array) {
    case 6: return C1_P1_P2;
    case 11: return num_elec == 3 ? C1_P1_P2 : num_elec == 4 ? C1_C2_P1_P2 : C1_P1;
    case 1: case 5: case 7: case 8: return C1_C2_P1_P2;
    default: return C1_P1;
    }
}

// The pair look-up of the store's mode, with 0-based indexes.
struct Pair_Reader {
    Potential_Pairs& store;
    bool disk;
    // Takes the 0-based indexes held in the data points and adds 1, because both look-ups of the
    // store count sources from 1. Callers must not add it themselves.
    double operator()(int32_t x, int32_t y) const
    {
        return disk ? store.Get_Potential_Disk(x + 1, y + 1) : store.Get_Potential_Memory(x + 1, y + 1);
    }
};

// 0 when every index the datum's layout reads is a source of the solve, else the first
// offending index plus one is reported through `bad`.
bool Indexes_In_Range(const Data_Set& ds, const Data_Point& p, bool dipoles, bool vector, int32_t& bad)
{
    // The first index that fails ends the test through the short-circuits below, so `bad` holds
    // that one, still 0-based. It is left untouched when all pass.
    auto check = [&](int32_t e, int32_t n) {
        if (e >= 0 && e < n) return true;
        bad = e;
        return false;
    };
    if (dipoles)
        return check(p.current_dipole, ds.num_cp_dipoles) && check(p.potential_dipole, ds.num_cp_dipoles);
    const int32_t n = ds.num_point_elecs;
    const Layout layout = Electrode_Layout(ds.array, p.num_elec);
    if (!check(p.nc1, n) || !check(p.np1, n)) return false;
    if (layout != C1_P1 && !check(p.np2, n)) return false;
    if (layout == C1_C2_P1_P2 && !check(p.nc2, n)) return false;
    // P3 is tested only where it will be read: a C1_P1 datum of a vector array never uses np3, so
    // its content does not matter there.
    return !vector || layout == C1_P1 || check(p.np3, n);
}

// The potential difference of datum i with point sources; fills the datum's pair potentials
// and, for vector arrays, its vector record and direction component.
double Point_Source_Difference(Data_Set& ds, int32_t i, const Pair_Reader& V, float* rm_b)
{
    Data_Point& p = ds.data_point[i];
    // Cleared first so that pairs the layout lacks read as 0 and do not keep potentials from an
    // earlier calculation.
    p.volt_c1p1 = p.volt_c1p2 = p.volt_c2p1 = p.volt_c2p2 = 0;
    const Layout layout = Electrode_Layout(ds.array, p.num_elec);
    const double c1p1 = V(p.nc1, p.np1);
    p.volt_c1p1 = float(c1p1);
    double v = c1p1, c2p1 = 0;
    if (layout == C1_P1_P2) {
        const double c1p2 = V(p.nc1, p.np2);
        p.volt_c1p2 = float(c1p2);
        v = c1p1 - c1p2;
    } else if (layout == C1_C2_P1_P2) {
        const double c1p2 = V(p.nc1, p.np2), c2p2 = V(p.nc2, p.np2);
        c2p1 = V(p.nc2, p.np1);
        p.volt_c1p2 = float(c1p2);
        p.volt_c2p1 = float(c2p1);
        p.volt_c2p2 = float(c2p2);
        v = c1p1 - c1p2 - c2p1 + c2p2;
    }
    // Other arrays return the signed difference; from here on the result is an amplitude, which is
    // never negative, and the sign of v survives only in the direction.
    if (ds.array2 != 16) return v;
    // The second component: the potential difference between P1 and P3 for the same current.
    double w = c1p1;
    if (layout == C1_P1_P2) w = c1p1 - V(p.nc1, p.np3);
    // c2p1 was kept from the first component, so only the two P3 potentials have to be looked up
    // here.
    if (layout == C1_C2_P1_P2) w = c1p1 - V(p.nc1, p.np3) - c2p1 + V(p.nc2, p.np3);
    Vector_Datum* record = ds.vector_datum ? &ds.vector_datum[i] : nullptr;
    const double c = record ? record->cos_angle : p.dipole_angle_cos;
    // With v = 3, w = 4 and c = 0 the amplitude is 5 and the direction 3 / 5 = 0.6. With v = w and
    // c = -1 the two cancel, and the direction is set to 0 to avoid dividing by zero.
    const double amplitude = std::sqrt(v * v + w * w + 2 * v * w * c);
    const double direction = amplitude != 0 ? v / amplitude : 0;
    if (record) {
        record->volt_a = float(v);
        record->volt_b = float(w);
        record->volt_ab = float(amplitude);
        record->direc = float(direction);
        record->ratio_calc = float(direction);
    }
    if (ds.LS_method.vector_use_direction_component == 1 && rm_b) rm_b[i] = float(direction);
    return amplitude;
}

void Report_Unreadable_Potentials(const Data_Set& ds)
{
    char text[1200];
    std::snprintf(text, sizeof text, "Error in opening binary file with potential values\n%s",
                  ds.Model_grid.Potential_pairs.file_name_real);
    Message_Box(nullptr, text, "Error opening potentials binary file", Box_Ok | Box_Icon_Exclamation);
}

// Steps 3 to 5 of both calculations: trace, open in disk mode, every datum, close. `volt`
// receives the potential differences when not null.
int32_t Calculate_Values(Data_Set& ds, const char* name, int32_t count, float* rm, float* rm_b, float* volt)
{
    Potential_Pairs& store = ds.Model_grid.Potential_pairs;
    const bool dipoles = ds.use_dipoles_fem > 0;
    const int32_t sources = dipoles ? ds.num_cp_dipoles : ds.num_point_elecs;
    // The trace shows the factors of the first two data points, hence the tests on count before
    // each is read.
    Trace_Line("\n%s calculating rm nelec %d array %d %d ohminv %d  sp %8.4f mdata %d gfacm %12.4e %12.4e "
               "use_dipoles_fem %d  use_file %d\n",
               name, sources, ds.array, ds.array2, ds.appres_inv, ds.sp, count,
               count > 0 ? ds.data_point[0].gfacm : 0.0, count > 1 ? ds.data_point[1].gfacm : 0.0,
               ds.use_dipoles_fem, store.use_file);
    const bool disk = store.use_file == 1;
    if (store.Open_Real()) {
        Report_Unreadable_Potentials(ds);
        return 1;
    }
    const Pair_Reader V{store, disk};
    // A dipole source pair needs one look-up and has no P3, so vector handling is off there, and
    // neither rm_b nor volt is written.
    const bool vector = ds.array2 == 16 && !dipoles;
    char text[200];
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        Data_Point& p = ds.data_point[i];
        int32_t bad = 0;
        // Tested before any look-up of this datum. A bad index stops the whole calculation: rm
        // keeps its earlier content from entry i onward, and the result is 1.
        if (!Indexes_In_Range(ds, p, dipoles, vector, bad)) {
            std::snprintf(text, sizeof text,
                          "Error in data point %d: index %d is not one of the %d sources of the forward model.",
                          i + 1, bad + 1, sources);
            Trace_Line("%s\n", text);
            Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
            result = 1;
            break;
        }
        double v;
        if (dipoles) {
            v = V(p.current_dipole, p.potential_dipole);
            p.volt_c1p1 = float(v);
        } else {
            v = Point_Source_Difference(ds, i, V, rm_b);
            if (volt) volt[i] = float(v);
        }
        // With appres_inv 1 the value is the potential scaled by sp; otherwise it is divided by
        // the datum's own geometric factor gfacm. For vector arrays v is the amplitude here.
        rm[i] = ds.appres_inv == 1 ? float(v * ds.sp) : float(v / p.gfacm);
        // In disk mode 1000 data points give progress updates at 256, 512 and 768; in memory the
        // same set gives none.
        const int32_t step = disk ? 256 : 16384;
        if ((i + 1) % step == 0) {
            std::snprintf(text, sizeof text,
                          disk ? "Calculating apparent resistivity values %d/%d D"
                               : "Calculating Apparent Resistivity Values %d/%d",
                          i + 1, count);
            Update_Progress(text, float(i + 1) / float(count));
        }
    }
    // Failed reads are noticed only after the loop, when rm is already filled, so callers must
    // test the result before using the values. A bad index has been reported already and is not
    // followed by a second message.
    if (result == 0 && store.read_failed) {
        Report_Unreadable_Potentials(ds);
        result = 1;
    }
    // Reached after a bad index as well, since the loop is left with break and not with return.
    if (disk) store.Close_File();
    return result;
}

} // namespace

// Counts the electrodes of the layout only; the P3 of a vector array is not included.
int32_t Datum_Electrode_Count(int32_t array, int32_t num_elec)
{
    switch (Electrode_Layout(array, num_elec)) {
    case C1_P1: return 2;
    case C1_P1_P2: return 3;
    default: return 4;
    }
}

// Loads the potentials from v_file, calculates, then frees the pair arrays and deletes the file.
// The clean-up also runs when the calculation fails, so a second call needs v_file written again.
int32_t Cal_App_Resis_Real(Data_Set& ds, int32_t count, float* rm, float* rm_b)
{
    Update_Progress("Calculating apparent resistivity", 0);
    const int32_t sources = ds.use_dipoles_fem > 0 ? ds.num_cp_dipoles : ds.num_point_elecs;
    ds.Model_grid.Potential_pairs.Load_Electrode_Potentials(sources, ds.v_file);
    const int32_t result = Calculate_Values(ds, "Cal_App_Resis_Real", count, rm, rm_b, ds.rm_volt);
    ds.Model_grid.Free_Potential_Pairs_Arrays();
    Delete_File(ds.v_file);
    Trace_Line("End Cal_App_Resis_Real\n");
    return result;
}

// Neither loads nor frees potentials: the store must already be filled for the current sources,
// and it stays filled afterwards. The differences in rm_volt are not updated.
int32_t Cal_App_Resis_VC(Data_Set& ds, int32_t count, float* rm, float* rm_b)
{
    const int32_t result = Calculate_Values(ds, "Cal_App_Resis_VC", count, rm, rm_b, nullptr);
    Trace_Line("End Cal_App_Resis_VC calculating\n");
    return result;
}

// Returns 1 only when calculated values were replaced by the recorded ones. A 0 does not prove
// that the values are in range, since it also follows the dump and is returned at once when
// appres_inv is not 0.
int32_t Check_Negative_Apparent_Resistivity_Out_Range(Data_Set& ds, float* calculated, const Data_Point* records,
                                                      Window* window)
{
    if (ds.appres_inv != 0) return 0;
    constexpr float low = 1e-6f, high = 1e7f;
    float largest = 0;
    const float smallest = find_min_max_float(ds.mdata, calculated, largest);
    if (smallest > low && largest <= high) return 0;
    Update_Progress("Negative calculated apparent resistivity or large range of resistivity values", 0);
    wait_ticks(500);
    if (ds.remove_negative_calculated == 1) {
        for (int32_t i = 0; i < ds.mdata; ++i) {
            // Written as a negated range test so that a NaN, which fails every comparison, counts
            // as out of range.
            const bool out = !(calculated[i] > low && calculated[i] <= high);
            if (ds.data_used_flag[i] == 1 && out) ds.data_used_flag[i] = 0;
            // Also covers data points switched off before this call, even those in range. A
            // calculated -3 against a recorded 120 becomes 120, so the datum shows no misfit. The
            // flag is never set back to 1 here.
            if (ds.data_used_flag[i] == 0) calculated[i] = records[i].value;
        }
        return 1;
    }
    Update_Progress("Dumping positive apparent resistivity values", 0);
    ds.Save_Postive_App_Res(calculated, window);
    return 0;
}
