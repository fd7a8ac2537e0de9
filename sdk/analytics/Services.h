#pragma once
// Shared plumbing of the analytics services: the services' own thread, the main-thread
// queue their completions are continued on (run at the start of each engine frame), the
// data folder and the two record files.
#include "sdk/analytics/RecordLog.h"
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sdk::analytics {

// Where the record files, the remote configuration and crash reports live; empty (the
// default) means the engine's data folder.
void SetDataDir(const std::string& dir);
std::string DataDir();

// Writes every queued record of both files now.
void FlushAll();
// Waits until the services' thread has run everything asked of it so far (tests).
void WaitForIdle();
// Every service back to its state before start-up, the record files closed and the data
// folder back to the default (tests).
void ResetForTesting();

// With this on (runs on a fixed time step), work posted to a services' thread is waited
// for, so its answer lands at the same frame on any machine.
void SetWaitForAnswers(bool on);

// A thread that runs tasks one at a time, in order.
class Worker {
public:
    explicit Worker(const char* name) : name_(name) {}
    ~Worker();
    void Post(std::function<void()> task);
    // Waits until every task posted so far has run.
    void WaitForIdle();

private:
    void Run();
    const char* name_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

namespace detail {
Worker& ServiceThread();
// Work continued on the main thread at the start of the next engine frame.
void PostMain(std::function<void()> task);
void DrainMain();
void DropMain();
// analytics.jsonl (product and app analytics) and attribution.jsonl.
RecordLog& AnalyticsLog();
RecordLog& AttributionLog();
// One id per run, shared by every record of the run.
const std::string& SessionId();
}  // namespace detail

}  // namespace sdk::analytics
