#pragma once
// The crash reporter: once installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) writes crash-<seconds>-<pid>.txt to the data folder — the
// signal, the version, a backtrace, the last analytics events and the last lines of the
// log file — using only calls that are safe inside a signal handler, then lets the signal
// end the process as it would have. The next run finds the reports (PendingReports),
// mentions them and marks them reported.
#include <string>
#include <vector>

namespace sdk::analytics {

class CrashReporter {
public:
    // Installs the handlers (once per process; later calls only change the folder and the
    // log file). `logFile` may be empty (no log lines in the report).
    static bool Install(const std::string& folder, const std::string& version, const std::string& logFile);
    static bool Installed();

    struct Report {
        std::string path;
        int signal = 0;
        std::string signalName;
        std::string version;
        std::string replay;  // the recording of the crashed run, when there was one
    };
    // Reports in `folder` not yet marked reported, oldest first.
    static std::vector<Report> PendingReports(const std::string& folder);
    // Renames the report to crash-....reported.txt; only the newest few reported ones are kept.
    static void MarkReported(const Report& report);
    static constexpr int KeepReported = 5;
    static constexpr int LogLines = 40;

    // Keeps "<kind> <name>" of an event for the next report (the last Breadcrumbs are
    // kept; cheap enough for every event).
    static void Breadcrumb(const char* kind, const std::string& name);
    static constexpr int Breadcrumbs = 32;

    static const char* SignalName(int signal);

    // The recording of this run: its path goes into a report, and `flush` (which must be
    // safe inside a signal handler) is called first so that the file holds the last frames.
    static void SetReplay(const std::string& path, void (*flush)());
};

}  // namespace sdk::analytics
