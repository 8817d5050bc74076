// The sparse direct solver call on Intel MKL's PARDISO (see pardiso.h): its 64-bit integer
// interface, called with the caller's arguments as they are.
//
// MKL's PARDISO trusts the order of its calls: a factorisation or a solve on a handle that has
// no analysis or no factor (after a failed analysis, or after the release) ends the process.
// The forward model goes on to the solve after a failed analysis or factorisation, so this call
// keeps what each handle holds and answers such a call, as the fallback does, with -1 (and
// likewise a matrix type other than 2 and 6, no right-hand side, or values not in single
// precision), without calling MKL.
//
// MKL takes the threads of its PARDISO from its own setting for the solver, not from iparm[2];
// the call sets that to iparm[2] first, so the thread count the program gives is the one the
// analysis, the factorisation and the solve run on, whatever BLAS runs on meanwhile.
//
// The same matrix gives the same solution in every run: the program compares forward models
// of one model (the linear-perturbation IP of a model without chargeability is 1 - rm / rm, a
// survey read again must give its values again), and MKL's threads otherwise sum in the order
// they happen to finish (relative differences of 1e-5 between two runs). MKL's reproducible
// mode is set before its first call, unless the user set one in MKL_CBWR.
#include "platform/pardiso.h"

#include <cstdlib>
#include <map>
#include <mutex>

extern "C" {
void pardiso_64(void* pt, const long long* maxfct, const long long* mnum, const long long* mtype,
                const long long* phase, const long long* n, const void* a, const long long* ia, const long long* ja,
                long long* perm, const long long* nrhs, long long* iparm, const long long* msglvl, void* b, void* x,
                long long* error);
int MKL_Domain_Set_Num_Threads(int count, int domain);
int MKL_CBWR_Set(int settings);
}

namespace {

constexpr int Mkl_Domain_Pardiso = 4;
constexpr int Mkl_Cbwr_Auto = 2;
constexpr int64_t Error_Input = -1;

[[gnu::constructor]] void Reproducible_Results()
{
    const char* chosen = std::getenv("MKL_CBWR");
    if (!chosen || !*chosen) MKL_CBWR_Set(Mkl_Cbwr_Auto);
}

// What MKL holds for one handle (by the address of its `pt`).
struct Handle_State {
    int64_t mtype = 0, n = 0;
    bool factored = false;
};
std::mutex handles_lock;
std::map<void**, Handle_State> handles;

const long long* In(const int64_t* p) { return reinterpret_cast<const long long*>(p); }
long long* Out(int64_t* p) { return reinterpret_cast<long long*>(p); }

} // namespace

static_assert(sizeof(long long) == sizeof(int64_t));

void pardiso(void* pt[64], const int64_t* maxfct, const int64_t* mnum, const int64_t* mtype, const int64_t* phase,
             const int64_t* n, const void* a, const int64_t* ia, const int64_t* ja, int64_t* perm,
             const int64_t* nrhs, int64_t* iparm, const int64_t* msglvl, void* b, void* x, int64_t* error)
{
    const auto call = [&](int64_t p) {
        if (iparm[0] != 0 && iparm[2] > 0 && iparm[2] <= 1 << 20)
            MKL_Domain_Set_Num_Threads(int(iparm[2]), Mkl_Domain_Pardiso);
        pardiso_64(pt, In(maxfct), In(mnum), In(mtype), In(&p), In(n), a, In(ia), In(ja), Out(perm), In(nrhs),
                   Out(iparm), In(msglvl), b, x, Out(error));
    };
    std::lock_guard<std::mutex> hold(handles_lock);
    const auto held = handles.find(pt);
    const int64_t p = *phase;
    *error = 0;
    if (p == -1 || p == 0) {
        if (held == handles.end()) return;
        call(p);
        if (p == -1) handles.erase(held);
        else held->second.factored = false;
        return;
    }
    const bool analysis = p == 11 || p == 12 || p == 13;
    const bool known = analysis || p == 22 || p == 23 || p == 33;
    const bool solve = p % 10 == 3;
    if (!known || (*mtype != 2 && *mtype != -2 && *mtype != 6) || *n < 1 || (iparm[0] != 0 && iparm[27] != 1) ||
        (solve && *nrhs < 1)) {
        *error = Error_Input;
        return;
    }
    if (!analysis) {
        const bool matches = held != handles.end() && held->second.mtype == *mtype && held->second.n == *n;
        if (!matches || (p == 33 && !held->second.factored)) {
            *error = Error_Input;
            return;
        }
    }
    call(p);
    if (analysis) {
        if (*error != 0) {
            // Nothing of a failed analysis is kept.
            const int64_t code = *error;
            call(-1);
            handles.erase(pt);
            *error = code;
            return;
        }
        handles[pt] = Handle_State{*mtype, *n, p != 11};
    } else if (p != 33) {
        handles[pt].factored = *error == 0;
    }
}
