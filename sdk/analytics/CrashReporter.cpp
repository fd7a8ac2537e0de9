/*
 * Turns a fatal signal into a text report on disk and lets a later run read such reports back.
 * Install copies the folder, version and log path into fixed global buffers, so that Handler needs
 * no allocation to reach them, and then registers Handler. SetReplay and Breadcrumb go on filling
 * globals while the program runs, and Handler sends them out through the Put helpers, straight to
 * write(). PendingReports looks for the same line prefixes that Handler writes, so the two must
 * change together; MarkReported renames a report so that the next scan skips it.
 */
#include "sdk/analytics/CrashReporter.h"
#include "engine/core/Log.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sdk::analytics {

namespace {

// Install hooks each of these. A signal added here also needs a case in SignalName, or its reports
// say "unknown signal".
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Everything the handler reads is set up before it is installed.
char g_folder[2048];
char g_logFile[2048];
char g_version[128];
std::atomic<bool> g_installed{false};
std::atomic<int> g_crashing{0};
alignas(16) char g_altStack[64 * 1024];
// The window on the end of the log that PutLogTail reads into. It caps the excerpt at 8192 bytes
// however long the lines are, and being static it takes no room on the handler's stack.
char g_tail[8192];
char g_replay[2048];
void (*g_replayFlush)() = nullptr;

// The last events, written by whoever sends them and read by the handler: a slot's
// length is zero while it is being written.
struct Crumb {
    std::atomic<uint32_t> length{0};
    char text[120];
};
Crumb g_crumbs[CrashReporter::Breadcrumbs];
std::atomic<uint32_t> g_nextCrumb{0};

// ---- async-signal-safe output ----
void PutLen(int fd, const char* s, size_t n) {
    // write() may take only part of the data or be interrupted, so the loop goes on from where it
    // stopped. Any other failure gives up silently, since the handler has nowhere to report it.
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}
void Put(int fd, const char* s) { PutLen(fd, s, std::strlen(s)); }

// Writes `v` in base 10 or 16 into the end of `buf`; returns the first digit.
char* Digits(char* end, unsigned long long v, unsigned base) {
    char* p = end;
    *--p = '\0';
    do {
        unsigned d = static_cast<unsigned>(v % base);
        *--p = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v);
    return p;
}
void PutNum(int fd, unsigned long long v, unsigned base = 10) {
    char buf[32];
    Put(fd, Digits(buf + sizeof buf, v, base));
}
// Appends to a fixed buffer; false when it does not fit.
bool Append(char* buf, size_t cap, size_t& len, const char* s) {
    size_t n = std::strlen(s);
    // The extra 1 keeps room for the terminator. On failure the buffer is left as it was, and
    // Handler's && chain then stops and opens no file.
    if (len + n + 1 > cap) return false;
    std::memcpy(buf + len, s, n);
    len += n;
    buf[len] = '\0';
    return true;
}

// The last LogLines lines of the log file.
void PutLogTail(int fd) {
    if (!g_logFile[0]) {
        Put(fd, "(no log file)\n");
        return;
    }
    int in = ::open(g_logFile, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Put(fd, "(the log file cannot be read)\n");
        return;
    }
    off_t end = ::lseek(in, 0, SEEK_END);
    off_t start = end > static_cast<off_t>(sizeof g_tail) ? end - static_cast<off_t>(sizeof g_tail) : 0;
    ssize_t n = 0;
    if (::lseek(in, start, SEEK_SET) >= 0) {
        for (;;) {
            n = ::read(in, g_tail, sizeof g_tail);
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }
    ::close(in);
    if (n <= 0) {
        Put(fd, "(the log file is empty)\n");
        return;
    }
    ssize_t from = 0, lines = 0;
    for (ssize_t i = n - 1; i >= 0; --i) {
        if (g_tail[i] == '\n' && i != n - 1 && ++lines == CrashReporter::LogLines) {
            from = i + 1;
            break;
        }
    }
    if (from == 0 && start > 0) {  // the first line is cut: start after it
        for (ssize_t i = 0; i < n; ++i)
            if (g_tail[i] == '\n') {
                from = i + 1;
                break;
            }
    }
    PutLen(fd, g_tail + from, static_cast<size_t>(n - from));
    if (g_tail[n - 1] != '\n') Put(fd, "\n");
}

void PutBreadcrumbs(int fd) {
    const uint32_t next = g_nextCrumb.load(std::memory_order_acquire);
    const uint32_t count = next < CrashReporter::Breadcrumbs ? next : CrashReporter::Breadcrumbs;
    if (count == 0) Put(fd, "(none)\n");
    // Goes from oldest to newest. With next = 40 and 32 slots, i runs from 8 to 39, which visits
    // slots 8 to 31 and then 0 to 7.
    for (uint32_t i = next - count; i != next; ++i) {
        const Crumb& c = g_crumbs[i % CrashReporter::Breadcrumbs];
        const uint32_t n = c.length.load(std::memory_order_acquire);
        if (n == 0) continue;
        // The text has no terminator, so it must be written by its length and not with Put.
        PutLen(fd, c.text, n);
        Put(fd, "\n");
    }
}

void Handler(int sig, siginfo_t* info, void*) {
    // Only the first entry writes a report. If writing it raises another hooked signal, such as
    // SIGBUS during a SIGSEGV report, the second entry skips to the default action instead of
    // starting over.
    if (g_crashing.exchange(1) == 0) {
        char path[2200];
        size_t len = 0;
        char num[32];
        bool ok = Append(path, sizeof path, len, g_folder) && Append(path, sizeof path, len, "/crash-") &&
                  Append(path, sizeof path, len, Digits(num + sizeof num, static_cast<unsigned long long>(::time(nullptr)), 10)) &&
                  Append(path, sizeof path, len, "-") &&
                  Append(path, sizeof path, len, Digits(num + sizeof num, static_cast<unsigned long long>(::getpid()), 10)) &&
                  Append(path, sizeof path, len, ".txt");
        // O_EXCL never overwrites an existing report, and a path that did not fit counts as a
        // failed open. In both cases the signal still ends the process below.
        int fd = ok ? ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
        if (fd >= 0) {
            Put(fd, "Skyclimb crash report\nversion: ");
            Put(fd, g_version);
            Put(fd, "\nsignal: ");
            PutNum(fd, static_cast<unsigned long long>(sig));
            Put(fd, " (");
            Put(fd, CrashReporter::SignalName(sig));
            Put(fd, ")\naddress: 0x");
            PutNum(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
            Put(fd, "\ntime: ");
            PutNum(fd, static_cast<unsigned long long>(::time(nullptr)));
            Put(fd, " (seconds since 1970, UTC)\npid: ");
            PutNum(fd, static_cast<unsigned long long>(::getpid()));
            // The signal, version and address are already in the file here, so they survive if the
            // flush itself fails. It comes before the log and backtrace, and is called even when
            // no replay path is stored.
            if (g_replayFlush) g_replayFlush();
            if (g_replay[0]) {
                Put(fd, "\nreplay: ");
                Put(fd, g_replay);
            }
            Put(fd, "\nbacktrace:\n");
            void* frames[64];
            // backtrace_symbols_fd writes straight to the descriptor; backtrace_symbols would
            // allocate its result, which a handler must not do.
            int n = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, n, fd);
            Put(fd, "last events:\n");
            PutBreadcrumbs(fd);
            Put(fd, "last log lines:\n");
            PutLogTail(fd);
            ::close(fd);
            Put(STDERR_FILENO, "skyclimb: fatal signal; crash report written to ");
            Put(STDERR_FILENO, path);
            Put(STDERR_FILENO, "\n");
        }
    }
    // The handler was reset on entry (SA_RESETHAND): the signal now ends the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Cuts `src` to cap - 1 bytes and always terminates. Callers for which a cut value would mislead
// check the size first.
void Copy(char* dst, size_t cap, const std::string& src) {
    size_t n = std::min(src.size(), cap - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

}  // namespace

const char* CrashReporter::SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        case SIGTRAP: return "SIGTRAP";
        case SIGSYS: return "SIGSYS";
    }
    return "unknown signal";
}

bool CrashReporter::Install(const std::string& folder, const std::string& version, const std::string& logFile) {
    // The 64 bytes leave room for what Handler appends: "/crash-", two numbers of up to 20 digits,
    // "-" and ".txt" come to 52.
    if (folder.empty() || folder.size() >= sizeof g_folder - 64) {
        engine::Log::Warning("Crash reporter: no usable data folder; crashes will not be reported");
        return false;
    }
    Copy(g_folder, sizeof g_folder, folder);
    // A path that is too long is stored as empty, because a cut one would name a different file;
    // PutLogTail then says there is no log file.
    Copy(g_logFile, sizeof g_logFile, logFile.size() < sizeof g_logFile ? logFile : std::string());
    Copy(g_version, sizeof g_version, version);
    // The buffers above are refreshed by every call, while the steps below run only for the first.
    if (g_installed.exchange(true)) return true;

    // backtrace() loads its unwinder on first use, which allocates: do it now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);
    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    ::sigaltstack(&ss, nullptr);  // a stack overflow still gets its report
    struct sigaction sa{};
    sa.sa_sigaction = Handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    engine::Log::Info("Crash reporter: installed; reports go to {}", folder);
    return true;
}

void CrashReporter::SetReplay(const std::string& path, void (*flush)()) {
    g_replayFlush = nullptr;
    // As with the log path, one that is too long becomes empty, and the report then has no replay
    // line.
    Copy(g_replay, sizeof g_replay, path.size() < sizeof g_replay ? path : std::string());
    g_replayFlush = flush;
}

bool CrashReporter::Installed() { return g_installed.load(); }

void CrashReporter::Breadcrumb(const char* kind, const std::string& name) {
    Crumb& c = g_crumbs[g_nextCrumb.fetch_add(1, std::memory_order_acq_rel) % Breadcrumbs];
    c.length.store(0, std::memory_order_release);
    size_t n = 0;
    // Stops at 119 characters so that the space always fits; the name gets what is left of the 120
    // bytes, possibly nothing.
    for (const char* k = kind; *k && n < sizeof c.text - 1; ++k) c.text[n++] = *k;
    if (n < sizeof c.text) c.text[n++] = ' ';
    const size_t take = std::min(name.size(), sizeof c.text - n);
    std::memcpy(c.text + n, name.data(), take);
    // Publishes the slot: this release store pairs with the acquire load in PutBreadcrumbs, so a
    // reader that sees the new length also sees the text.
    c.length.store(static_cast<uint32_t>(n + take), std::memory_order_release);
}

std::vector<CrashReporter::Report> CrashReporter::PendingReports(const std::string& folder) {
    std::vector<Report> out;
    std::error_code ec;
    // A folder that cannot be opened sets `ec`, and the result is simply an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "crash-" and ".txt" take 10 characters together, so the length test keeps them from
        // overlapping and keeps substr in range.
        if (name.rfind("crash-", 0) != 0 || name.size() < 10 || name.substr(name.size() - 4) != ".txt") continue;
        if (name.find(".reported.") != std::string::npos) continue;
        Report r;
        r.path = it->path().string();
        std::ifstream in(r.path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("signal: ", 0) == 0) {
                // For "signal: 11 (SIGSEGV)", atoi starts after the 8-character prefix and stops
                // at the space, giving 11; the text between the brackets becomes signalName.
                r.signal = std::atoi(line.c_str() + 8);
                size_t open = line.find('('), close = line.find(')');
                if (open != std::string::npos && close != std::string::npos && close > open)
                    r.signalName = line.substr(open + 1, close - open - 1);
            } else if (line.rfind("version: ", 0) == 0) {
                r.version = line.substr(9);
            } else if (line.rfind("replay: ", 0) == 0) {
                r.replay = line.substr(8);
            }
        }
        out.push_back(std::move(r));
    }
    // Names carry the seconds first, so path order is time order while the counts have equally
    // many digits: crash-1700000000-12 sorts before crash-1700000005-9.
    std::sort(out.begin(), out.end(), [](const Report& a, const Report& b) { return a.path < b.path; });
    return out;
}

void CrashReporter::MarkReported(const Report& report) {
    fs::path p(report.path);
    std::error_code ec;
    // Turns crash-1700000000-42.txt into crash-1700000000-42.reported.txt. If this fails the
    // report stays pending and is returned again by the next scan.
    fs::rename(p, p.parent_path() / (p.stem().string() + ".reported.txt"), ec);
    if (ec) engine::Log::Warning("Crash reporter: {} could not be marked reported ({})", report.path, ec.message());
    std::vector<fs::path> reported;
    for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("crash-", 0) == 0 && name.find(".reported.txt") != std::string::npos) reported.push_back(it->path());
    }
    std::sort(reported.begin(), reported.end());
    // With 7 reported files this removes indexes 0 and 1, the oldest. The sum is on the left
    // because size() - KeepReported would wrap around when there are fewer than 5.
    for (size_t i = 0; i + KeepReported < reported.size(); ++i) fs::remove(reported[i], ec);
}

}  // namespace sdk::analytics
