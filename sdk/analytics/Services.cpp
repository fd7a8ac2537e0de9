/*
 * Holds what the analytics services share: a worker thread, a queue of main-thread continuations,
 * the data folder and two record logs. Work posted to ServiceThread runs off the main thread and
 * can hand its completion to PostMain; AnalyticsSystem runs those completions in FrameBegin. The
 * shared objects are created on first use inside functions, so they do not depend on the order of
 * static initialization. DirMutex guards the folder and MainMutex the continuations.
 */
#include "sdk/analytics/Services.h"
#include <atomic>
#include "engine/application/Paths.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "sdk/analytics/AnalyticsClient.h"
#include "sdk/analytics/AppAnalytics.h"
#include "sdk/analytics/AttributionClient.h"
#include <random>

namespace sdk::analytics {

namespace {

std::mutex& DirMutex() {
    static std::mutex m;
    return m;
}
// Callers hold DirMutex while they use the reference.
std::string& DirValue() {
    static std::string d;
    return d;
}

std::mutex& MainMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& MainQueue() {
    static std::vector<std::function<void()>> q;
    return q;
}

// Continues the services' work on the main thread, checks the remote configuration for
// changes, and writes the records out when the game is paused or quits.
class AnalyticsSystem final : public engine::EngineSystem {
public:
    ~AnalyticsSystem() override { FlushAll(); }
    void FrameBegin() override {
        // Drained before Tick, so Tick already sees the effects of completions queued before this
        // frame.
        detail::DrainMain();
        AnalyticsClient::Instance().Tick();
    }
    void ApplicationPause(bool paused) override {
        if (paused) FlushAll();
    }
    void Quit() override { FlushAll(); }
};

// The value is never read; the variable exists so that its initializer registers the factory
// during static initialization.
[[maybe_unused]] const bool registered = [] {
    engine::Engine::RegisterSystemFactory([](engine::Engine& e) { e.AddSystem(std::make_unique<AnalyticsSystem>()); });
    return true;
}();

}  // namespace

void SetDataDir(const std::string& dir) {
    std::lock_guard lock(DirMutex());
    DirValue() = dir;
}

std::string DataDir() {
    {
        std::lock_guard lock(DirMutex());
        // Returns a copy made under the lock, so a later SetDataDir cannot change it in the
        // caller's hands.
        if (!DirValue().empty()) return DirValue();
    }
    return engine::Paths::DataDir();
}

// Blocks the caller until both writers have caught up; a log that has not been started returns at
// once.
void FlushAll() {
    detail::AnalyticsLog().Flush();
    detail::AttributionLog().Flush();
}

void WaitForIdle() { detail::ServiceThread().WaitForIdle(); }

void ResetForTesting() {
    AnalyticsClient::Instance().ResetForTesting();
    AppAnalytics::Instance().ResetForTesting();
    AttributionClient::Instance().ResetForTesting();
    // The order matters: a task still running may post continuations or add records, so the thread
    // is drained before DropMain and the log resets clear what it left.
    detail::ServiceThread().WaitForIdle();
    detail::DropMain();
    detail::AnalyticsLog().Reset();
    detail::AttributionLog().Reset();
    SetDataDir("");
}

// ---------------------------------------------------------------- Worker

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        // Run returns only once the queue is empty, so tasks already posted are still run before
        // the join ends.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

namespace {
std::atomic<bool> waitForAnswers{false};
}

void SetWaitForAnswers(bool on) { waitForAnswers = on; }

// The first call starts the thread. The lock is dropped before the optional wait, because
// WaitForIdle takes the same mutex.
void Worker::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        wake_.notify_one();
    }
    // A fixed-step run waits for the task, so its answer lands at the same frame every time
    // (never from the worker's own thread, which would wait for itself).
    if (waitForAnswers && std::this_thread::get_id() != thread_.get_id()) WaitForIdle();
}

void Worker::WaitForIdle() {
    std::unique_lock lock(mutex_);
    // busy_ covers the task that has left the queue but is still running. A task must not call
    // this on its own worker: busy_ would stay true and the wait would never end.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void Worker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Tasks run unlocked, so they can post more work and other threads can queue meanwhile.
        lock.unlock();
        // A std::exception is logged and the loop goes on, so busy_ is still cleared and waiters
        // are released.
        try {
            task();
        } catch (const std::exception& e) {
            engine::Log::Error("{}: a task failed: {}", name_, e.what());
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

// ---------------------------------------------------------------- shared parts

namespace detail {

Worker& ServiceThread() {
    static Worker* w = new Worker("Analytics");  // never destroyed: tasks may run at exit
    return *w;
}

void PostMain(std::function<void()> task) {
    std::lock_guard lock(MainMutex());
    MainQueue().push_back(std::move(task));
}

void DrainMain() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(MainMutex());
        if (MainQueue().empty()) return;
        // Swapped out so that tasks run without the lock and may call PostMain themselves; what
        // they add waits for the next drain.
        tasks.swap(MainQueue());
    }
    for (auto& t : tasks) t();
}

void DropMain() {
    std::lock_guard lock(MainMutex());
    MainQueue().clear();
}

RecordLog& AnalyticsLog() {
    // Never deleted, so ~RecordLog does not write the queue at exit; AnalyticsSystem's FlushAll
    // calls do that.
    static RecordLog* log = new RecordLog({"analytics.jsonl"});
    return *log;
}

RecordLog& AttributionLog() {
    static RecordLog* log = new RecordLog({"attribution.jsonl"});
    return *log;
}

const std::string& SessionId() {
    static const std::string id = [] {
        std::random_device rd;
        // Four 32-bit values padded to 8 digits each always give 32 hex characters.
        return fmt::format("{:08x}{:08x}{:08x}{:08x}", rd(), rd(), rd(), rd());
    }();
    return id;
}

}  // namespace detail

}  // namespace sdk::analytics
