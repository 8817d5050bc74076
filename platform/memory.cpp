// Page allocation over mmap with a live-byte budget; see memory.h.
#include "platform/memory.h"
#include "platform/system_info.h"

#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::atomic<int64_t> bytes_in_use{0};
std::atomic<int64_t> allocation_limit{0};
std::atomic<int64_t> allocation_countdown{0};

// The mapping carries one header page in front of the caller's pointer that records the
// mapped length, so the pages can be released whole from the pointer alone.
size_t page_size()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Room left for the libraries under a limit on the address space (ulimit -v). Their own
// allocations do not all survive a failure: the dense library retries its work buffer for
// ever, the OpenMP runtime ends the program when it cannot make a thread's stack, and the
// sparse solver's factor and the containers come from the heap. So the program's own
// requests are refused while they would leave less than this, and fail first, where the
// program reports them.
int64_t library_reserve()
{
    static const int64_t reserve = (int64_t(512) << 20) + int64_t(Maximum_Thread_Count()) * (int64_t(16) << 20);
    return reserve;
}

// Whether `length` more bytes of address space leave the libraries their room. Without a
// limit on the address space there is nothing to leave.
bool address_space_left(size_t length)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const int64_t used = int64_t(pages) * int64_t(page_size());
    return used + int64_t(length) + library_reserve() <= int64_t(limit.rlim_cur);
}

} // namespace

void* Allocate_Pages(size_t bytes)
{
    if (bytes == 0) bytes = 1;
    const size_t page = page_size();
    if (bytes > SIZE_MAX - 2 * page) return nullptr;
    const size_t length = ((bytes + page - 1) / page + 1) * page;

    // A single request larger than the installed memory can never be held.
    const int64_t total = Total_Physical_Memory();
    if (total > 0 && static_cast<int64_t>(length) > total) return nullptr;

    if (allocation_countdown.load() > 0 && allocation_countdown.fetch_sub(1) == 1) return nullptr;
    if (!address_space_left(length)) return nullptr;
    const int64_t limit = allocation_limit.load();
    const int64_t after = bytes_in_use.fetch_add(static_cast<int64_t>(length)) + static_cast<int64_t>(length);
    if (limit > 0 && after > limit) {
        bytes_in_use.fetch_sub(static_cast<int64_t>(length));
        return nullptr;
    }
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        bytes_in_use.fetch_sub(static_cast<int64_t>(length));
        return nullptr;
    }
    *static_cast<size_t*>(base) = length;
    return static_cast<char*>(base) + page;
}

void Free_Pages(void* pointer)
{
    if (!pointer) return;
    char* base = static_cast<char*>(pointer) - page_size();
    const size_t length = *reinterpret_cast<size_t*>(base);
    munmap(base, length);
    bytes_in_use.fetch_sub(static_cast<int64_t>(length));
}

void Touch_Pages(void* memory, size_t bytes)
{
    if (!memory) return;
    char* bytes_of = static_cast<char*>(memory);
    const int64_t pages = int64_t((bytes + page_size() - 1) / page_size());
#pragma omp parallel for schedule(static) if (pages >= 1024)
    for (int64_t k = 0; k < pages; ++k) bytes_of[size_t(k) * page_size()] = 0;
}

int64_t Pages_Bytes_In_Use() { return bytes_in_use.load(); }

void Count_Pages_Held_Elsewhere(int64_t bytes) { bytes_in_use.fetch_add(bytes); }
void Set_Page_Allocation_Limit(int64_t bytes) { allocation_limit.store(bytes < 0 ? 0 : bytes); }
int64_t Page_Allocation_Limit() { return allocation_limit.load(); }
void Set_Page_Allocation_Countdown(int64_t n) { allocation_countdown.store(n < 0 ? 0 : n); }
int64_t Page_Allocation_Countdown() { return allocation_countdown.load(); }
