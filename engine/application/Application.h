#pragma once
// Application: process-wide facilities the game asks the platform for: version, network
// reachability, memory size and low-memory warnings, opening a web page, background
// behaviour, quality levels, target frame rate and quitting.
#include "engine/core/Event.h"
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class NetworkReachability { NotReachable, ViaCarrier, ViaLocalArea };

class Application {
public:
    static std::string Version();   // the build's version string
    static std::string Platform();  // "Linux", "Windows", "Android", ...

    // A setting (the desktop has no carrier to ask); automation changes it.
    static NetworkReachability InternetReachability();
    static void SetInternetReachability(NetworkReachability r);

    // System memory in MB: the override when set, else MemTotal of /proc/meminfo.
    static int SystemMemorySizeMB();
    static void SetSystemMemorySizeMB(int mb);  // a negative value removes the override
    // The MemTotal line of a /proc/meminfo text, in MB; nothing when absent or malformed.
    static std::optional<int> ParseMemTotalMB(std::string_view meminfo);
    static std::optional<int> ReadMemTotalMB(const std::string& path = "/proc/meminfo");

    // The operating system's low-memory warning; RaiseLowMemory lets automation send one.
    static Event<> OnLowMemory;
    static void RaiseLowMemory();

    // Opens an https:// address in the system browser. Anything else is refused with a
    // logged warning. The opener is started directly (no shell) with the URL as its last
    // argument.
    static bool OpenURL(const std::string& url);
    static constexpr size_t MaxURLLength = 2048;
    // Whether OpenURL would open `url`; `reason` says why not.
    static bool IsOpenableURL(std::string_view url, std::string* reason = nullptr);
    // The opener command line, the URL appended (default {"xdg-open"}); tests point it at
    // a harmless program.
    static void SetURLOpener(std::vector<std::string> command);
    static const std::vector<std::string>& URLOpener();

    static bool RunInBackground();
    static void SetRunInBackground(bool on);

    // Quality levels: indices into QualityNames(), 0 the lowest.
    static const std::vector<std::string>& QualityNames();
    static std::string QualityName(int level);  // empty when out of range
    static int QualityLevel();
    static void SetQualityLevel(int level);  // clamped to the list; raises OnQualityChanged on a change
    static Event<int> OnQualityChanged;
    static constexpr int DefaultQualityLevel = 2;

    // Frames per second to aim for; -1 means unlimited (or the display's refresh with vsync).
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);  // 0 or less means -1

    // Asks the host to end the run; the running engine hears it once (its quit hooks).
    static void Quit();
    static bool IsQuitRequested();

    // Puts every setting back to its start-up value (between automation runs and tests);
    // subscribers of the events stay.
    static void ResetSettings();
};

}  // namespace engine
