// A full disk for the writers under test: while a File_Size_Limit lives, no file of this
// process can grow beyond `bytes`; a write past the limit fails as on a full disk (the signal
// the system would send is ignored meanwhile).
#pragma once
#include <csignal>
#include <sys/resource.h>

class File_Size_Limit {
public:
    explicit File_Size_Limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~File_Size_Limit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;

private:
    rlimit saved_{};
    void (*saved_handler_)(int) = nullptr;
};
