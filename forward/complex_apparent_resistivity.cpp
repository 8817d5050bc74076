// Calculated apparent resistivity and IP of a complex-conductivity forward model (see
// apparent_resistivity.h).
//
// The real and the imaginary pass apply one rule, in single precision, to one file's values.
// In memory mode each file is read whole into one buffer in turn; in disk mode every value is
// a seek and a read. Either file that cannot be opened or read ends the calculation with 1:
// the calculated IP is never formed from the real parts or from a failed read.
#include "forward/apparent_resistivity.h"

#include "core/array_helpers.h"
#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"
#include "data/data_checks.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// The attribute makes the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it after the parameter list of a definition.
void Box(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Box(const char* caption, const char* format, ...)
{
    char text[1400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, Box_Ok | Box_Icon_Exclamation);
}

// The electrodes of each datum, copied once (0-based indexes).
struct Datum_Electrodes {
    int32_t* c1 = nullptr;
    int32_t* c2 = nullptr;
    int32_t* p1 = nullptr;
    int32_t* p2 = nullptr;
    int32_t* p3 = nullptr;
    int32_t* count = nullptr;
    // Releasing in the destructor covers every exit of Cal_App_Resis_cmplx_VC, including an
    // Allocate that got only some of the arrays.
    ~Datum_Electrodes()
    {
        for (int32_t** a : {&c1, &c2, &p1, &p2, &p3, &count}) Release_Array(*a);
    }
    bool Allocate(int32_t n)
    {
        // All six are requested before any is tested, so no pointer keeps an older value. The
        // extra element keeps the request above zero when there are no data.
        for (int32_t** a : {&c1, &c2, &p1, &p2, &p3, &count}) *a = Allocate_Array<int32_t>(size_t(n) + 1);
        return c1 && c2 && p1 && p2 && p3 && count;
    }
};

// One pass over the data with the store's present file: v (and for vector arrays w, their
// amplitude and direction) of every datum into out; the vector record's real or imaginary
// fields as `imaginary` says.
void Potential_Pass(Data_Set& ds, const Datum_Electrodes& e, int32_t count, bool imaginary, float* out)
{
    Potential_Pairs& store = ds.Model_grid.Potential_pairs;
    const bool disk = store.use_file == 1;
    // The stored indexes are 0-based and the store counts electrodes from 1, so the pair (0, 5) is
    // asked for as (1, 6). The mode is read once before the loop, so use_file must be settled
    // before the pass starts.
    auto P = [&](int32_t x, int32_t y) {
        return disk ? store.Get_Potential_Disk(x + 1, y + 1) : store.Get_Potential_Memory(x + 1, y + 1);
    };
    const bool vector = ds.array2 == 16;
    const bool direction = vector && ds.LS_method.vector_use_direction_component == 1;
    char text[160];
    for (int32_t i = 0; i < count; ++i) {
        // The number of electrodes selects the superposition. With four, potentials of 5 and 3
        // from c1 and 2 and 1 from c2 give v = 5 - 3 - 2 + 1 = 1. With three, the c2 terms drop
        // out, and any other count takes the single potential. For vector arrays w is the same sum
        // with p3 in place of p2.
        const int32_t n = e.count[i];
        float v, w;
        if (n == 3) {
            v = P(e.c1[i], e.p1[i]) - P(e.c1[i], e.p2[i]);
            w = vector ? P(e.c1[i], e.p1[i]) - P(e.c1[i], e.p3[i]) : 0.0f;
        } else if (n == 4) {
            v = P(e.c1[i], e.p1[i]) - P(e.c1[i], e.p2[i]) - P(e.c2[i], e.p1[i]) + P(e.c2[i], e.p2[i]);
            w = vector ? P(e.c1[i], e.p1[i]) - P(e.c1[i], e.p3[i]) - P(e.c2[i], e.p1[i]) + P(e.c2[i], e.p3[i])
                       : 0.0f;
        } else {
            v = P(e.c1[i], e.p1[i]);
            w = v;
        }
        if (vector) {
            Vector_Datum& r = ds.vector_datum[i];
            // This is the length of the sum of two vectors whose angle has the cosine cos_angle: v
            // = 3 and w = 4 give 5 at a cosine of 0 and 7 at a cosine of 1. The ratio is v / A,
            // here 0.6 for the first case, and a zero amplitude gives ratio 0 instead of a
            // division by zero.
            const float A = std::sqrt(v * v + w * w + 2 * v * w * r.cos_angle);
            const float ratio = A > 0 ? v / A : 0.0f;
            if (imaginary) {
                r.volt_a_i = v, r.volt_b_i = w, r.volt_ab_i = A, r.direc_i = ratio, r.ratio_ip_calc = ratio;
            } else {
                r.volt_a = v, r.volt_b = w, r.volt_ab = A, r.direc = ratio, r.ratio_calc = ratio;
            }
            out[i] = A;
            // The direction ratios follow the amplitudes, so with this option out must have room
            // for 2 * count values.
            if (direction) out[count + i] = ratio;
        } else {
            out[i] = v;
        }
        // Progress is shown in disk mode only, once per 4096 data.
        if (disk && (i + 1) % 4096 == 0) {
            std::snprintf(text, sizeof text, "Calculating apparent resistivity values %d/%d D", i + 1, count);
            Update_Progress(text, float(i + 1) / float(count));
        }
    }
}

// Reads `kpot` values of `path` into the buffer; false when the file cannot be opened or is short.
bool Load_Whole_File(const char* path, float* buffer, int64_t kpot)
{
    FILE* stream = Open_Stream_For_Reading(path);
    if (!stream) return false;
    // A short file counts as a failure, since the rest of the buffer would keep old values, and in
    // the second load those are the real parts.
    const int64_t got = read_floats_chunked(stream, buffer, kpot);
    std::fclose(stream);
    return got == kpot;
}

// Both modes run the real pass completely before they turn to the imaginary file, and any failure
// ends with 1 after its own message.
int32_t Calculate_Parts(Data_Set& ds, const Datum_Electrodes& e, int32_t count, float* v_r, float* v_i)
{
    Potential_Pairs& store = ds.Model_grid.Potential_pairs;
    char text[200];
    std::snprintf(text, sizeof text, "Reading potentials %lld", static_cast<long long>(store.kpot));
    Update_Progress(text, 0);
    float* buffer = nullptr;
    if (store.use_file == 0) {
        // A negative kpot is treated like a failed allocation. Either way the calculation goes on
        // in disk mode, and use_file keeps the value 1 after the return, so Potential_Pass and
        // later users of the store see disk mode.
        buffer = store.kpot >= 0 ? Allocate_Array<float>(size_t(store.kpot) + 1) : nullptr;
        if (!buffer) {
            beep_asterisk();
            Box("Error Message", "Error in allocating complex v for %d electrodes", ds.num_point_elecs);
            store.use_file = 1;
        }
    }
    int32_t result = 0;
    if (buffer) {
        // Memory mode: the store reads its values from the buffer, one file after the other.
        Release_Array(store.potentials);
        // The store takes over the buffer, and the release at the end of this branch goes through
        // store.potentials. The local pointer must not be released as well.
        store.potentials = buffer;
        // The flag is tested after both passes, so a mark left by an earlier calculation has to be
        // cleared first.
        store.read_failed = 0;
        Update_Progress("Reading potentials for apparent resistivity/I.P.", 0);
        if (!Load_Whole_File(store.file_name_real, buffer, store.kpot)) {
            Box("Error opening potentials binary file", "Error in opening binary file with potential values\n%s",
                store.file_name_real);
            result = 1;
        }
        if (result == 0) {
            std::snprintf(text, sizeof text, "Calculting apparent resistivity and IP potentials %d", count);
            Update_Progress(text, 0);
            Potential_Pass(ds, e, count, false, v_r);
            // The imaginary values overwrite the real ones in the same buffer, so this load must
            // come after the real pass has filled v_r.
            if (!Load_Whole_File(store.file_name_imag, buffer, store.kpot)) {
                Box("Error Message", "Error in opening imaginary potentials file\n%s .", store.file_name_imag);
                result = 1;
            }
        }
        if (result == 0) Potential_Pass(ds, e, count, true, v_i);
        Release_Array(store.potentials);
    } else {
        if (store.Open_Real() != 0) {
            Box("Error opening potentials binary file", "Error in opening binary file with potential values\n%s",
                store.file_name_real);
            return 1;
        }
        Potential_Pass(ds, e, count, false, v_r);
        store.Close_File();
        // After a failed read in the real pass the imaginary file is not opened. No message is
        // shown at this point, because the test of read_failed at the end reports it.
        if (store.read_failed == 0 && store.Open_Imag() != 0) {
            Box("Error opening potentials binary file", "Error in opening binary file with potential values\n%s",
                store.file_name_imag);
            return 1;
        }
        if (store.read_failed == 0) Potential_Pass(ds, e, count, true, v_i);
        store.Close_File();
    }
    // The passes return nothing, so a failed lookup shows only in this flag. Testing result first
    // avoids a second message after a file that could not be loaded.
    if (result == 0 && store.read_failed) {
        Box("Error opening potentials binary file",
            "Error in reading the potential values\n%s\n%s\nA datum names an electrode pair the files do not hold.",
            store.file_name_real, store.file_name_imag);
        result = 1;
    }
    return result;
}

} // namespace

// Works in place: re and im enter as real and imaginary potentials and leave as apparent
// resistivity and IP, with the untouched parts kept in the two copies. Only the first count
// entries are converted, so direction ratios stored behind them stay as they are.
void LS_Method::Complex_To_Res_IP(int32_t count, float* real_copy, float* imag_copy, float* re, float* im,
                                  const float* k) const
{
    const int32_t mode = complex_forward_model_type_method_cal_app_values;
    Trace_Line("Least_Squares::Complex_To_Res_IP complex_forward_model_type_method_cal_app_values %d\n", mode);
    for (int32_t i = 0; i < count; ++i) {
        const float r = re[i], m = im[i];
        real_copy[i] = r;
        imag_copy[i] = m;
        // Mode 1 works with the amplitude: r = 3, m = -4 and k = 10 give A = 5, IP = -4 / 5 = -0.8
        // and resistivity 50, which is never negative. Other modes use the real part: the same
        // datum gives IP = -4 / 3 and resistivity 30, with the sign of r * k. A zero divisor gives
        // IP 0.
        if (mode == 1) {
            const float A = std::sqrt(r * r + m * m);
            im[i] = A > 0 ? m / A : 0.0f;
            re[i] = std::fabs(A * k[i]);
        } else {
            im[i] = std::fabs(r) > 0 ? m / r : 0.0f;
            re[i] = r * k[i];
            if (i < 20)
                Trace_Line("%4d %12.4e %12.4e %12.4e   %12.4e %12.4e\n", i, r, k[i], re[i], m, im[i]);
        }
    }
}

int32_t Cal_App_Resis_cmplx_VC(Data_Set& ds, int32_t count, float* v_r, float* v_i)
{
    Potential_Pairs& store = ds.Model_grid.Potential_pairs;
    Trace_Line("Cal_App_Resis_cmplx_VC Get_Use_File() %d\n", store.Get_Use_File());
    int32_t result = 0;
    Datum_Electrodes e;
    // The checks form one chain, so the arrays are allocated only when the settings are usable,
    // and the loops below run only when all of them exist.
    if (ds.use_dipoles_fem > 0) {
        Box("Error Message",
            "The complex resistivity forward model does not use dipole sources.\nSwitch the dipole sources off "
            "for IP data.");
        result = 1;
    } else if (ds.array2 == 16 && !ds.vector_datum) {
        Box("Error Message", "The vector array records are missing.");
        result = 1;
    } else if (!e.Allocate(count) || store.Allocate_Datum_Arrays(count) != 0) {
        Box("Error Message", "Insufficient memory for the complex apparent resistivity of %d data", count);
        result = 1;
    }
    if (result == 0) {
        for (int32_t i = 0; i < count; ++i) {
            const Data_Point& p = ds.data_point[i];
            e.c1[i] = p.nc1, e.c2[i] = p.nc2, e.p1[i] = p.np1, e.p2[i] = p.np2, e.p3[i] = p.np3;
            e.count[i] = p.num_elec;
            // The factor is 1 while the potentials are formed and is replaced only after they
            // succeed, so a failed calculation leaves all factors at 1.
            store.datum_geometric_factor[i] = 1.0f;
        }
        result = Calculate_Parts(ds, e, count, v_r, v_i);
    }
    if (result == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Calculting apparent resistivity and IP values %d", count);
        Update_Progress(text, 0);
        for (int32_t i = 0; i < count; ++i)
            store.datum_geometric_factor[i] = float(1.0 / ds.data_point[i].gfacm);
        ds.LS_method.Complex_To_Res_IP(count, store.datum_volt_real, store.datum_volt_imag, v_r, v_i,
                                       store.datum_geometric_factor);
    }
    // The two files are deleted on every path, also after a refusal, so a repeated calculation
    // needs a new forward run to write them.
    Delete_File(ds.v_file);
    Delete_File(ds.v_file_i);
    return result;
}

bool Calculated_Values_Out_Of_Range(const Data_Set& ds, const float* calculated, const float* calculated_ip)
{
    float r_max = 0, ip_max = 0;
    // The function returns the minimum and gives the maximum through its last argument.
    float r_min = find_min_max_float(ds.mdata, calculated, r_max);
    const float ip_min = find_min_max_float(ds.mdata, calculated_ip, ip_max);
    // With appres_inv 3 negative values are allowed: a minimum of -50 is tested as 50 and passes,
    // while with appres_inv 0 it counts as out of range. Other settings skip the resistivity test,
    // and only IP beyond 0.9 in magnitude counts.
    if (ds.appres_inv == 3) r_min = std::fabs(r_min);
    const bool resistivity = (ds.appres_inv == 0 || ds.appres_inv == 3) && (r_min <= 1e-6f || r_max > 1e7f);
    return resistivity || ip_max > 0.9f || std::fabs(ip_min) > 0.9f;
}

// Returns 1 only when the arrays were changed by the reset. A return of 0 with trimmed = 1 means
// that Save_Postive_App_Res_IP was called instead, and 0 with trimmed = 0 that neither was done.
int32_t Check_Negative_Apparent_Resistivity_Out_Range_IP(Data_Set& ds, int32_t& trimmed, float* calculated,
                                                         float* calculated_ip, const Data_Point* records,
                                                         Window* window)
{
    trimmed = 0;
    if (!Calculated_Values_Out_Of_Range(ds, calculated, calculated_ip)) return 0;
    Update_Progress("Negative calculated apparent resistivity or large range of resistivity/I.P. values", 0);
    if (ds.remove_negative_calculated == 1) {
        Reset_Out_Of_Range_Calculated_Values(ds, calculated, calculated_ip, records);
        return 1;
    }
    if (ds.appres_inv == 0 || ds.appres_inv == 3) {
        Update_Progress("Dumping negative values", 0);
        Save_Postive_App_Res_IP(ds, calculated, calculated_ip, window);
        trimmed = 1;
    }
    return 0;
}

// A rejected value is replaced by the one in its record, so calculated and recorded value then
// agree. The cleared flags stay in the data set and affect later calls too.
void Reset_Out_Of_Range_Calculated_Values(Data_Set& ds, float* calculated, float* calculated_ip,
                                          const Data_Point* records)
{
    const bool logarithmic = ds.appres_inv == 0 || ds.appres_inv == 3;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        float& r = calculated[i];
        float& q = calculated_ip[i];
        // Without logarithms only the IP value is tested, and the resistivity is left as
        // calculated whatever its size.
        if (!logarithmic) {
            if (std::fabs(q) > 0.9f || ds.ip_valid_flag[i] == 0) {
                ds.ip_valid_flag[i] = 0;
                q = records[i].ip;
            }
            continue;
        }
        if (ds.data_used_flag[i] != 1) {
            r = records[i].value;
            q = records[i].ip;
            continue;
        }
        // A calculated -5 is rejected when appres_inv is 0, but passes as size 5 when it is 3.
        const float size = ds.appres_inv == 3 ? std::fabs(r) : r;
        if (size <= 1e-6f || size > 1e7f) {
            ds.data_used_flag[i] = 0;
            // Clearing the IP flag here also keeps the test below from acting on the recorded IP
            // just copied in, even when that exceeds 0.9.
            ds.ip_valid_flag[i] = 0;
            r = records[i].value;
            q = records[i].ip;
        }
        if (std::fabs(q) > 0.9f && ds.ip_valid_flag[i] == 1) {
            ds.ip_valid_flag[i] = 0;
            q = records[i].ip;
        }
    }
}
