// A watchdog for tests that hand a FIFO to a reader: should the reader wait in the open call
// after all, a writer opens and closes the FIFO after some seconds (and again until the test
// goes on), which ends the wait, so the test fails instead of hanging.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

class Fifo_Guard {
public:
    explicit Fifo_Guard(std::string path) : path_(std::move(path)), thread_([this] { Watch(); }) {}
    ~Fifo_Guard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
        ADD_FAILURE() << "the reader waited in the open call of " << path_;
        // A reader may open the FIFO more than once.
        do {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        } while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }));
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};
