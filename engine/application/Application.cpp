/*
 * Keeps one process-wide set of run settings and answers questions about the machine, such as its
 * platform and memory size, through static functions. Getters and setters share a single settings
 * object, and changes that other code must hear about go out through two static events. Memory
 * size is worked out on first request and then remembered. A web address passes a strict check
 * before a separate opener process is started with it, and a detached thread waits for that
 * process to end. A quit request is latched here and passed on to the running engine if there is
 * one.
 */
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include <SDL_platform.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to the spawned opener so that it
// inherits the game's environment, which a desktop opener needs to find the user's session.
extern char** environ;

namespace engine {

Event<> Application::OnLowMemory;
Event<int> Application::OnQualityChanged;

namespace {

// The default initialisers are also what ResetSettings restores. In memoryOverrideMB and
// targetFrameRate, -1 means not set.
struct Settings {
    NetworkReachability reachability = NetworkReachability::ViaLocalArea;
    int memoryOverrideMB = -1;
    std::optional<int> memoryReadMB;  // read once, on first ask
    std::vector<std::string> opener{"xdg-open"};
    bool runInBackground = false;
    int qualityLevel = Application::DefaultQualityLevel;
    int targetFrameRate = -1;
    bool quitRequested = false;
};

// A function-local static is built on first use, so settings can be reached even while other
// static objects are being initialised.
Settings& S() {
    static Settings s;
    return s;
}

// A quality level is an index into this list, so the order matters and valid levels run from 0 to
// 5.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return names;
}

// A URL as it may safely appear in a log line: control and non-ASCII bytes escaped, cut short.
std::string Printable(std::string_view url) {
    std::string out;
    // The limit is tested before each byte and an escape adds four characters, so the text can
    // reach 203 before the dots are added. A newline comes out as \x0A and cannot start a new log
    // line.
    for (size_t i = 0; i < url.size() && out.size() < 200; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c >= 0x7F)
            out += fmt::format("\\x{:02X}", c);
        else
            out += static_cast<char>(c);
    }
    if (out.size() >= 200) out += "...";
    return out;
}

bool IsHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// Characters allowed unescaped after the host (RFC 3986, less those a shell script that
// mishandles quoting could act on: ' " ` $ \ and the characters the RFC leaves out).
bool IsPathChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    // strchr also matches the string's terminator, so a zero byte has to be ruled out separately.
    // '%' passes here; IsOpenableURL checks the two digits after it.
    return std::strchr("-._~:/?#[]@!&()*+,;=%", c) != nullptr && c != '\0';
}

}  // namespace

// ---------------------------------------------------------------- version and platform

std::string Application::Version() { return SKYCLIMB_VERSION; }
std::string Application::Platform() { return SDL_GetPlatform(); }

NetworkReachability Application::InternetReachability() { return S().reachability; }
void Application::SetInternetReachability(NetworkReachability r) { S().reachability = r; }

// ---------------------------------------------------------------- memory

std::optional<int> Application::ParseMemTotalMB(std::string_view text) {
    // Scans line by line and lets the first line starting with the label decide: if that line is
    // malformed the result is empty, with no further search. For example, "MemTotal: 16384256 kB"
    // gives 16384256 / 1024 = 16000.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Advanced before the label test, because the `continue` below would otherwise look at the
        // same line for ever.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        constexpr std::string_view label = "MemTotal:";
        if (line.substr(0, label.size()) != label) continue;
        line.remove_prefix(label.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        unsigned long long kb = 0;
        // from_chars does not skip leading blanks, which is why they were stripped above.
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kb);
        if (ec != std::errc() || ptr == line.data()) return std::nullopt;
        std::string_view unit(ptr, line.data() + line.size() - ptr);
        while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) unit.remove_prefix(1);
        while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\r')) unit.remove_suffix(1);
        if (unit != "kB" || kb == 0) return std::nullopt;
        return static_cast<int>(std::min<unsigned long long>(kb / 1024, INT_MAX));
    }
    return std::nullopt;
}

std::optional<int> Application::ReadMemTotalMB(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    return ParseMemTotalMB(buf.str());
}

// The sources are tried in order: override, remembered value, /proc/meminfo, then sysconf. A
// failed sysconf is remembered as 0, so the warning appears once rather than on each call.
int Application::SystemMemorySizeMB() {
    Settings& s = S();
    if (s.memoryOverrideMB >= 0) return s.memoryOverrideMB;
    if (!s.memoryReadMB) {
        s.memoryReadMB = ReadMemTotalMB();
        if (!s.memoryReadMB) {
            long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
            long long mb = pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize / (1024 * 1024) : 0;
            s.memoryReadMB = static_cast<int>(std::min<long long>(mb, INT_MAX));
            Log::Warning("Application: no MemTotal in /proc/meminfo; system memory taken as {} MB", *s.memoryReadMB);
        }
    }
    return *s.memoryReadMB;
}

// Every negative value clears the override, while 0 is a real override.
void Application::SetSystemMemorySizeMB(int mb) { S().memoryOverrideMB = mb < 0 ? -1 : mb; }

void Application::RaiseLowMemory() {
    Log::Info("Application: low-memory warning");
    OnLowMemory.Invoke();
}

// ---------------------------------------------------------------- web pages

bool Application::IsOpenableURL(std::string_view url, std::string* reason) {
    // Lets each check below fail in one statement. The reason is optional, and it is left
    // untouched when the address is accepted.
    auto refuse = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (url.empty()) return refuse("the address is empty");
    if (url.size() > MaxURLLength) return refuse(fmt::format("the address is longer than {} characters", MaxURLLength));
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // Covers the whole address first, so the later messages quote only printable ASCII.
        if (c <= 0x20 || c == 0x7F) return refuse(fmt::format("space or control character at position {}", i));
        if (c >= 0x80) return refuse(fmt::format("non-ASCII byte at position {} (must be percent-encoded)", i));
    }
    constexpr std::string_view scheme = "https://";
    bool https = url.size() >= scheme.size() &&
                 std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                     return a == std::tolower(static_cast<unsigned char>(b));
                 });
    if (!https) return refuse("only https:// addresses are opened");

    size_t hostStart = scheme.size();
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string_view::npos) hostEnd = url.size();
    std::string_view authority = url.substr(hostStart, hostEnd - hostStart);
    // Must come before the split at the colon: in "user:pw@host" the first colon would make "user"
    // look like the host. An '@' later in the path is allowed.
    if (authority.find('@') != std::string_view::npos) return refuse("a user name or password in the address");
    std::string_view host = authority, port;
    if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return refuse("no host name");
    if (!std::all_of(host.begin(), host.end(), IsHostChar) || host.front() == '.' || host.front() == '-' ||
        host.find("..") != std::string_view::npos)
        return refuse(fmt::format("bad host name \"{}\"", host));
    // Looks for the colon itself rather than a non-empty port, so that "host:" is refused too.
    if (authority.find(':') != std::string_view::npos) {
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || value == 0 || value > 65535)
            return refuse(fmt::format("bad port \"{}\"", port));
    }
    for (size_t i = hostEnd; i < url.size(); ++i) {
        char c = url[i];
        if (!IsPathChar(c)) return refuse(fmt::format("character '{}' at position {} must be percent-encoded", c, i));
        if (c == '%' && (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(url[i + 2]))))
            return refuse(fmt::format("bad percent escape at position {}", i));
    }
    return true;
}

// True means the opener process was started, not that a page was shown.
bool Application::OpenURL(const std::string& url) {
    std::string reason;
    if (!IsOpenableURL(url, &reason)) {
        Log::Warning("Application: refused to open \"{}\": {}", Printable(url), reason);
        return false;
    }
    const std::vector<std::string>& command = S().opener;
    if (command.empty() || command[0].empty()) {
        Log::Warning("Application: cannot open {}: no opener command is set", url);
        return false;
    }
    // The pointers borrow from the settings and from url, which both outlive the spawn call. The
    // address is a single argument of its own, with no shell in between to interpret it.
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(url.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener must not read the game's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Released before the result is examined, so both the failure and success paths free it.
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error code instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        Log::Warning("Application: cannot open {}: starting {} failed: {}", url, command[0], std::strerror(rc));
        return false;
    }
    Log::Info("Application: opening {} with {}", url, command[0]);
    // Reaped off the main thread: a browser started in the foreground may run for long.
    std::thread([pid, name = command[0]] {
        int status = 0;
        // Retries when a signal interrupts the wait; without a completed wait the ended child
        // would stay behind as a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Log::Warning("Application: {} ended with status {}", name, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
    return true;
}

void Application::SetURLOpener(std::vector<std::string> command) { S().opener = std::move(command); }
const std::vector<std::string>& Application::URLOpener() { return S().opener; }

// ---------------------------------------------------------------- run settings

bool Application::RunInBackground() { return S().runInBackground; }
void Application::SetRunInBackground(bool on) { S().runInBackground = on; }

const std::vector<std::string>& Application::QualityNames() { return Names(); }

std::string Application::QualityName(int level) {
    return level >= 0 && level < static_cast<int>(Names().size()) ? Names()[level] : std::string();
}

int Application::QualityLevel() { return S().qualityLevel; }

// Out-of-range levels are clamped, so 9 becomes 5. The new level is stored before the event fires,
// so a listener that reads QualityLevel sees it, and setting the current level again raises
// nothing.
void Application::SetQualityLevel(int level) {
    int clamped = std::clamp(level, 0, static_cast<int>(Names().size()) - 1);
    if (clamped == S().qualityLevel) return;
    S().qualityLevel = clamped;
    OnQualityChanged.Invoke(clamped);
}

int Application::TargetFrameRate() { return S().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { S().targetFrameRate = fps > 0 ? fps : -1; }

// Only the first request logs and reaches the engine; later ones return early until ResetSettings
// clears the flag. Without a current engine, the flag alone records the request.
void Application::Quit() {
    Settings& s = S();
    if (s.quitRequested) return;
    s.quitRequested = true;
    Log::Info("Application: quit requested");
    if (Engine::HasCurrent()) Engine::Current().Quit();
}

bool Application::IsQuitRequested() { return S().quitRequested; }

// Replaces the settings directly, so no quality event is raised, and listeners stay subscribed
// because the events live outside Settings.
void Application::ResetSettings() {
    Settings fresh;
    fresh.memoryReadMB = S().memoryReadMB;  // the machine did not change
    S() = std::move(fresh);
}

}  // namespace engine
