#pragma once
// Threads for the model's background work, and the way back to the model's thread. Each task
// takes a thread of its own (up to a limit, then they wait their turn); what a task hands back
// runs on the thread of `receiver`, in the order handed. Tasks and what they hand back pass
// between threads only under a std::mutex, never through Qt's queues alone, so that every
// hand-off is one the standard library's (and a sanitizer's) view of threads can follow.
#include <QObject>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskThreads {
public:
    TaskThreads(QObject* receiver, std::size_t maxThreads);
    // Waits for the running and the waiting tasks; what they still hand back is dropped.
    ~TaskThreads();
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    // From the receiver's thread.
    void start(std::function<void()> task);
    // From a task: `then` runs on the receiver's thread once its event loop gets to it.
    void handBack(std::function<void()> then);

private:
    void work();
    void runHandedBack();

    QObject* receiver_;
    std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::function<void()>> handed_;
};
