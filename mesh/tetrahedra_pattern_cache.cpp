// Tetrahedra of repeated transition-cell patterns (see tetrahedra_pattern_cache.h).
#include "mesh/tetrahedra_pattern_cache.h"

#include "platform/tetgen_adapter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Bits a direction's coordinates may span, from the lowest set bit of any of them to the
// highest: well inside a double's 53, so offsets, their differences and box midpoints a few
// halvings deep are all exact.
constexpr int Exact_Span_Bits = 40;

using Pattern = std::vector<double>; // x, y, z offsets of every point in turn
using Tetrahedra = std::vector<std::array<int32_t, 4>>;

struct Pattern_Hash {
    size_t operator()(const Pattern& p) const
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(p.data()), p.size() * sizeof(double)));
    }
};

struct Cache {
    std::mutex lock;
    std::unordered_map<Pattern, Tetrahedra, Pattern_Hash> kept;
    int32_t capacity = Tetrahedra_Cache_Patterns;
    Tetrahedra_Cache_Counts counts;
};

Cache& The_Cache()
{
    static Cache cache;
    return cache;
}

// Exponents of the highest and lowest set bits of a finite non-zero double.
void Bit_Range(double v, int& high, int& low)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const int exponent = int((bits >> 52) & 0x7ff);
    uint64_t significand = bits & ((uint64_t(1) << 52) - 1);
    int scale = -1074; // exponent of the significand's unit bit
    if (exponent != 0) {
        significand |= uint64_t(1) << 52;
        scale = exponent - 1075;
    }
    high = scale + 63 - std::countl_zero(significand);
    low = scale + std::countr_zero(significand);
}

// The offsets of one direction from its smallest coordinate into `pattern` (every third
// entry from `first`); false when the coordinates break the exactness rule.
bool Offsets(int32_t count, const double* v, Pattern& pattern, int first)
{
    int high = INT32_MIN, low = INT32_MAX;
    for (int32_t p = 0; p < count; ++p) {
        if (!std::isfinite(v[p])) return false;
        if (v[p] == 0) continue;
        int h, l;
        Bit_Range(v[p], h, l);
        high = std::max(high, h);
        low = std::min(low, l);
    }
    if (high != INT32_MIN && high - low > Exact_Span_Bits) return false;
    const double lowest = *std::min_element(v, v + count);
    for (int32_t p = 0; p < count; ++p) pattern[size_t(3 * p + first)] = v[p] - lowest;
    return true;
}

int64_t Entry_Bytes(const Pattern& pattern, const Tetrahedra& tetrahedra)
{
    return int64_t(pattern.capacity() * sizeof(double) + tetrahedra.capacity() * sizeof(tetrahedra[0]) +
                   sizeof(Pattern) + sizeof(Tetrahedra) + 2 * sizeof(void*));
}

} // namespace

int32_t Tetrahedralize_Cell_Points(int32_t count, const double* x, const double* y, const double* z, int32_t room,
                                   int32_t (*corners)[4], int32_t* tetrahedron_count)
{
    Cache& cache = The_Cache();
    Pattern pattern;
    bool cacheable = count >= 4 && count <= Tetgen_Point_Room;
    if (cacheable) {
        pattern.resize(size_t(3 * count));
        cacheable = Offsets(count, x, pattern, 0) && Offsets(count, y, pattern, 1) && Offsets(count, z, pattern, 2);
    }
    if (cacheable) {
        std::lock_guard<std::mutex> hold(cache.lock);
        ++cache.counts.cells;
        const auto found = cache.kept.find(pattern);
        if (found != cache.kept.end() && int32_t(found->second.size()) <= room) {
            ++cache.counts.reused;
            const Tetrahedra& t = found->second;
            std::copy(t.begin(), t.end(), reinterpret_cast<std::array<int32_t, 4>*>(corners));
            *tetrahedron_count = int32_t(t.size());
            return Tetgen_Ok;
        }
    } else {
        std::lock_guard<std::mutex> hold(cache.lock);
        ++cache.counts.cells;
    }

    const int32_t result = Tetgen_Tetrahedralize(count, x, y, z, room, corners, tetrahedron_count);
    if (result != Tetgen_Ok || !cacheable) return result;
    std::lock_guard<std::mutex> hold(cache.lock);
    if (int32_t(cache.kept.size()) >= cache.capacity) return result;
    Tetrahedra tetrahedra(static_cast<size_t>(*tetrahedron_count));
    std::memcpy(tetrahedra.data(), corners, tetrahedra.size() * sizeof(tetrahedra[0]));
    const int64_t bytes = Entry_Bytes(pattern, tetrahedra);
    if (cache.kept.emplace(std::move(pattern), std::move(tetrahedra)).second) {
        cache.counts.patterns = int64_t(cache.kept.size());
        cache.counts.bytes += bytes;
    }
    return result;
}

void Release_Tetrahedra_Cache()
{
    Cache& cache = The_Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    // Swapping with an empty map gives back the buckets too, which clear() would keep.
    std::unordered_map<Pattern, Tetrahedra, Pattern_Hash>().swap(cache.kept);
    cache.counts.patterns = 0;
    cache.counts.bytes = 0;
}

Tetrahedra_Cache_Counts Tetrahedra_Cache_Figures()
{
    Cache& cache = The_Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.counts;
}

void Set_Tetrahedra_Cache_Capacity(int32_t patterns)
{
    Cache& cache = The_Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.capacity = std::max(patterns, 0);
}
