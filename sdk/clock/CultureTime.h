#pragma once
// The general date-and-time text of a culture (its short date and long time, "%x %X"),
// written and read back through the culture's own time facets. The current culture is
// the one of the environment (LANG / LC_ALL), the classic "C" one when that is unusable.
#include <chrono>
#include <locale>
#include <optional>
#include <string>

namespace sdk::clock {

using LocalSeconds = std::chrono::local_time<std::chrono::seconds>;

std::locale CurrentCulture();
std::string FormatGeneral(LocalSeconds t, const std::locale& culture);
// Nothing when the text is not a date and time of the culture.
std::optional<LocalSeconds> ParseGeneral(const std::string& text, const std::locale& culture);

}  // namespace sdk::clock
