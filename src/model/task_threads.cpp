#include "model/task_threads.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

TaskThreads::TaskThreads(QObject* receiver, std::size_t maxThreads)
    : receiver_(receiver), maxThreads_(std::max<std::size_t>(1, maxThreads)) {}

TaskThreads::~TaskThreads() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void TaskThreads::start(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (idle_ < tasks_.size() && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

void TaskThreads::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
        --idle_;
        // The end waits for the tasks still waiting too, as it does for the running ones.
        if (tasks_.empty()) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // its captures go on this thread, before the next wait
        lock.lock();
    }
}

void TaskThreads::handBack(std::function<void()> then) {
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        first = handed_.empty();
        handed_.push_back(std::move(then));
    }
    // One wake-up for a batch; it carries nothing but the receiver, which outlives this object.
    if (first) QMetaObject::invokeMethod(receiver_, [this] { runHandedBack(); }, Qt::QueuedConnection);
}

void TaskThreads::runHandedBack() {
    std::vector<std::function<void()>> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(handed_);
    }
    for (std::function<void()>& then : batch) then();
}
