// Child processes and the memory they share with their parent; see forked_work.h.
#include "platform/forked_work.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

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

} // namespace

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
    size_ = 0;
    fd_ = -1;
}

bool Shared_File::Reserve(size_t bytes)
{
    if (fd_ < 0) return false;
    if (bytes <= size_ && data_) return true;
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    if (ftruncate(fd_, off_t(bytes)) != 0) return false;
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return false;
    data_ = static_cast<char*>(view);
    size_ = bytes;
    return true;
}

char* Shared_File::Map(int descriptor, size_t bytes)
{
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    return view == MAP_FAILED ? nullptr : static_cast<char*>(view);
}

int Forked_Team::Start(int members, size_t request_bytes, const Handler& handler)
{
    End();
    request_bytes_ = request_bytes;
    std::vector<char> request(request_bytes);
    for (int m = 0; m < members; ++m) {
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
            while (Receive_All(sockets[1], request.data(), request.size())) {
                int64_t result = -1;
                try {
                    result = handler(request.data());
                } catch (...) {
                }
                if (!Send_All(sockets[1], &result, sizeof result)) break;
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
    return member >= 0 && member < Size() && Send_All(members_[size_t(member)].socket, request, request_bytes_);
}

bool Forked_Team::Receive(int member, int64_t& result)
{
    return member >= 0 && member < Size() && Receive_All(members_[size_t(member)].socket, &result, sizeof result);
}

void Forked_Team::End()
{
    for (const Member& m : members_) {
        Forget_Team_Socket(m.socket);
        close(m.socket);
    }
    for (const Member& m : members_) Wait_For_Child(m.pid);
    members_.clear();
}
