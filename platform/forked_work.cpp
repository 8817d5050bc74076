// Child processes and the memory they share with their parent; see forked_work.h.
#include "platform/forked_work.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

void* Map_Shared(size_t bytes)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void Unmap_Shared(void* memory, size_t bytes)
{
    if (memory) munmap(memory, bytes);
}

pid_t Start_Child(const std::function<int()>& task)
{
    const pid_t child = fork();
    if (child == 0) {
        // The child must never return into the parent's code, whatever the task does.
        int code = 255;
        try {
            code = task() & 0xff;
        } catch (...) {
        }
        _exit(code);
    }
    return child > 0 ? child : -1;
}

int Wait_For_Child(pid_t child)
{
    int status = 0;
    pid_t waited = -1;
    do waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

bool Send_All(int socket, const void* data, size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t sent = send(socket, p, bytes, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        bytes -= size_t(sent);
    }
    return true;
}

bool Receive_All(int socket, void* data, size_t bytes)
{
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t got = recv(socket, p, bytes, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        bytes -= size_t(got);
    }
    return true;
}

// This process's ends of the connections of every team. A member closes them all: a copy
// held by a member of another team would keep a connection open after its team ended, and
// that member would then never see the end and never exit.
std::mutex team_sockets_lock;
std::vector<int> team_sockets;

void Register_Team_Socket(int socket)
{
    std::lock_guard<std::mutex> hold(team_sockets_lock);
    team_sockets.push_back(socket);
}

void Forget_Team_Socket(int socket)
{
    std::lock_guard<std::mutex> hold(team_sockets_lock);
    team_sockets.erase(std::remove(team_sockets.begin(), team_sockets.end(), socket), team_sockets.end());
}

// What a member sends back for a request: the handler's result, and the bytes it holds alone
// (-1 when it did not look).
struct Answer {
    int64_t result, held;
};

// The memory this process alone holds: its private pages, resident or swapped out, from the
// kernel's sums over its mappings (-1 when they cannot be read). Reads without allocating.
int64_t Private_Bytes()
{
    const int file = open("/proc/self/smaps_rollup", O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    char text[4096];
    size_t length = 0;
    for (ssize_t got; length < sizeof text - 1 && (got = read(file, text + length, sizeof text - 1 - length)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        length += size_t(got);
    }
    close(file);
    text[length] = '\0';
    int64_t kib = 0;
    bool found = false;
    for (const char* field : {"\nPrivate_Clean:", "\nPrivate_Dirty:", "\nSwap:"}) {
        const char* at = std::strstr(text, field);
        if (!at) continue;
        kib += std::strtoll(at + std::strlen(field), nullptr, 10);
        found = true;
    }
    return found ? kib * 1024 : -1;
}

// A member looks at its memory after its 1st, 2nd, 4th, 8th ... request: reading the sums
// walks its whole address space, which costs more than a small solve, and what it holds grows
// mostly at the first requests after its fork (the pages this process rewrites for every
// block are copied once, at the first rewrite).
bool Looks_At_Memory(int64_t answers) { return answers > 0 && (answers & (answers - 1)) == 0; }

} // namespace

Not_Inherited::Not_Inherited(std::initializer_list<std::pair<const void*, size_t>> ranges)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (const auto& [memory, bytes] : ranges) {
        if (!memory) continue;
        const uintptr_t begin = (uintptr_t(memory) + page - 1) / page * page;
        const uintptr_t end = (uintptr_t(memory) + bytes) / page * page;
        if (end <= begin) continue;
        char* first = reinterpret_cast<char*>(begin);
        if (madvise(first, end - begin, MADV_DONTFORK) == 0) pages_.emplace_back(first, end - begin);
    }
}

Not_Inherited::~Not_Inherited()
{
    for (const auto& [first, bytes] : pages_) madvise(first, bytes, MADV_DOFORK);
}

bool Shared_File::Open()
{
    Close();
    fd_ = memfd_create("kelvora-shared", MFD_CLOEXEC);
    return fd_ >= 0;
}

void Shared_File::Close()
{
    if (data_) munmap(data_, size_);
    if (fd_ >= 0) close(fd_);
    data_ = nullptr;
    Resize(0);
    fd_ = -1;
}

bool Shared_File::Reserve(size_t bytes)
{
    if (fd_ < 0) return false;
    if (bytes <= size_ && data_) return true;
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    Resize(0);
    if (ftruncate(fd_, off_t(bytes)) != 0) return false;
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return false;
    data_ = static_cast<char*>(view);
    Resize(bytes);
    return true;
}

void Shared_File::Resize(size_t bytes)
{
    Count_Pages_Held_Elsewhere(int64_t(bytes) - int64_t(size_));
    size_ = bytes;
}

char* Shared_File::Map(int descriptor, size_t bytes)
{
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    return view == MAP_FAILED ? nullptr : static_cast<char*>(view);
}

int Forked_Team::Start(int members, size_t request_bytes, const Handler& handler)
{
    if (members_.empty()) {
        request_bytes_ = request_bytes;
        handler_ = handler;
    }
    std::vector<char> request(request_bytes_);
    while (Size() < members) {
        int sockets[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) break;
        const pid_t parent = getpid();
        // The lock is held over the fork, so the child's copy of the list is whole (and its
        // copy of the lock is not left held by a thread the child does not have).
        std::unique_lock<std::mutex> hold(team_sockets_lock);
        const pid_t child = Start_Child([&] {
            // The member's own end only; it ends with this process or when the team closes it.
            close(sockets[0]);
            for (int other : team_sockets) close(other);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) return 0;
            for (int64_t answers = 1; Receive_All(sockets[1], request.data(), request.size()); ++answers) {
                Answer answer{-1, -1};
                try {
                    answer.result = handler_(request.data());
                } catch (...) {
                }
                if (Looks_At_Memory(answers)) answer.held = Private_Bytes();
                if (!Send_All(sockets[1], &answer, sizeof answer)) break;
            }
            return 0;
        });
        hold.unlock();
        close(sockets[1]);
        if (child < 0) {
            close(sockets[0]);
            break;
        }
        Register_Team_Socket(sockets[0]);
        members_.push_back(Member{child, sockets[0]});
    }
    return Size();
}

bool Forked_Team::Send(int member, const void* request)
{
    if (member < 0 || member >= Size() || members_[size_t(member)].socket < 0) return false;
    return Send_All(members_[size_t(member)].socket, request, request_bytes_);
}

bool Forked_Team::Receive(int member, int64_t& result, int64_t timeout_ms)
{
    if (member < 0 || member >= Size() || members_[size_t(member)].socket < 0) return false;
    Member& m = members_[size_t(member)];
    if (timeout_ms >= 0) {
        const uint64_t deadline = Tick_Count() + uint64_t(timeout_ms);
        for (;;) {
            const int64_t left = int64_t(deadline - Tick_Count());
            pollfd wait{m.socket, POLLIN, 0};
            const int ready = poll(&wait, 1, int(std::clamp<int64_t>(left, 0, INT32_MAX)));
            if (ready > 0) break;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0 && left > 0) continue;
            Stop(m); // no answer in time (or no way to wait for one): the member is ended
            return false;
        }
    }
    Answer answer{};
    if (!Receive_All(m.socket, &answer, sizeof answer)) return false;
    if (answer.held >= 0) {
        Count_Pages_Held_Elsewhere(answer.held - m.held);
        m.held = answer.held;
    }
    result = answer.result;
    return true;
}

int64_t Forked_Team::Memory_Held() const
{
    int64_t held = 0;
    for (const Member& m : members_) held += m.held;
    return held;
}

void Forked_Team::Stop(Member& m)
{
    if (m.pid > 0) kill(m.pid, SIGKILL);
    if (m.socket >= 0) {
        Forget_Team_Socket(m.socket);
        close(m.socket);
    }
    if (m.pid > 0) Wait_For_Child(m.pid);
    Count_Pages_Held_Elsewhere(-m.held);
    m = Member{};
}

void Forked_Team::End()
{
    for (Member& m : members_) {
        if (m.socket < 0) continue;
        Forget_Team_Socket(m.socket);
        close(m.socket);
        m.socket = -1;
    }
    for (Member& m : members_) {
        if (m.pid > 0) Wait_For_Child(m.pid);
        Count_Pages_Held_Elsewhere(-m.held);
    }
    members_.clear();
}
