#pragma once
// Work a quit must not wait for: downloading the photo classifier's weights (hundreds of
// megabytes), or reading them once to check them. Each task runs on a detached thread of its
// own, and what it hands back goes through the model's TaskThreads (so it runs on the model's
// thread) only while this object lives. When it goes first, the threads it started finish on
// their own, or the process ends under them, and what they hand back later is dropped.
//
// A task may use only what it captured by value and what is safe from any thread; never the
// object that started it, except in what it hands back.
#include <functional>
#include <memory>

class TaskThreads;

class DetachedTasks {
    struct Link;

public:
    // What a task holds to hand its results back.
    class Back {
    public:
        // `then` runs on the model's thread, unless the DetachedTasks is gone by then.
        void operator()(std::function<void()> then) const;

    private:
        friend class DetachedTasks;
        explicit Back(std::shared_ptr<Link> link) : link_(std::move(link)) {}
        std::shared_ptr<Link> link_;
    };

    // Hands back through `threads`, which must outlive this object.
    explicit DetachedTasks(TaskThreads& threads);
    // Cuts the way back; never waits for a task.
    ~DetachedTasks();
    DetachedTasks(const DetachedTasks&) = delete;
    DetachedTasks& operator=(const DetachedTasks&) = delete;

    void start(std::function<void(const Back&)> task);

private:
    std::shared_ptr<Link> link_;
};
