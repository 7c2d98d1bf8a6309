#pragma once
// Dates worked out ahead: while the scan walks the folders, the candidates whose new names
// will carry a date are dated on a thread of their own, and whoever takes the dates dates
// what is left beside it. Reading a photo's or a PDF document's creation date costs more
// than finding the file, so the walk no longer waits for it, nor the plan for the walk.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "engine/scan.h"
#include "settings/enums.h"

namespace Engine {

class DatesAhead {
public:
    // Starts the dating thread, which works with a lower share of the processors than the
    // threads it competes with (without a thread to be had, take() dates every candidate).
    explicit DatesAhead(DateSource source);
    // Ends the thread; dates not worked out by then are dropped.
    ~DatesAhead();
    DatesAhead(const DatesAhead&) = delete;
    DatesAhead& operator=(const DatesAhead&) = delete;

    // Queues the candidate found at `index` of the scan's list, a name the user chose with
    // dates in names on; it is dated when its base cleans to something (namedPlanDates()),
    // which is told on the thread that dates it, not on the scan's.
    void add(std::size_t index, const Candidate& c);

    // Sets the date of each candidate queued (by its index in `cands`), dating on the calling
    // thread whatever the dating thread has not begun. Once only.
    void take(std::vector<Candidate>& cands);

private:
    struct Job {
        std::size_t index;
        std::string path;
        std::string name;
        TimePoint created;
        TimePoint modified;
        std::optional<TimePoint> date;  // written by the one thread that took the job, if dated
    };

    // Takes the next job not begun, or nothing once there is none and either no more will
    // come (`closed_`) or `untilQueued` is false.
    Job* next(std::unique_lock<std::mutex>& lock, bool untilQueued);
    // Dates the jobs next() gives, `lock` held between them.
    void dateJobs(std::unique_lock<std::mutex>& lock, bool untilQueued);
    void work();

    const DateSource source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;  // in the order added; an element never moves
    std::size_t begun_ = 0;
    bool closed_ = false;   // take() has begun: nothing more is added
    bool stopped_ = false;  // the destructor has begun
    std::thread helper_;
};

}  // namespace Engine
