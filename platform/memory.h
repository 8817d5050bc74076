// Zero-filled pages from the operating system, committed lazily.
//
// The data set reserves arrays sized for the largest survey the machine could hold; pages
// cost nothing until written. Because Linux overcommits, a request the machine cannot hold
// would only fail later, at first touch; this layer refuses it at once instead, so the
// program's allocation-failure paths run as designed. Tests lower the limit to drive them.
#pragma once
#include <cstddef>
#include <cstdint>

// Returns page-aligned zero-filled memory of at least `bytes` bytes, or null when the request
// is refused (larger than physical memory, beyond the test limit, leaving too little of a
// limited address space for the libraries, or the mapping failed).
void* Allocate_Pages(size_t bytes);

// Gives the pages back whole; a null pointer is ignored.
void Free_Pages(void* pointer);

// Typed helper: `count` zero-filled elements of T, or null.
template <class T>
T* Allocate_Array(size_t count)
{
    return static_cast<T*>(Allocate_Pages(count * sizeof(T)));
}

// Releases and clears the pointer, so a second release does nothing.
template <class T>
void Release_Array(T*& pointer)
{
    Free_Pages(pointer);
    pointer = nullptr;
}

// Writes a zero into every page of `bytes` bytes of zero-filled memory from Allocate_Pages,
// spread over the threads in contiguous pieces. Left to the first writes of a parallel loop,
// the threads faulting on pages of the same page table queued on its lock for seconds.
// A null pointer is ignored.
void Touch_Pages(void* memory, size_t bytes);

// Bytes currently held through Allocate_Pages, and by the program's helper processes alone
// (Count_Pages_Held_Elsewhere).
int64_t Pages_Bytes_In_Use();

// Adds (or with a negative count takes back) memory that helper processes hold for the
// program; it counts against the limit below as the program's own pages do.
void Count_Pages_Held_Elsewhere(int64_t bytes);

// Caps the bytes held at once (0 removes the cap); for tests of the failure paths.
void Set_Page_Allocation_Limit(int64_t bytes);
int64_t Page_Allocation_Limit();
// Makes the n-th allocation from now fail (n >= 1; 0 switches the countdown off), whatever
// its size: tests fail each allocation of a routine in turn.
void Set_Page_Allocation_Countdown(int64_t n);
// Allocations left before the one that fails; 0 once it failed (or when switched off).
int64_t Page_Allocation_Countdown();
