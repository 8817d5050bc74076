// The threads of the dense BLAS and LAPACK library.
//
// The sparse direct solver of the fallback build (MUMPS) makes a great many small BLAS calls.
// A BLAS thread pool does not pay on them: after every call its idle threads spin, and on a survey of a thousand
// electrodes the spinning took three times the processor time of the whole run and made it
// 1.6 times slower. The program therefore runs the library on one thread, and the large dense
// steps of the inversion (the normal matrix, its Cholesky factors, the products with the whole
// Jacobian, the model resolution) take every thread for their own calls.
//
// The library is OpenBLAS or MKL (whose PARDISO keeps its own threads, see pardiso.h); with a
// library that has no thread control these do nothing.
#pragma once

// Sets the library's threads; counts below 1 are taken as 1.
void Set_BLAS_Threads(int count);
// The library's threads (1 when it cannot say).
int BLAS_Threads();
// Whether the user chose the library's threads in its own variables (OPENBLAS_NUM_THREADS, or
// MKL_NUM_THREADS or MKL_DOMAIN_NUM_THREADS).
bool BLAS_Threads_Chosen_By_User();
// The program's start: one thread, and every thread of the OpenMP team for the dense steps,
// unless the user chose a count (then it stands for every call).
void Use_One_BLAS_Thread_Unless_Set();

// For the life of the object the library runs on the dense steps' threads (none are added
// when the program start above did not choose them, as in the tests).
class Dense_BLAS_Threads {
public:
    Dense_BLAS_Threads();
    ~Dense_BLAS_Threads();
    Dense_BLAS_Threads(const Dense_BLAS_Threads&) = delete;
    Dense_BLAS_Threads& operator=(const Dense_BLAS_Threads&) = delete;

private:
    int saved_;
};
