// The canonical order of the data points, dropping data points by a tag, and repeated data
// points: finding the groups of a sorted set and merging each group into one data point.
//
// Sort order: a 64-bit key of the electrode numbers (unsigned, wrapping), and on equal keys
// the electrode tuple itself (count, C1, C2, P1, P2), so that only data points with the same
// electrodes in the same roles end up as neighbours and the order does not depend on how the
// key folds large electrode numbers. Equal tuples keep their order in the file.
#include "data/data_checks.h"

#include "core/progress.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int64_t series_of(const Data_Set& ds) { return std::max(ds.ntime, 1); }

// The electrode numbers that take part in the order; roles a data point lacks count as 0.
struct Electrode_Tuple {
    int32_t count, c1, c2, p1, p2;
};

Electrode_Tuple tuple_of(const Data_Point& d)
{
    return {d.num_elec, d.nc1, d.num_elec == 4 ? d.nc2 : 0, d.np1, d.num_elec >= 3 ? d.np2 : 0};
}

uint64_t sort_key(const Electrode_Tuple& t, uint64_t n)
{
    uint64_t key = uint64_t(uint32_t(t.c1)) * (n * n * n + 1) + uint64_t(uint32_t(t.p1)) * (n + 1);
    if (t.count == 4) key += uint64_t(uint32_t(t.c2)) * (n * n + 1);
    if (t.count >= 3) key += uint64_t(uint32_t(t.p2));
    return key;
}

bool same_electrodes(const Data_Point& a, const Data_Point& b)
{
    if (a.num_elec != b.num_elec || a.nc1 != b.nc1 || a.np1 != b.np1) return false;
    if (a.num_elec > 2 && a.np2 != b.np2) return false;
    if (a.num_elec == 4 && a.nc2 != b.nc2) return false;
    return true;
}

void recompute_value_statistics(Data_Set& ds)
{
    if (ds.mdata < 1) return;
    ds.value_max = ds.value_min = ds.data_point[0].value;
    double log_sum = 0;
    int32_t counted = 0;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const float v = ds.data_point[i].value;
        ds.value_max = std::max(ds.value_max, v);
        ds.value_min = std::min(ds.value_min, v);
        if (v > 1e-5f) {
            log_sum += std::log(v);
            ++counted;
        }
    }
    // The reader has already made the log sum the mean behind resav; keep that meaning for the
    // points kept, or resav would stop being an average resistivity.
    if (ds.resistance != 1 && counted > 0) {
        ds.log_value_sum = static_cast<float>(log_sum / counted);
        ds.resav = std::exp(ds.log_value_sum);
    }
}

} // namespace

int32_t Keep_Tagged_Data_Points(Data_Set& ds, const uint8_t* tag)
{
    const int32_t m = ds.mdata;
    int32_t kept = 0;
    for (int32_t i = 0; i < m; ++i) kept += tag[i] == 1;
    // Series by series from the front: the target k + j x kept never lies after a record of
    // series j or later that is still to be read.
    for (int64_t j = 0; j < series_of(ds); ++j) {
        int32_t k = 0;
        for (int32_t i = 0; i < m; ++i) {
            if (tag[i] != 1) continue;
            const int64_t s = i + j * m, t = k++ + j * kept;
            if (s == t) continue;
            ds.data_point[t] = ds.data_point[s];
            ds.value_valid_flag[t] = ds.value_valid_flag[s];
            ds.ip_valid_flag[t] = ds.ip_valid_flag[s];
        }
    }
    ds.mdata = kept;
    return kept;
}

int32_t Data_Set::Sort_Data_Set()
{
    const int32_t m = mdata;
    if (m < 2) return 0;
    Data_Point* work = Allocate_Array<Data_Point>(int64_t(m) + 1);
    uint8_t* flags = Allocate_Array<uint8_t>(2 * (int64_t(m) + 1));
    if (!work || !flags) {
        Release_Array(work);
        Release_Array(flags);
        Message_Box(nullptr, "Error in sorting data points.", "Sort_Data_Set error", Box_Ok);
        return 1;
    }
    const uint64_t n = uint64_t(std::max(num_point_elecs, 0));
    std::vector<Electrode_Tuple> tuples(static_cast<size_t>(m));
    std::vector<uint64_t> keys(static_cast<size_t>(m));
    std::vector<int32_t> order(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        tuples[i] = tuple_of(data_point[i]);
        keys[i] = sort_key(tuples[i], n);
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        const Electrode_Tuple &x = tuples[a], &y = tuples[b];
        if (x.count != y.count) return x.count < y.count;
        if (x.c1 != y.c1) return x.c1 < y.c1;
        if (x.c2 != y.c2) return x.c2 < y.c2;
        if (x.p1 != y.p1) return x.p1 < y.p1;
        return x.p2 < y.p2;
    });
    for (int64_t j = 0; j < series_of(*this); ++j) {
        Data_Point* series = data_point + j * m;
        uint8_t* value_flags = value_valid_flag + j * m;
        uint8_t* ip_flags = ip_valid_flag + j * m;
        std::copy(series, series + m, work);
        std::copy(value_flags, value_flags + m, flags);
        std::copy(ip_flags, ip_flags + m, flags + m);
        for (int32_t l = 0; l < m; ++l) {
            series[l] = work[order[l]];
            value_flags[l] = flags[order[l]];
            ip_flags[l] = flags[m + order[l]];
        }
    }
    Release_Array(work);
    Release_Array(flags);
    return 0;
}

void Trim_Data_Tag(Data_Set& ds, const uint8_t* tag, int32_t on)
{
    if (on != 1) return;
    const int32_t m = ds.mdata;
    const int32_t kept = Keep_Tagged_Data_Points(ds, tag);
    if (ds.nbatch == 1)
        Survey_Text_Line(ds, "Number of data points reduced from %d to %d.", m, kept);
    else
        Survey_Box(ds, false, "Data Change", Box_Ok | Box_Icon_Exclamation,
                   "Number of data points reduced from %d to %d.", m, kept);
    recompute_value_statistics(ds);
}

int32_t Check_Repeated_Data_Sorted(Data_Set& ds, int32_t& groups, int32_t* group_start)
{
    char text[80];
    std::snprintf(text, sizeof text, "Checking repeated data points %d", ds.mdata);
    Update_Progress(text, 0);
    groups = 0;
    const int32_t m = ds.mdata;
    if (m < 1) {
        if (group_start) group_start[0] = m + 1;
        return 0;
    }
    int32_t repeats = 0;
    for (int32_t i = 0; i < m; ++i) {
        if (i > 0 && same_electrodes(ds.data_point[i], ds.data_point[i - 1])) {
            ++repeats;
            continue;
        }
        if (group_start) group_start[groups] = i + 1;
        ++groups;
    }
    if (group_start) group_start[groups] = m + 1;
    return repeats;
}

void Remove_Repeated_Data(Data_Set& ds)
{
    const int32_t m = ds.mdata;
    if (m < 1) return;
    std::vector<int32_t> start(static_cast<size_t>(m) + 2);
    int32_t groups = 0;
    Check_Repeated_Data_Sorted(ds, groups, start.data());
    const bool series = ds.ntime >= 2, vector = ds.array2 == 16, with_ip = ds.Data_ip.typeip > 0;
    // Groups move towards the front: group g of series j goes to g + j x groups, which is never
    // after a record still to be read, and every member is read before the target is written.
    for (int64_t j = 0; j < series_of(ds); ++j)
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t first = start[g] - 1, end = start[g + 1] - 1;
            Data_Point merged = ds.data_point[first + j * m];
            float value = 0, value_err = 0, ip = 0, ip_err = 0;
            float sums[12] = {};
            int32_t n_value = 0, n_ip = 0;
            uint8_t any_value = 0, any_ip = 0;
            for (int32_t i = first; i < end; ++i) {
                const int64_t r = i + j * m;
                const Data_Point& d = ds.data_point[r];
                // A missing value of a time series (flag 0) and an invalid IP value take no
                // part in the averages, so that a marker never mixes with measurements.
                if (!series || ds.value_valid_flag[r]) {
                    value += d.value;
                    value_err += d.value_err;
                    const float v[12] = {d.ratio,   d.ratio_err,   d.ratio_ip,     d.ratio_ip_err,
                                         d.comp1,   d.comp2,       d.comp1_err,    d.comp2_err,
                                         d.comp1_ip, d.comp2_ip,   d.comp1_ip_err, d.comp2_ip_err};
                    for (int q = 0; q < 12; ++q) sums[q] += v[q];
                    ++n_value;
                    any_value |= ds.value_valid_flag[r];
                }
                if (with_ip && std::fabs(d.ip) < ds.Data_ip.ip_valid_limit) {
                    ip += d.ip;
                    ip_err += d.ip_err;
                    ++n_ip;
                    any_ip = 1;
                }
            }
            if (n_value > 0) {
                merged.value = value / float(n_value);
                merged.value_err = value_err / float(n_value);
                if (vector) {
                    float* f[12] = {&merged.ratio,    &merged.ratio_err,   &merged.ratio_ip,     &merged.ratio_ip_err,
                                    &merged.comp1,    &merged.comp2,       &merged.comp1_err,    &merged.comp2_err,
                                    &merged.comp1_ip, &merged.comp2_ip,    &merged.comp1_ip_err, &merged.comp2_ip_err};
                    for (int q = 0; q < 12; ++q) *f[q] = sums[q] / float(n_value);
                }
            }
            if (n_ip > 0) {
                merged.ip = ip / float(n_ip);
                merged.ip_err = ip_err / float(n_ip);
            }
            const int64_t t = g + j * groups;
            ds.data_point[t] = merged;
            ds.value_valid_flag[t] = series ? any_value : ds.value_valid_flag[first + j * m];
            ds.ip_valid_flag[t] = with_ip ? any_ip : ds.ip_valid_flag[first + j * m];
        }
    ds.mdata = groups;
}
