// The least work worth a team of threads.
//
// Loops over fewer items than this run on the calling thread (an OpenMP if clause): waking
// the team and waiting for its slowest member costs more than such a loop takes, and on a
// machine shared with other work far more (a whole read of a 700-point survey took 4 ms on
// one thread and ten times that on sixteen). Loops whose items carry work of their own
// (a search over a list for every item) count that work too.
#pragma once
#include <cstdint>

constexpr int64_t Parallel_Loop_Minimum = 20000;
