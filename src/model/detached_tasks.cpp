#include "model/detached_tasks.h"

#include <mutex>
#include <thread>
#include <utility>

#include "model/task_threads.h"

struct DetachedTasks::Link {
    std::mutex mutex;
    TaskThreads* threads = nullptr;  // none once the owner has gone
};

void DetachedTasks::Back::operator()(std::function<void()> then) const {
    const std::lock_guard lock(link_->mutex);
    if (link_->threads) link_->threads->handBack(std::move(then));
}

DetachedTasks::DetachedTasks(TaskThreads& threads) : link_(std::make_shared<Link>()) { link_->threads = &threads; }

DetachedTasks::~DetachedTasks() {
    const std::lock_guard lock(link_->mutex);
    link_->threads = nullptr;
}

void DetachedTasks::start(std::function<void(const Back&)> task) {
    std::thread([task = std::move(task), back = Back(link_)]() mutable {
        task(back);
        task = nullptr;  // its captures go on this thread
    }).detach();
}
