#pragma once
// The error every reader throws internally: a place in a file and what is wrong there.
// Public entry points catch it and hand back its text ("file:line:col: reason").
#include <stdexcept>
#include <string>

namespace engine {

class SerializeError : public std::runtime_error {
public:
    SerializeError(std::string file, int line, int col, std::string reason)
        : std::runtime_error(Format(file, line, col, reason)),
          file_(std::move(file)), reason_(std::move(reason)), line_(line), col_(col) {}

    const std::string& File() const { return file_; }
    const std::string& Reason() const { return reason_; }
    int Line() const { return line_; }
    int Column() const { return col_; }

    static std::string Format(const std::string& file, int line, int col, const std::string& reason) {
        if (line <= 0) return file + ": " + reason;
        return file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + reason;
    }

private:
    std::string file_;
    std::string reason_;
    int line_;
    int col_;
};

}  // namespace engine
