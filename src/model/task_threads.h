#pragma once
// Threads for the model's background work, and the way back to the model's thread. Each task
// takes a thread of its own (up to a limit, then they wait their turn); what a task hands back
// runs on the thread that made this object, in the order handed, once its event loop gets to
// it. Tasks and what they hand back pass between threads under a std::mutex, and a task wakes
// that thread through an eventfd it watches: a task never calls Qt, whose locks and shared
// data's reference counts ThreadSanitizer cannot see.
#include <QSocketNotifier>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/fd.h"

class TaskThreads {
public:
    explicit TaskThreads(std::size_t maxThreads);
    // Waits for the running and the waiting tasks; what they still hand back is dropped.
    ~TaskThreads();
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    // From the thread that made this object.
    void start(std::function<void()> task);
    // From a task: `then` runs on the thread that made this object.
    void handBack(std::function<void()> then);

private:
    void work();
    void runHandedBack();

    std::size_t maxThreads_;
    Fd handedFd_;
    std::unique_ptr<QSocketNotifier> handedNotifier_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::function<void()>> handed_;
};
