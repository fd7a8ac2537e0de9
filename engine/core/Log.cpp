/*
 * Fans each log line out to the live captures, stderr and an optional file. Write does this under
 * one mutex, which also covers opening and closing the file and the registering of captures. A
 * LogCapture adds itself to the shared list when built and removes itself when destroyed.
 */
#include "engine/core/Log.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace engine {

namespace {
struct LogState {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;
    LogLevel consoleLevel = LogLevel::Info;
    bool consoleEnabled = true;
};
// Built on first use, so logging from another file's static initialiser still finds a ready state.
LogState& state() {
    static LogState s;
    return s;
}
spdlog::level::level_enum ToSpd(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warning: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}
// Creates the logger for the first line that passes the console filter. Write calls this with the
// mutex held, so two threads cannot both create it.
std::shared_ptr<spdlog::logger> console() {
    LogState& s = state();
    if (!s.console) {
        s.console = std::make_shared<spdlog::logger>("skyclimb", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        s.console->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        s.console->set_level(spdlog::level::trace);
    }
    return s.console;
}
}  // namespace

namespace Log {

void Write(LogLevel level, std::string_view message) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // The mutex is not recursive, so Record must not log through Write.
    for (LogCapture* c : s.captures) c->Record(level, message);
    // The comparison relies on the enum order: at Warning, Info is dropped and Error passes. The
    // message goes in as an argument, so braces in it print as they are.
    if (s.consoleEnabled && level >= s.consoleLevel) console()->log(ToSpd(level), "{}", message);
    if (s.file) {
        s.file->log(ToSpd(level), "{}", message);
    }
}

bool OpenFile(const std::string& path) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    try {
        // False means append, so earlier content survives. A failure throws before s.file is
        // replaced, leaving a file opened earlier in use.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        s.file = std::make_shared<spdlog::logger>("skyclimb-file", sink);
        s.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
        s.file->set_level(spdlog::level::trace);
        // Every line goes to the file as it is written: a crashed or killed run keeps its
        // log to the last line (the game writes a few lines a second, not per frame).
        s.file->flush_on(spdlog::level::trace);
        return true;
    } catch (const std::exception& e) {
        // Printed directly because the mutex is still held and Write would lock it again.
        std::fprintf(stderr, "cannot open log file %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

void CloseFile() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) s.file->flush();
    s.file.reset();
}

void SetConsoleLevel(LogLevel level) { state().consoleLevel = level; }
void SetConsoleEnabled(bool on) { state().consoleEnabled = on; }

}  // namespace Log

LogCapture::LogCapture() {
    std::lock_guard lock(state().mutex);
    state().captures.push_back(this);
}

LogCapture::~LogCapture() {
    // Waits for a Write in progress, so none can reach this capture once it is gone.
    std::lock_guard lock(state().mutex);
    auto& v = state().captures;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool LogCapture::Contains(std::string_view text, bool partial) const {
    for (auto& l : lines_)
        if (partial ? l.text.find(text) != std::string::npos : l.text == text) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text, bool partial) const {
    for (auto& l : lines_)
        if (l.level == level && (partial ? l.text.find(text) != std::string::npos : l.text == text)) return true;
    return false;
}

// Whole-line matches only: "load" does not count "loaded".
size_t LogCapture::Count(std::string_view text) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; }));
}

}  // namespace engine
