#include "model/task_threads.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

TaskThreads::TaskThreads(std::size_t maxThreads)
    : maxThreads_(std::max<std::size_t>(1, maxThreads)), handedFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!handedFd_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
    handedNotifier_ = std::make_unique<QSocketNotifier>(handedFd_.get(), QSocketNotifier::Read);
    QObject::connect(handedNotifier_.get(), &QSocketNotifier::activated, [this] {
        std::uint64_t count = 0;
        (void)handedFd_.readSome({reinterpret_cast<char*>(&count), sizeof count});
        runHandedBack();
    });
}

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
    // One wake-up for a batch. Writing to an eventfd whose count is below its maximum cannot
    // fail or block.
    if (first) {
        const std::uint64_t one = 1;
        (void)handedFd_.writeAll({reinterpret_cast<const char*>(&one), sizeof one});
    }
}

void TaskThreads::runHandedBack() {
    std::vector<std::function<void()>> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(handed_);
    }
    for (std::function<void()>& then : batch) then();
}
