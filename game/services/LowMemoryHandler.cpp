/*
 * Polls the kernel's pressure file from the frame step and turns a high reading into the
 * application's low-memory event, the same event through which other warnings arrive. OnCreate
 * subscribes OnLowMemory to it, so every source ends in one response: a raised flag, reduced
 * quality and a delayed clean-up routine. OnStart sets the initial quality separately, from the
 * memory size. The pressure path is state shared by the whole process and is guarded by a mutex,
 * while the flags and timers belong to the one surviving handler.
 */
#include "game/services/LowMemoryHandler.h"
#include "game/services/AdsManager.h"
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/serialize/Json.h"
#include "game/services/SDKInitializer.h"
#include "game/ui/NotificationCanvas.h"
#include <charconv>
#include <malloc.h>
#include <mutex>

namespace game {

using namespace engine;

namespace {
// Guards the path in PressureFile. Both are function-local statics, built on first use, so a path
// can be set before any handler exists.
std::mutex& PressureMutex() {
    static std::mutex m;
    return m;
}
std::string& PressureFile() {
    static std::string path = "/proc/pressure/memory";
    return path;
}

// A scene load in the background: its objects are not in any scene yet, so assets they
// use must not be freed until it is done.
bool SceneLoadInFlight() {
    // Either component may own a background load, so both are asked. No component, no operation
    // and a finished operation all count as nothing in flight.
    if (NotificationCanvas* nc = NotificationCanvas::Instance())
        if (AsyncOperation* op = nc->ActiveAsyncOperation(); op && !op->IsDone()) return true;
    if (SDKInitializer* si = SDKInitializer::Instance())
        if (AsyncOperation* op = si->GameSceneLoad(); op && !op->IsDone()) return true;
    return false;
}
}  // namespace

// The first handler claims `instance` and survives scene changes. A duplicate destroys its object
// and returns before subscribing, so its token stays 0 and OnDestroy has nothing to remove.
void LowMemoryHandler::OnCreate() {
    if (instance && instance.Get() != this) {
        Object::Destroy(gameObject);
        return;
    }
    instance = Ref<LowMemoryHandler>(this);
    Engine::Current().DontDestroyOnLoad(gameObject);
    lowMemoryToken_ = Application::OnLowMemory.AddListener([this] { OnLowMemory(); }, this);
}

void LowMemoryHandler::OnDestroy() {
    if (lowMemoryToken_) Application::OnLowMemory.RemoveListener(lowMemoryToken_);
    lowMemoryToken_ = 0;
}

void LowMemoryHandler::OnStart() {
    if (instance.Get() != this) return;
    // The limit itself is not low-end: 3600 MB gets level 2, while 3599 MB gets level 0 and the
    // banner flag.
    const int memory = Application::SystemMemorySizeMB();
    if (memory >= LowEndMemoryMB) {
        Application::SetQualityLevel(2);
    } else {
        DisableBackFillMediator();
        Application::SetQualityLevel(0);
    }
    Log::Info("KX >> Set Quality: {}", Application::QualityName(Application::QualityLevel()));
    Log::Info("KX >> {} {}", memory, memory);
}

// Without a handler the answer is false whatever the memory size. With one, 1100 MB always answers
// true, and 1101 MB only while a recent warning is in force.
bool LowMemoryHandler::IsLowMemory() {
    LowMemoryHandler* h = instance.Get();
    if (!h) return false;
    return h->recentLowMemory || Application::SystemMemorySizeMB() <= ShortMemoryMB;
}

void LowMemoryHandler::DisableBackFillMediator() {
    isLowEndDevice = true;
    // The banner stays off on a low-end device.
    if (AdsManager* ads = AdsManager::Instance()) ads->canStopBannerInLowMemory = true;
}

void LowMemoryHandler::OnLowMemory() {
    recentLowMemory = true;
    if (Application::QualityLevel() > 0) {
        Application::SetQualityLevel(0);
        Log::Info("KX >> Reduced Quality due to Low Memory");
    }
    // The clean-up waits between its steps, so it runs as a routine and this call returns at once.
    StartRoutine(ClearMemory());
    // The flag stays until WarningWindow after the last warning.
    CancelInvoke(&LowMemoryHandler::ResetRecentLowMemory);
    // Cancelling first restarts the window. With warnings at 0 s and 6 s the flag clears at 16 s;
    // the first timer, left running, would clear it at 10 s.
    Invoke(&LowMemoryHandler::ResetRecentLowMemory, WarningWindow);
}

void LowMemoryHandler::ResetRecentLowMemory() { recentLowMemory = false; }

Routine LowMemoryHandler::ClearMemory() {
    co_await Seconds(1.0f);
    // A named awaiter: GCC 12 mishandles a temporary awaiter that owns captures here.
    While loading([] { return SceneLoadInFlight(); });
    co_await loading;
    // Reached only once no scene load is in flight, because assets of a half-loaded scene would
    // look unused here.
    const size_t freed = AssetDatabase::Get().UnloadUnusedAssets();
    Log::Info("KX >> Unloaded {} unused assets", freed);
    // The trim comes after the unload since malloc_trim can only return memory that the allocator
    // has already got back.
    co_await Seconds(1.0f);
    malloc_trim(0);  // hands freed memory back to the system
}

// ---------------------------------------------------------------- memory pressure

std::optional<float> LowMemoryHandler::ParseMemoryPressure(std::string_view text) {
    // Goes line by line to the first one starting with "some ". For "some avg10=12.50 avg60=3.00",
    // dropping everything through the equals sign leaves "12.50 avg60=3.00", and from_chars stops
    // at the blank with 12.5. Lines of another kind, such as "full", are skipped.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A last line without a line break moves pos to the end of the text, which ends the loop.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (line.substr(0, 5) != "some ") continue;
        size_t at = line.find("avg10=");
        if (at == std::string_view::npos) return std::nullopt;
        line.remove_prefix(at + 6);
        float value = 0;
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (ec != std::errc() || ptr == line.data() || value < 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void LowMemoryHandler::SetPressureFile(const std::string& path) {
    std::lock_guard lock(PressureMutex());
    PressureFile() = path;
}

void LowMemoryHandler::OnFrame() {
    // Unscaled time keeps the checks going when game time is slowed or stopped. The deadline
    // starts at 0, so the first frame checks; a check at 10.3 s puts the next on the first frame
    // at or after 12.3 s.
    const double now = Engine::Current().clock.unscaledTime;
    if (now < nextPressureCheck_) return;
    nextPressureCheck_ = now + PressureCheckSeconds;
    CheckPressure();
}

void LowMemoryHandler::CheckPressure() {
    std::string path;
    {
        // The path is copied under the lock and the file read after its release, so
        // SetPressureFile never waits for a read.
        std::lock_guard lock(PressureMutex());
        path = PressureFile();
    }
    if (path.empty()) return;
    std::string text, error;
    if (!ReadTextFile(path, text, error)) return;  // no pressure information on this system
    std::optional<float> pressure = ParseMemoryPressure(text);
    if (!pressure) return;
    // Two limits keep a wavering reading from warning repeatedly: 10 warns, 7 and then 12 stay
    // silent, 4.9 rearms, and the next 10 warns again.
    if (!pressureHigh_ && *pressure >= WarnPressure) {
        pressureHigh_ = true;
        Log::Warning("KX >> Memory pressure {:.1f}% over the last 10 s", *pressure);
        Application::RaiseLowMemory();
    } else if (pressureHigh_ && *pressure < RearmPressure) {
        pressureHigh_ = false;
    }
}

ENGINE_REGISTER_TYPE(LowMemoryHandler)
    .Method("OnLowMemory", &LowMemoryHandler::OnLowMemory)
    .Method("ResetRecentLowMemory", &LowMemoryHandler::ResetRecentLowMemory);

}  // namespace game
