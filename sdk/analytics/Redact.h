#pragma once
// Ids and keys never go into the log or the record files in full: their first and last
// four characters are kept ("ca-a...3712"), shorter ones are hidden whole.
#include <string>
#include <string_view>

namespace sdk::analytics {

inline std::string Redact(std::string_view id) {
    if (id.empty()) return {};
    if (id.size() <= 12) return "****";
    return std::string(id.substr(0, 4)) + "..." + std::string(id.substr(id.size() - 4));
}

}  // namespace sdk::analytics
