// The real program run headless on a script in a folder of its own, with drives of its own
// there: its exit code, time, peak memory, transcript and the inverse model it wrote.
#pragma once
#include "../inversion/inversion_run_fixture.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// One run of the program: its exit code, wall time, peak resident memory, the inverse model it
// wrote and the work files left in its buffer folder.
struct Program_Run {
    int code = -1;
    double seconds = 0, peak_mib = 0;
    Inverse_File model;
    std::vector<std::string> left;
    std::string transcript, inverse_text;
};

// The rest of the line of `text` that starts with `start`, or "" when none does.
inline std::string Line_After(const std::string& text, const std::string& start)
{
    const size_t at = text.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return text.substr(from, text.find('\n', from) - from);
}

// The boxes that report an error, besides the one on a buffer drive smaller than the program
// asks for.
inline std::vector<std::string> Error_Reports(const std::string& transcript)
{
    std::vector<std::string> reports;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[box] ", 0) == 0 && line.find("Error") != std::string::npos &&
            line.rfind("[box] Disk Error: Free disk space", 0) != 0)
            reports.push_back(line);
    return reports;
}

class Headless_Program_Test : public Inversion_Run_Test {
protected:
    // Runs the program headless on `script` in `folder`, with drives of its own there and the
    // machine's threads in its parallel loops.
    static Program_Run Run_Program(const std::filesystem::path& folder, const std::string& script)
    {
        std::filesystem::create_directories(folder / "c");
        std::filesystem::create_directories(folder / "d");
        std::ofstream(folder / "run.script") << script;
        std::vector<std::string> settings;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "KELVORA_DRIVES=", 15) != 0 && std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0 &&
                std::strncmp(*e, "OPENBLAS_NUM_THREADS=", 21) != 0 &&
                std::strncmp(*e, "MKL_NUM_THREADS=", 16) != 0)
                settings.push_back(*e);
        settings.push_back("KELVORA_DRIVES=C=" + (folder / "c").string() + ";D=" + (folder / "d").string());
        settings.push_back("XDG_CACHE_HOME=" + (folder / "cache").string());
        // The solver calls BLAS with small blocks one after another: a BLAS thread team then spends
        // the run spinning in the kernel (four fifths of the machine's time), so BLAS runs on one
        // thread and the program's own loops on all of them (MKL's PARDISO too).
        settings.push_back("OPENBLAS_NUM_THREADS=1");
        settings.push_back("MKL_NUM_THREADS=1");
        std::vector<char*> env;
        for (std::string& s : settings) env.push_back(s.data());
        env.push_back(nullptr);
        const std::string errors = (folder / "stderr.txt").string();
        char program[] = KELVORA_PROGRAM, headless[] = "--headless", script_option[] = "--script",
             script_name[] = "run.script", transcript_option[] = "--transcript", transcript_name[] = "transcript.txt";
        char* argv[] = {program, headless, script_option, script_name, transcript_option, transcript_name, nullptr};

        Program_Run run;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(folder.c_str()) != 0) _exit(126);
            execve(program, argv, env.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peak_mib = double(usage.ru_maxrss) / 1024;
        run.transcript = Read_File(folder / "transcript.txt");
        run.model = Read_Inverse_File((folder / "run.inv").string());
        run.inverse_text = Read_File(folder / "run.inv");
        run.left = ::Work_Files_Left(folder / "c" / "temp_buffer_3D");
        return run;
    }
};
