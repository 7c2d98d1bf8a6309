#include "engine/dates_ahead.h"

#include <system_error>

#include "base/threads.h"
#include "engine/file_dates.h"

namespace Engine {
namespace {

// How far the dating thread stands back, as the planning thread of a preview does.
constexpr int datingNice = 5;

}  // namespace

DatesAhead::DatesAhead(DateSource source) : source_(source) {
    try {
        helper_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // take() does all the work.
    }
}

DatesAhead::~DatesAhead() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (helper_.joinable()) helper_.join();
}

void DatesAhead::add(std::size_t index, const Candidate& c) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{index, c.path, c.name, c.created, c.modified, std::nullopt});
    }
    changed_.notify_one();
}

DatesAhead::Job* DatesAhead::next(std::unique_lock<std::mutex>& lock, bool untilQueued) {
    if (untilQueued) changed_.wait(lock, [&] { return begun_ < jobs_.size() || closed_ || stopped_; });
    if (stopped_ || begun_ == jobs_.size()) return nullptr;
    return &jobs_[begun_++];
}

void DatesAhead::dateJobs(std::unique_lock<std::mutex>& lock, bool untilQueued) {
    while (Job* job = next(lock, untilQueued)) {
        lock.unlock();
        if (baseCleansToSomething(job->name))
            job->date = dateFor(job->path, job->name, job->created, job->modified, source_);
        lock.lock();
    }
}

void DatesAhead::work() {
    yieldProcessors(datingNice);
    std::unique_lock lock(mutex_);
    dateJobs(lock, true);
}

void DatesAhead::take(std::vector<Candidate>& cands) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
    dateJobs(lock, false);
    lock.unlock();
    // The thread ends once nothing is left to begin; what it dated is read after it ended.
    if (helper_.joinable()) helper_.join();
    for (Job& job : jobs_)
        if (job.index < cands.size() && job.date) cands[job.index].date = job.date;
}

}  // namespace Engine
