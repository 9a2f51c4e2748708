// A thread of its own that runs the tasks handed to it one after another.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace qorvel {

// Runs each task started on it, in the order started, and hands its result (or exception) to the
// future Start returns. Going, it lets the tasks started run to their end, then ends the thread.
class TaskThread {
public:
    TaskThread() : thread_([this] { RunTasks(); }) {}
    ~TaskThread() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        started_.notify_one();
        thread_.join();
    }
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    template <class Task>
    std::future<decltype(std::declval<Task&>()())> Start(Task task) {
        using Result = decltype(std::declval<Task&>()());
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        std::future<Result> result = packaged->get_future();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            tasks_.emplace_back([packaged] { (*packaged)(); });
        }
        started_.notify_one();
        return result;
    }

private:
    void RunTasks() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                started_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable started_;
    std::deque<std::function<void()>> tasks_;
    bool closing_ = false;
    // Last: the thread starts once the members it uses are made.
    std::thread thread_;
};

}  // namespace qorvel
