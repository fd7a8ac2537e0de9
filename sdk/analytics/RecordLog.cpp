/*
 * Queues records from any thread and has one writer thread append them to a file as JSON lines.
 * Add puts a record in queue_ under mutex_; Run swaps the whole queue out, releases the lock and
 * hands the batch to WriteBatch, which formats it, opens or rotates the file and writes. added_
 * and finished_ number the records, and Flush waits until finished_ reaches the added_ it saw on
 * entry. The descriptor, its path and its size belong to the writer, so other threads touch them
 * only after joining it.
 */
#include "sdk/analytics/RecordLog.h"
#include "engine/core/Log.h"
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace Log = engine::Log;

namespace sdk::analytics {

namespace {

std::string IsoTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // 1735732800123 ms splits into 1735732800 s, printed as 2025-01-01T12:00:00, and a remainder
    // of 123, printed as ".123Z".
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return fmt::format("{}.{:03d}Z", buf, static_cast<int>(ms % 1000));
}

// "analytics.jsonl" → "analytics.<i>.jsonl".
std::string RotatedName(const std::string& file, int i) {
    fs::path p(file);
    return (p.parent_path() / (p.stem().string() + "." + std::to_string(i) + p.extension().string())).string();
}

}  // namespace

RecordLog::RecordLog(Options options) : options_(std::move(options)) {}

RecordLog::~RecordLog() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the writer cannot miss it between testing its condition and
        // going to sleep. Run still writes a started log's queue before it leaves, so the join
        // waits for that.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    CloseFile();
}

std::string RecordLog::Format(const Record& r, const std::string& session) {
    nlohmann::ordered_json j;
    j["ts"] = IsoTime(r.time);
    j["session"] = r.anonymous || session.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(session);
    j["source"] = r.source;
    j["kind"] = r.kind;
    j["name"] = r.name;
    // JSON has no NaN or infinity, so such values are written as null, like a missing one.
    j["value"] = r.hasValue && std::isfinite(r.value) ? nlohmann::ordered_json(r.value) : nlohmann::ordered_json(nullptr);
    j["fields"] = r.fields.is_object() ? r.fields : nlohmann::ordered_json::object();
    // An indent of -1 keeps the object on one line, which the file format depends on. The replace
    // handler substitutes invalid UTF-8, where the default one would throw on the writer thread.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void RecordLog::Start(const std::string& folder, const std::string& session) {
    {
        std::lock_guard lock(mutex_);
        folder_ = folder;
        session_ = session;
        started_ = true;
        stop_ = false;
        // The thread is made once and is kept by later Starts; EnsureOpen notices a new folder by
        // its path at the next batch.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void RecordLog::Add(Record r) {
    std::unique_lock lock(mutex_);
    const bool started = started_.load(std::memory_order_relaxed);
    // The newest record is the one refused, and it is not counted in added_, so Flush does not
    // wait for it.
    if (queue_.size() >= (started ? options_.maxQueued : options_.maxBeforeStart)) {
        ++dropped_;
        if (!overflowLogged_) {
            overflowLogged_ = true;
            // Released first so that logging does not hold up the writer or other callers of Add.
            lock.unlock();
            Log::Warning("Analytics: too many {} records waiting{}; new ones are dropped", options_.fileName,
                         started ? " to be written" : " for the service to start");
        }
        return;
    }
    queue_.push_back(std::move(r));
    ++added_;
    // Equality wakes the writer once, as the queue reaches the batch size, and not for every
    // record after it. If the writer is busy then, its own >= test finds the records later.
    if (started && queue_.size() == options_.batchSize) {
        lock.unlock();
        wake_.notify_one();
    }
}

void RecordLog::Flush() {
    std::unique_lock lock(mutex_);
    if (!started_ || !thread_.joinable()) return;
    const uint64_t target = added_;
    if (finished_ >= target) return;
    flushWanted_ = true;
    wake_.notify_one();
    // `stop_` is in the condition so that a waiter is let go when Reset ends the writer without
    // writing the queue.
    done_.wait(lock, [&] { return finished_ >= target || stop_; });
}

void RecordLog::Reset() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // With started_ false and the queue empty, Run leaves without writing anything more; a
        // batch already taken is finished first.
        started_ = false;
        queue_.clear();
    }
    wake_.notify_all();
    // Joined without the lock, because Run needs mutex_ to get out of its wait. Afterwards thread_
    // is no longer joinable, so a later Start makes a new thread.
    if (thread_.joinable()) thread_.join();
    CloseFile();
    std::lock_guard lock(mutex_);
    stop_ = false;
    added_ = finished_ = 0;
    flushWanted_ = false;
    overflowLogged_ = false;
    failing_ = false;
    folder_.clear();
    session_.clear();
    written_ = 0;
    dropped_ = 0;
}

std::string RecordLog::Path() const {
    std::lock_guard lock(mutex_);
    return folder_.empty() ? std::string() : (fs::path(folder_) / options_.fileName).string();
}

void RecordLog::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Also returns when the interval runs out, which is how a queue smaller than a batch gets
        // written.
        wake_.wait_for(lock, options_.interval, [&] {
            return stop_ || (started_ && (flushWanted_ || queue_.size() >= options_.batchSize));
        });
        if (started_ && !queue_.empty()) {
            std::vector<Record> batch;
            batch.swap(queue_);
            // Every record up to this number is in this batch or an earlier one. Those added
            // during the write get higher numbers and wait for the next pass.
            const uint64_t last = added_;
            lock.unlock();
            WriteBatch(batch);
            lock.lock();
            // Advances even if WriteBatch dropped the batch, so a full disk cannot leave Flush
            // waiting.
            finished_ = last;
            flushWanted_ = false;
            overflowLogged_ = false;
            done_.notify_all();
            // Skips the stop_ test, so a stopping log goes round until its queue is empty.
            continue;
        }
        if (flushWanted_) {
            flushWanted_ = false;
            finished_ = added_;
            done_.notify_all();
        }
        if (stop_) break;
    }
    done_.notify_all();
}

// Must be called without mutex_ held, since both this and EnsureOpen lock it briefly to copy
// settings.
void RecordLog::WriteBatch(std::vector<Record>& batch) {
    std::string session;
    {
        std::lock_guard lock(mutex_);
        session = session_;
    }
    std::string out;
    out.reserve(batch.size() * 160);
    for (const Record& r : batch) {
        out += Format(r, session);
        out += '\n';
    }
    const uint64_t n = batch.size();
    if (!EnsureOpen()) {
        dropped_ += n;
        return;
    }
    // An empty file is never rotated, so a batch larger than the limit still gets written, whole.
    // At a limit of 4194304, a file of 4190000 bytes and a batch of 10000 would make 4200000, so
    // the batch opens a new file.
    if (size_ > 0 && size_ + out.size() > options_.rotateBytes) {
        Rotate();
        if (!EnsureOpen()) {
            dropped_ += n;
            return;
        }
    }
    size_t done = 0;
    int err = 0;
    while (done < out.size()) {
        ssize_t w = ::write(fd_, out.data() + done, out.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A return of 0 sets no errno, so it is reported as a full disk.
            err = w < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(w);
    }
    // size_ has not been advanced yet, so it still marks where this batch began and is the length
    // to cut back to.
    if (err) {
        // A line cut short would spoil the file for a reader: take the batch back out.
        if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) size_ += done;
        dropped_ += n;
        if (!failing_)
            Log::Warning("Analytics: {} cannot be written ({}); {} records dropped", openPath_, std::strerror(err), n);
        failing_ = true;
        return;
    }
    size_ += out.size();
    written_ += n;
    failing_ = false;
}

bool RecordLog::EnsureOpen() {
    std::string folder;
    {
        std::lock_guard lock(mutex_);
        folder = folder_;
    }
    const std::string path = folder.empty() ? std::string() : (fs::path(folder) / options_.fileName).string();
    // The usual case, with no system call. The path differs after a Start with another folder, and
    // the old file is then closed.
    if (fd_ >= 0 && path == openPath_) return true;
    CloseFile();
    if (path.empty()) {
        if (!failing_) Log::Warning("Analytics: no data folder; {} records are dropped", options_.fileName);
        failing_ = true;
        return false;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (!failing_) Log::Warning("Analytics: cannot open {} ({}); its records are dropped", path, std::strerror(errno));
        failing_ = true;
        return false;
    }
    struct stat st{};
    // Starts from the existing length, so what earlier runs appended counts towards the rotation
    // limit.
    size_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    fd_ = fd;
    openPath_ = path;
    return true;
}

void RecordLog::Rotate() {
    // Copied because CloseFile clears openPath_.
    const std::string path = openPath_;
    CloseFile();
    std::error_code ec;
    fs::remove(RotatedName(path, options_.keepRotated), ec);
    // Goes from the highest number down so that no file is overwritten: with keepRotated = 3, .3
    // is removed, .2 becomes .3, .1 becomes .2 and the current file becomes .1.
    for (int i = options_.keepRotated - 1; i >= 1; --i)
        if (fs::exists(RotatedName(path, i), ec)) fs::rename(RotatedName(path, i), RotatedName(path, i + 1), ec);
    if (options_.keepRotated > 0) fs::rename(path, RotatedName(path, 1), ec);
    else fs::remove(path, ec);
    // `ec` holds the outcome of the last call only, the one that moves the current file away. If
    // that failed, EnsureOpen reopens the same file and appends.
    if (ec) Log::Warning("Analytics: {} could not be rotated ({}); it is written on", path, ec.message());
}

void RecordLog::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openPath_.clear();
    size_ = 0;
}

}  // namespace sdk::analytics
