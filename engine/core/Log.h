#pragma once
// The engine log: info, warning and error lines to stderr and to the log file, and to
// any LogCapture alive (tests assert on the lines written).
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

namespace Log {
void Write(LogLevel level, std::string_view message);
// Adds a log file (next to the save store); lines go there from now on.
bool OpenFile(const std::string& path);
void CloseFile();
// Minimum level that reaches stderr (the file and captures get everything).
void SetConsoleLevel(LogLevel level);
void SetConsoleEnabled(bool on);

inline void Info(std::string_view m) { Write(LogLevel::Info, m); }
inline void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
inline void Error(std::string_view m) { Write(LogLevel::Error, m); }
template <class A0, class... A>
void Info(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    Write(LogLevel::Info, fmt::format(f, std::forward<A0>(a0), std::forward<A>(a)...));
}
template <class A0, class... A>
void Warning(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<A0>(a0), std::forward<A>(a)...));
}
template <class A0, class... A>
void Error(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    Write(LogLevel::Error, fmt::format(f, std::forward<A0>(a0), std::forward<A>(a)...));
}
}  // namespace Log

// Records every line written while it is alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line {
        LogLevel level;
        std::string text;
    };
    const std::vector<Line>& Lines() const { return lines_; }
    // True when a line equals `text` exactly (or, with `partial`, contains it).
    bool Contains(std::string_view text, bool partial = false) const;
    bool Contains(LogLevel level, std::string_view text, bool partial = false) const;
    size_t Count(std::string_view text) const;
    void Clear() { lines_.clear(); }

    void Record(LogLevel level, std::string_view text) { lines_.push_back({level, std::string(text)}); }

private:
    std::vector<Line> lines_;
};

}  // namespace engine
