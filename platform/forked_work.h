// Work run side by side in forked child processes, results passed back through shared memory.
//
// Used where a library cannot run two calls at once in threads of one process (module state,
// or the C library's shared random numbers). A child starts as a copy of this process at the
// moment of the fork: it reads the parent's data without copying it (the pages are shared
// until one side writes), writes its results into a mapping made by Map_Shared before the
// fork, and ends with a small exit code. Only the calling thread lives on in a child, so the
// task must not start OpenMP teams or wait for other threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <sys/types.h>
#include <utility>
#include <vector>

// Zero-filled memory shared with the children forked after this call, or null when the
// mapping failed. Unmap_Shared gives it back (a null pointer is ignored).
void* Map_Shared(size_t bytes);
void Unmap_Shared(void* memory, size_t bytes);

// Forks a child that runs `task` and ends with its result as exit code (0 .. 255, without
// running the program's exit handlers or flushing its streams). Returns the child's id, or
// -1 when no child could start (the task has then not run anywhere). A task that throws ends
// its child with 255.
pid_t Start_Child(const std::function<int()>& task);

// Waits for the child to end: its exit code, or -1 when it did not end by itself (killed by
// a signal) or could not be waited for.
int Wait_For_Child(pid_t child);

// Memory in a file of no name that children forked after it was made can map as well, and
// that can grow between their requests (Map_Shared cannot: its size is fixed at the fork).
// Its size is counted with the program's pages (Pages_Bytes_In_Use, memory.h).
class Shared_File {
public:
    Shared_File() = default;
    ~Shared_File() { Close(); }
    Shared_File(const Shared_File&) = delete;
    Shared_File& operator=(const Shared_File&) = delete;

    bool Open();  // false when no file could be made
    void Close(); // unmaps this process's view and closes the file
    // At least `bytes` bytes, mapped in this process; false when the file cannot grow.
    bool Reserve(size_t bytes);
    char* Data() const { return data_; }
    int Descriptor() const { return fd_; }

    // A child's view of the first `bytes` bytes of the file behind `descriptor` (null when it
    // cannot be mapped); Unmap_Shared gives it back.
    static char* Map(int descriptor, size_t bytes);

private:
    void Resize(size_t bytes); // records the size and counts it
    int fd_ = -1;
    char* data_ = nullptr;
    size_t size_ = 0;
};

// Memory that the children forked during the life of this object do not get at all (their
// copy of the process has nothing mapped there), so that memory the parent goes on writing is
// not kept a second time for them by copy-on-write; the ranges are shrunk to whole pages.
// The children must never touch it.
class Not_Inherited {
public:
    Not_Inherited(std::initializer_list<std::pair<const void*, size_t>> ranges);
    ~Not_Inherited();
    Not_Inherited(const Not_Inherited&) = delete;
    Not_Inherited& operator=(const Not_Inherited&) = delete;

private:
    std::vector<std::pair<char*, size_t>> pages_;
};

// Child processes that stay: forked when needed, each then answers requests until the team
// ends. A request of a fixed size goes to one member, which runs the handler on it and sends
// back its result; data travel through a Shared_File made before Start. A member that dies is
// reported by Send or Receive returning false, and so is one that does not answer in the time
// given, which is then ended; the others go on. The members see this process as it was when
// each was forked, and end when the team ends or the thread that started them ends (with the
// process, for a team started from the program's own thread).
//
// The memory only the members hold (the pages they wrote, and their copies of the pages this
// process wrote after their fork) is counted with this process's pages (Pages_Bytes_In_Use,
// memory.h) from their answers, and so weighs against the allocation limit.
class Forked_Team {
public:
    using Handler = std::function<int64_t(const void* request)>;
    Forked_Team() = default;
    ~Forked_Team() { End(); }
    Forked_Team(const Forked_Team&) = delete;
    Forked_Team& operator=(const Forked_Team&) = delete;

    // Forks children until the team has `members`; those already there stay (a team keeps
    // the request size and handler it was first started with). The number the team has.
    int Start(int members, size_t request_bytes, const Handler& handler);
    int Size() const { return static_cast<int>(members_.size()); }
    bool Send(int member, const void* request);
    // The member's answer to its last request; false when it is gone, or when it has not
    // answered within `timeout_ms` (below 0: no limit), and then it is ended.
    bool Receive(int member, int64_t& result, int64_t timeout_ms = -1);
    // Bytes held by the members alone, as they said in their last answers.
    int64_t Memory_Held() const;
    // Closes the members' connections and waits for every one to end.
    void End();

private:
    struct Member {
        pid_t pid = -1;
        int socket = -1;
        int64_t held = 0; // bytes it holds alone, counted with this process's pages
    };
    void Stop(Member& m);
    std::vector<Member> members_;
    size_t request_bytes_ = 0;
    Handler handler_;
};
