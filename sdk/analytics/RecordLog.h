#pragma once
// RecordLog: a JSON-lines file of records, one object a line:
//   {"ts": "2025-01-01T12:00:00.123Z", "session": "<32 hex>", "source": "product",
//    "kind": "design", "name": "Gameplay:Milestone1:Started", "value": null, "fields": {}}
// Add() only queues the record (no formatting, no I/O); a writer thread formats and
// appends them in batches (when 256 are waiting, every second, and on Flush). The file is
// rotated at a size limit (<name>.1.jsonl, .2, ... the oldest dropped). A failed write
// (a full disk) drops that batch with one log line per failing spell; the game goes on.
#include <nlohmann/json.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdk::analytics {

struct Record {
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    const char* source = "";  // "product", "app", "attribution"
    const char* kind = "";    // "design", "progression", "ad", ...
    std::string name;
    bool hasValue = false;
    double value = 0;
    nlohmann::ordered_json fields;  // null or an object
    bool anonymous = false;         // written without the session id
};

class RecordLog {
public:
    struct Options {
        std::string fileName;                 // "analytics.jsonl"
        uint64_t rotateBytes = 4u << 20;      // a batch that would pass this starts a new file
        int keepRotated = 3;                  // rotated files kept beside the current one
        size_t batchSize = 256;
        std::chrono::milliseconds interval{1000};
        size_t maxQueued = 100000;            // beyond this, records are dropped (one log line)
        size_t maxBeforeStart = 2000;         // records held until Start
    };

    explicit RecordLog(Options options);
    ~RecordLog();  // writes what is queued, then stops
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    // Writing begins in `folder` with `session` as the session id; records added before
    // are written first. A later Start moves on to the new folder.
    void Start(const std::string& folder, const std::string& session);
    bool Started() const { return started_.load(); }
    void Add(Record r);
    // Waits until every record added before the call is written or dropped (nothing to
    // wait for before Start).
    void Flush();
    // Stops writing and forgets queued records and counters (tests).
    void Reset();

    std::string Path() const;
    uint64_t Written() const { return written_.load(); }
    uint64_t Dropped() const { return dropped_.load(); }

    // One record as its line (without the newline).
    static std::string Format(const Record& r, const std::string& session);

private:
    void Run();
    void WriteBatch(std::vector<Record>& batch);
    bool EnsureOpen();
    void Rotate();
    void CloseFile();

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<Record> queue_;
    uint64_t added_ = 0, finished_ = 0;  // sequence numbers of records
    bool flushWanted_ = false, stop_ = false;
    std::atomic<bool> started_{false};
    std::string folder_, session_;
    bool overflowLogged_ = false;
    std::thread thread_;

    // writer thread only
    int fd_ = -1;
    std::string openPath_;
    uint64_t size_ = 0;
    bool failing_ = false;

    std::atomic<uint64_t> written_{0}, dropped_{0};
};

}  // namespace sdk::analytics
