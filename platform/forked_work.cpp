// Child processes and the memory they share with their parent; see forked_work.h.
#include "platform/forked_work.h"

#include <cerrno>

#include <sys/mman.h>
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
