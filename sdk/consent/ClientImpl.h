#pragma once
// Inside the consent client: its thread, the main-thread queue the forms are built from,
// and the state shared by the information and the forms.
#include "sdk/consent/ConsentInformation.h"
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sdk::consent {

struct ConsentInformation::Impl {
    ~Impl();

    // ---- the client's thread: requests run here, one at a time, in order ----
    void Post(std::function<void()> task);
    void WaitForIdle();

    // ---- work for the main thread (forms), run at the start of each engine frame ----
    void PostMain(std::function<void()> task);
    void DrainMain();
    // Drops queued main-thread work (the engine that would have run it is gone).
    void DropMain();

    // ---- state ----
    mutable std::mutex stateMutex;
    std::atomic<int> status{0};
    std::atomic<bool> formAvailable{false};
    std::atomic<bool> formOnScreen{false};
    Choices choices;             // stateMutex
    bool answered = false;       // stateMutex
    std::string answeredRegion;  // stateMutex
    std::string region = "other";
    std::string deviceId;
    bool deviceIdUnsaved = false;  // made up this run, not yet in consent.json
    std::string dataDir;         // empty: the engine's data folder
    std::string privacyPolicyUrl;
    bool underAge = false;  // the request was tagged as from a user under the age of consent

    std::string Folder() const;  // stateMutex held
    std::string SettingsPath() const;
    std::string StatePath() const;
    // Reads consent.json (answer, device id); called on the client's thread.
    void LoadState();
    // Writes consent.json; false (logged once per run) when it cannot be written.
    bool SaveState();
    // Keeps an answer and makes the status Obtained (client's thread).
    void Answer(const Choices& c);

private:
    void Run();
    std::mutex queueMutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;

    std::mutex mainMutex_;
    std::vector<std::function<void()>> main_;

public:
    bool saveFailureLogged = false;  // one line per run when the answer cannot be kept
};

}  // namespace sdk::consent
