// Starting the program again; see program_restart.h.
#include "platform/program_restart.h"

#include <climits>
#include <unistd.h>

extern char** environ;

void Start_Program_Again(char** argv, char** envp)
{
    if (!envp) envp = environ;
    // Plain system calls and a buffer on the stack: this also runs before the C++ run time
    // has set anything up.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        execve(path, argv, envp);
    }
    execve("/proc/self/exe", argv, envp); // the file was moved or its path is too long
}
