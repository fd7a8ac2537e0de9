/*
 * Runs the local ad network behind the adverts: a worker thread for delayed jobs, a queue of work
 * for the main thread, and the client's settings and random state. Submit gives the worker a job
 * that falls due on the engine time published by Pump; the job answers through Deliver, which
 * picks the thread the callback runs on. Jobs and posted work carry the generation they belong to,
 * and a reset raises the counter, so older work is discarded instead of run.
 */
#include "sdk/ads/Network.h"
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include "sdk/ads/MainThreadExecutor.h"
#include "sdk/ads/MobileAds.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace sdk::ads {

namespace {

// Raised only by MainThreadExecutor::Clear and never lowered, so a stale stamp cannot match again.
std::atomic<uint64_t> g_generation{1};
// Set once in Worker::Loop, so Deliver can tell whether it is already on the worker.
thread_local bool t_onWorker = false;

// ---------------------------------------------------------------- main-thread executor

struct Posted {
    uint64_t generation;
    std::function<void()> work;
};

struct ExecutorState {
    std::mutex mutex;
    std::deque<Posted> queue;
    // Copy of the queue's length that lets RunPending skip the lock on frames with nothing posted.
    std::atomic<size_t> size{0};
};
ExecutorState& Exec() {
    static ExecutorState s;
    return s;
}

// ---------------------------------------------------------------- worker

class Worker {
public:
    static Worker& Get() {
        static Worker w;
        return w;
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            // Set under the lock so the loop cannot miss it between testing stop_ and going to
            // sleep. Jobs still queued are not run.
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Submit(uint64_t generation, double delay, std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
            // Counted from the last published time, not the wall clock: at 12.0 with a delay of
            // 0.5 the job waits for a Publish of 12.5 or more. A negative delay counts as zero.
            const double due = now_ + std::max(0.0, delay);
            earliest_ = jobs_.empty() ? due : std::min(earliest_, due);
            jobs_.push_back({generation, due, ++order_, std::move(work)});
        }
        wake_.notify_all();
    }
    // Hands the worker the new time. When jobs have fallen due it waits (briefly) for the
    // worker to answer them, so an answer lands at the same engine time on any machine;
    // a frame with nothing due costs one lock.
    void Publish(double t) {
        std::unique_lock lock(mutex_);
        // An earlier time is ignored, so the clock goes back only through Reset.
        now_ = std::max(now_, t);
        if (jobs_.empty() || earliest_ > now_) return;
        wake_.notify_all();
        // The wait gives up the lock so the worker can take jobs. It ends after 100 ms, or ten
        // seconds with waitAll_ on, even if answers are outstanding.
        idle_.wait_for(lock, std::chrono::milliseconds(waitAll_ ? 10000 : 100),
                       [this] { return !running_ && !HasDueLocked(); });
    }
    void SetWaitAll(bool on) {
        std::lock_guard lock(mutex_);
        waitAll_ = on;
    }
    double Now() {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void Reset() {
        std::unique_lock lock(mutex_);
        jobs_.clear();
        now_ = 0;
        earliest_ = 0;
        // A job already running finishes (its answer is dropped by its old generation).
        idle_.wait_for(lock, std::chrono::seconds(2), [this] { return !running_; });
    }
    // Returns false on timeout. Jobs due at a later engine time do not count as pending.
    bool WaitUntilIdle(int timeoutMs) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return !running_ && !HasDueLocked(); });
    }

private:
    bool waitAll_ = false;
    struct Job {
        uint64_t generation;
        double due;
        uint64_t order;
        std::function<void()> work;
    };

    // The caller must hold mutex_.
    bool HasDueLocked() const {
        for (const Job& j : jobs_)
            if (j.due <= now_) return true;
        return false;
    }

    void Loop() {
        t_onWorker = true;
        std::unique_lock lock(mutex_);
        while (!stop_) {
            auto next = jobs_.end();
            // Picks the earliest due job, and the first submitted on a tie. At time 3.0, jobs due
            // at 3.0 (order 5), 2.0 (order 7) and 2.0 (order 6) run as 6, 7, 5.
            for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
                if (it->due <= now_ && (next == jobs_.end() || it->due < next->due ||
                                        (it->due == next->due && it->order < next->order)))
                    next = it;
            if (next == jobs_.end()) {
                // Wakes Publish, Reset and WaitUntilIdle, which may be waiting for this moment;
                // the wait below then releases the lock.
                idle_.notify_all();
                wake_.wait(lock);
                continue;
            }
            Job job = std::move(*next);
            jobs_.erase(next);
            // Publish skips its wait on the strength of earliest_, so it must be worked out again
            // whenever a job leaves the list.
            earliest_ = jobs_.empty() ? 0 : std::min_element(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
                                                return a.due < b.due;
                                            })->due;
            if (job.generation != g_generation.load()) continue;
            // The job has left jobs_, so running_ is what tells waiters that work is still going
            // on. The lock is released because the work may call Submit or Now, which take the
            // same mutex.
            running_ = true;
            lock.unlock();
            job.work();
            lock.lock();
            running_ = false;
        }
        idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<Job> jobs_;
    std::thread thread_;
    double now_ = 0;
    double earliest_ = 0;  // due time of the earliest job
    uint64_t order_ = 0;
    bool running_ = false;
    bool stop_ = false;
};

// ---------------------------------------------------------------- client state

struct ClientState {
    // Guards settings, settingsGiven, rng and responses; the two atomics are read without it.
    std::mutex mutex;
    AdSettings settings;
    bool settingsGiven = false;
    std::mt19937_64 rng{1};
    uint64_t responses = 0;
    std::atomic<bool> raiseOnMainThread{false};
    std::atomic<bool> initialized{false};
};
ClientState& Client() {
    static ClientState s;
    return s;
}

}  // namespace

// ---------------------------------------------------------------- executor

void MainThreadExecutor::Post(std::function<void()> work) { PostFrom(g_generation.load(), std::move(work)); }

void MainThreadExecutor::PostFrom(uint64_t generation, std::function<void()> work) {
    // Calling an empty std::function would throw, so it is never queued.
    if (!work) return;
    ExecutorState& s = Exec();
    std::lock_guard lock(s.mutex);
    s.queue.push_back({generation, std::move(work)});
    s.size.store(s.queue.size());
}

size_t MainThreadExecutor::RunPending() {
    ExecutorState& s = Exec();
    if (s.size.load() == 0) return 0;
    std::deque<Posted> batch;
    {
        std::lock_guard lock(s.mutex);
        // Taking the whole queue lets the work run without the lock, so it can post more; that
        // lands in the fresh queue for the next call.
        batch.swap(s.queue);
        s.size.store(0);
    }
    size_t ran = 0;
    for (Posted& p : batch) {
        // Tested for each item because an earlier one in the batch may have reset the client.
        // Dropped items are not counted.
        if (p.generation != g_generation.load()) continue;
        p.work();
        ++ran;
    }
    return ran;
}

size_t MainThreadExecutor::PendingCount() {
    ExecutorState& s = Exec();
    std::lock_guard lock(s.mutex);
    return s.queue.size();
}

void MainThreadExecutor::Clear() {
    // Raised before the queue is emptied, so a batch RunPending has already taken is cut short as
    // well.
    g_generation.fetch_add(1);
    ExecutorState& s = Exec();
    // Declared outside the locked block so the dropped functions, and whatever they own, are
    // destroyed after the mutex is released.
    std::deque<Posted> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.queue);
        s.size.store(0);
    }
}

uint64_t MainThreadExecutor::Generation() { return g_generation.load(); }

// ---------------------------------------------------------------- internals

namespace detail {

uint64_t Generation() { return g_generation.load(); }

void Submit(double delaySeconds, std::function<void()> work) {
    Worker::Get().Submit(g_generation.load(), delaySeconds, std::move(work));
}

// With the main-thread option on, the event is queued for RunPending. Otherwise it runs at once if
// the caller is the worker, or becomes a zero-delay job there, so a caller on another thread never
// has it run inside its own call.
void Deliver(uint64_t generation, std::function<void()> event) {
    if (!event || generation != g_generation.load()) return;
    if (Client().raiseOnMainThread.load()) {
        MainThreadExecutor::PostFrom(generation, std::move(event));
    } else if (t_onWorker) {
        event();
    } else {
        Worker::Get().Submit(generation, 0.0, std::move(event));
    }
}

// Draws share one seeded generator, so a result depends on the seed and on how many draws came
// before it.
double Draw() {
    ClientState& c = Client();
    std::lock_guard lock(c.mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(c.rng);
}

std::string NextResponseId() {
    ClientState& c = Client();
    std::lock_guard lock(c.mutex);
    return "house-" + std::to_string(++c.responses);
}

// Returns a copy, so callers can read it without holding the lock.
AdSettings CurrentSettings() {
    ClientState& c = Client();
    std::lock_guard lock(c.mutex);
    return c.settings;
}

}  // namespace detail

// ---------------------------------------------------------------- MobileAds

void MobileAds::SetRaiseAdEventsOnMainThread(bool on) { Client().raiseOnMainThread.store(on); }
bool MobileAds::RaiseAdEventsOnMainThread() { return Client().raiseOnMainThread.load(); }

std::string MobileAds::SettingsFilePath() {
    const std::string dir = engine::Paths::DataDir();
    return dir.empty() ? std::string() : dir + "/ads.json";
}

void MobileAds::UseSettings(const AdSettings& settings) {
    ClientState& c = Client();
    std::lock_guard lock(c.mutex);
    c.settings = settings;
    c.settingsGiven = true;
    // Reseeding restarts the sequence of draws, even when the same settings are given again.
    c.rng.seed(settings.seed);
}

AdSettings MobileAds::Settings() { return detail::CurrentSettings(); }

void MobileAds::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
    ClientState& c = Client();
    bool given;
    {
        std::lock_guard lock(c.mutex);
        given = c.settingsGiven;
    }
    // Settings from UseSettings win over the file. Without them every call reads the file again
    // and reseeds the generator; the reading is done outside the lock.
    if (!given) {
        AdSettings s;
        const std::string path = SettingsFilePath();
        std::error_code ec;
        if (!path.empty() && std::filesystem::exists(path, ec)) {
            std::string error;
            if (ReadAdSettingsFile(path, s, error)) engine::Log::Info("Ad settings read from {}", path);
            else {
                engine::Log::Error("{} (the built-in ad settings are used)", error);
                // Discards anything a failed read may have left in s.
                s = AdSettings::Defaults();
            }
        }
        std::lock_guard lock(c.mutex);
        c.settings = s;
        c.rng.seed(s.seed);
    }
    const AdSettings s = detail::CurrentSettings();
    InitializationStatus status;
    for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::AppOpen, AdFormat::Banner})
        status.adapters[s.For(f).adapter] = "Ready";
    const uint64_t gen = detail::Generation();
    // Once the client is initialised, a further call is answered without the latency.
    const double latency = c.initialized.load() ? 0.0 : s.initLatency;
    detail::Submit(latency, [gen, status, onComplete = std::move(onComplete)] {
        // Set before the callback is delivered, so IsInitialized is already true inside it; it is
        // set even when no callback was given.
        Client().initialized.store(true);
        if (onComplete) detail::Deliver(gen, [status, onComplete] { onComplete(status); });
    });
}

bool MobileAds::IsInitialized() { return Client().initialized.load(); }

void MobileAds::Pump(double realTime) {
    // Published first, so answers the worker posts during the wait run in this same frame.
    Worker::Get().Publish(realTime);
    MainThreadExecutor::RunPending();
}

double MobileAds::Now() { return Worker::Get().Now(); }

void MobileAds::Reset() {
    MainThreadExecutor::Clear();  // new generation: everything in flight is dropped
    Worker::Get().Reset();
    // Post stamps work with the current generation, so work posted by a finishing job after the
    // first Clear would pass as new; the second raise makes it stale too.
    MainThreadExecutor::Clear();  // and whatever a finishing job posted meanwhile
    ClientState& c = Client();
    std::lock_guard lock(c.mutex);
    c.settings = AdSettings();
    c.settingsGiven = false;
    c.rng.seed(c.settings.seed);
    c.responses = 0;
    c.raiseOnMainThread.store(false);
    // Done after the worker's reset, since a finishing initialisation job may have just set it to
    // true.
    c.initialized.store(false);
}

bool MobileAds::WaitUntilIdle(int timeoutMs) { return Worker::Get().WaitUntilIdle(timeoutMs); }

}  // namespace sdk::ads

namespace sdk::ads {
void MobileAds::SetWaitForAnswers(bool on) { Worker::Get().SetWaitAll(on); }
}  // namespace sdk::ads
