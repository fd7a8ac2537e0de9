/*
 * Writes a local time in a locale's own date and time form and reads it back with the same "%x %X"
 * pattern, through the date library's stream functions.
 */
#include "sdk/clock/CultureTime.h"
#include <date/date.h>
#include <sstream>

namespace sdk::clock {

std::locale CurrentCulture() {
    try {
        return std::locale("");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

std::string FormatGeneral(LocalSeconds t, const std::locale& culture) {
    std::ostringstream os;
    os.imbue(culture);
    date::to_stream(os, "%x %X", date::local_seconds{t.time_since_epoch()});
    return os.str();
}

std::optional<LocalSeconds> ParseGeneral(const std::string& text, const std::locale& culture) {
    if (text.empty()) return std::nullopt;
    std::istringstream is(text);
    is.imbue(culture);
    date::local_seconds t{};
    // Text that does not fit sets the stream's failbit; nothing is thrown.
    date::from_stream(is, "%x %X", t);
    if (is.fail()) return std::nullopt;
    return LocalSeconds{t.time_since_epoch()};
}

}  // namespace sdk::clock
