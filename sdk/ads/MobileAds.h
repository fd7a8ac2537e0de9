#pragma once
// MobileAds: the ad-network client as a whole: its options, its initialisation and the
// settings of the local network it talks to.
//
// Threading: loads and the initialisation are answered on the client's worker thread
// after the latency of the settings, counted on the engine's real time (published once a
// frame by Pump, which lets the worker answer what has fallen due before the frame goes
// on, so answers land at the same engine time however fast the machine is). With
// RaiseAdEventsOnMainThread set, every callback and advert event is handed to the
// main-thread executor instead and runs at the next frame update.
#include "sdk/ads/AdSettings.h"
#include <functional>
#include <map>
#include <string>

namespace sdk::ads {

struct InitializationStatus {
    // Adapter class name -> "Ready".
    std::map<std::string, std::string> adapters;
};

class MobileAds {
public:
    static void SetRaiseAdEventsOnMainThread(bool on);
    static bool RaiseAdEventsOnMainThread();

    // Starts the client: takes the settings (those given by UseSettings, else ads.json in
    // the data folder, else the built-in ones) and answers after their initLatency.
    static void Initialize(std::function<void(const InitializationStatus&)> onComplete);
    static bool IsInitialized();

    // Settings to use instead of the file (tests, tools). Takes effect at once.
    static void UseSettings(const AdSettings& settings);
    static AdSettings Settings();
    // The settings file of the data folder; empty when there is no data folder.
    static std::string SettingsFilePath();

    // Main thread, once a frame (the client's engine system calls it): hands the engine's
    // real time to the worker, then runs the work posted to the main thread.
    static void Pump(double realTime);
    // Real time as last published.
    static double Now();

    // Forgets everything: not initialised, options and settings back to their defaults,
    // pending loads and posted work dropped (an answer already on its way is dropped too).
    static void Reset();
    // Tests: waits until the worker has no job that is due (or the timeout passes).
    static bool WaitUntilIdle(int timeoutMs = 2000);
    // With this on (runs on a fixed time step), a frame in which answers have fallen due
    // waits for the worker however long it takes, so they land at the same engine time
    // under any machine load; otherwise it waits at most 100 ms.
    static void SetWaitForAnswers(bool on);
};

}  // namespace sdk::ads
