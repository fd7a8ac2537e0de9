/*
 * Decides whether the user must be asked for consent, keeps the answer on disk and runs the
 * client's work. Requests go through Post and run in order on one thread; there Update reads
 * consent.json and consent-settings.json, settles the region and sets the status that the getters
 * return. Status and form flags are atomics, while choices, region and device id are guarded by
 * stateMutex. The functions that build paths or load and save state take that mutex themselves, so
 * they must be called without it. Main-thread work waits in a second queue for DrainMain.
 */
#include "sdk/consent/ConsentInformation.h"
#include <atomic>
#include "engine/application/Application.h"
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include "sdk/consent/ClientImpl.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using engine::JsonValue;
namespace Log = engine::Log;

namespace sdk::consent {

namespace {

// The override lives outside the client object with a lock of its own. Both are created on first
// use, so it can be set before the client exists.
std::mutex& OverrideMutex() {
    static std::mutex m;
    return m;
}
std::string& OverrideValue() {
    static std::string s;
    return s;
}

const char* const kRegions[] = {"EEA", "UK", "CH", "other"};

std::string Upper(std::string s) {
    // toupper is defined for unsigned char values and EOF; a plain char may be negative, hence the
    // cast.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The canonical spelling of a region name, or empty when it is not one.
std::string CanonicalRegion(const std::string& name) {
    // Case is ignored: "uk" gives "UK" and "OTHER" gives "other". Later code compares regions
    // exactly, so it relies on getting this spelling.
    for (const char* r : kRegions)
        if (Upper(name) == Upper(r)) return r;
    return {};
}

// "file:line:col" of a value.
std::string Where(const std::string& path, const JsonValue& v) {
    return path + ":" + std::to_string(v.line) + ":" + std::to_string(v.col);
}

// Keeps full ids out of the log: "0123ABCD" becomes "...ABCD", and an id of four characters or
// fewer shows as dots alone.
std::string Tail(const std::string& id) { return id.size() > 4 ? "..." + id.substr(id.size() - 4) : "..."; }

// FNV-1a over the bytes of s, continuing from h. The product wraps modulo 2^64, as unsigned
// arithmetic does.
uint64_t Fnv1a(const std::string& s, uint64_t h) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Two 64-bit hashes with different texts and start values are joined into 32 upper-case hex
// digits. Changing a text or a start value changes the id computed for a machine. The upper case
// matters, because Update compares the id with upper-cased test ids.
std::string HashedId(const std::string& seed) {
    uint64_t a = Fnv1a("skyclimb-consent:" + seed, 14695981039346656037ull);
    uint64_t b = Fnv1a(seed + ":skyclimb-consent", 0x6c62272e07bb0142ull);
    return fmt::format("{:016X}{:016X}", a, b);
}

// This machine's id, hashed; a random one (to be kept) where the machine has none.
std::string NewDeviceId(bool& random) {
    std::ifstream in("/etc/machine-id");
    std::string machine;
    random = false;
    // A line shorter than 16 characters, such as that of an empty file, counts as no machine id.
    if (in && std::getline(in, machine) && machine.size() >= 16) return HashedId(machine);
    random = true;
    std::random_device rd;
    // Four 32-bit draws give 32 hex digits, the same form as a hashed id.
    return fmt::format("{:08X}{:08X}{:08X}{:08X}", rd(), rd(), rd(), rd());
}

std::string UtcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// These defaults are what a missing or unusable settings file amounts to: no consent needed, and a
// form on offer.
struct Settings {
    std::string region = "other";
    bool formAvailable = true;
};

// consent-settings.json: {"region": "EEA", "formAvailable": true}. Problems are logged with
// their place in the file; what cannot be used keeps its default.
Settings ReadSettings(const std::string& path) {
    Settings s;
    std::error_code ec;
    // With an error code the check does not throw; a path that cannot be examined is treated like
    // a missing file.
    if (path.empty() || !fs::exists(path, ec)) return s;
    std::string text, error;
    if (!engine::ReadTextFile(path, text, error)) {
        Log::Warning("Consent: {} cannot be read ({}); consent is not required", path, error);
        return s;
    }
    JsonValue doc;
    try {
        doc = engine::ParseJson(text, path);
    } catch (const engine::SerializeError& e) {
        Log::Warning("Consent: {}; the consent settings are ignored", e.what());
        return s;
    }
    if (!doc.IsObject()) {
        Log::Warning("Consent: {}: expected an object of settings, got {}; the consent settings are ignored",
                     Where(path, doc), doc.KindName());
        return s;
    }
    // Each setting stands by itself: a bad one is logged and the others still apply. For the
    // region, an empty canonical name stands for both a wrong type and an unknown name, told apart
    // below for the message.
    for (const JsonValue::Member& m : doc.members) {
        const std::string at = Where(path, m.value);
        if (m.key == "region") {
            std::string canonical = m.value.IsString() ? CanonicalRegion(m.value.string) : std::string();
            if (!m.value.IsString())
                Log::Warning("Consent: {}: \"region\" takes a text, got {}; consent is not required", at, m.value.KindName());
            else if (canonical.empty())
                Log::Warning("Consent: {}: unknown region \"{}\" (EEA, UK, CH or other); consent is not required", at,
                             m.value.string);
            else
                s.region = canonical;
        } else if (m.key == "formAvailable") {
            if (m.value.IsBool()) s.formAvailable = m.value.boolean;
            else Log::Warning("Consent: {}: \"formAvailable\" takes true or false, got {}", at, m.value.KindName());
        } else {
            Log::Warning("Consent: {}: unknown setting \"{}\"", at, m.key);
        }
    }
    return s;
}

}  // namespace

const char* StatusName(ConsentStatus status) { return StatusName(static_cast<int>(status)); }

// Takes a plain number so that the stored atomic can be named directly; a value outside 0 to 3
// reads as Unknown.
const char* StatusName(int status) {
    switch (status) {
        case 0: return "Unknown";
        case 1: return "NotRequired";
        case 2: return "Required";
        case 3: return "Obtained";
    }
    return "Unknown";
}

// ---------------------------------------------------------------- Impl

ConsentInformation::Impl::~Impl() {
    {
        // Setting the flag under the lock keeps the worker from testing its wait condition,
        // missing the change and then sleeping through the notification.
        std::lock_guard lock(queueMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Run leaves only once the queue is empty, so this waits for the tasks already queued to
    // finish.
    if (thread_.joinable()) thread_.join();
}

namespace {
std::atomic<bool> waitForAnswers{false};
}

void ConsentInformation::SetWaitForAnswers(bool on) { waitForAnswers = on; }

void ConsentInformation::Impl::Post(std::function<void()> task) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(task));
        // The thread starts with the first task. Run begins by taking queueMutex_, so it cannot
        // look at the queue before this block is left.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        wake_.notify_one();
    }
    // A fixed-step run waits for the answer, so it arrives at the same frame every time
    // (never from the client's own thread, which would wait for itself).
    if (waitForAnswers && std::this_thread::get_id() != thread_.get_id()) WaitForIdle();
}

void ConsentInformation::Impl::Run() {
    std::unique_lock lock(queueMutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is released: the queue may be empty by now, and WaitForIdle would
        // otherwise return while the task is still running.
        busy_ = true;
        // Tasks run unlocked because they may call Post themselves, as loading a form from a
        // request does.
        lock.unlock();
        try {
            // An exception that left the thread's function would end the process, so a failing
            // request is logged and the next one runs.
            task();
        } catch (const std::exception& e) {
            Log::Error("Consent: a request failed: {}", e.what());
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

// Must not be called from a request or a completion: those run on the client's thread, where busy_
// stays true until they return, so the wait would never end.
void ConsentInformation::Impl::WaitForIdle() {
    std::unique_lock lock(queueMutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void ConsentInformation::Impl::PostMain(std::function<void()> task) {
    std::lock_guard lock(mainMutex_);
    main_.push_back(std::move(task));
}

void ConsentInformation::Impl::DrainMain() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mainMutex_);
        if (main_.empty()) return;
        // Swapped out so that the tasks run without the lock. One that calls PostMain does not
        // deadlock, and its new work waits for the next DrainMain.
        tasks.swap(main_);
    }
    for (auto& t : tasks) t();
}

void ConsentInformation::Impl::DropMain() {
    std::lock_guard lock(mainMutex_);
    main_.clear();
}

std::string ConsentInformation::Impl::Folder() const { return dataDir.empty() ? engine::Paths::DataDir() : dataDir; }

std::string ConsentInformation::Impl::SettingsPath() const {
    std::string dir;
    {
        std::lock_guard lock(stateMutex);
        dir = Folder();
    }
    return dir.empty() ? std::string() : (fs::path(dir) / "consent-settings.json").string();
}

std::string ConsentInformation::Impl::StatePath() const {
    std::string dir;
    {
        std::lock_guard lock(stateMutex);
        dir = Folder();
    }
    return dir.empty() ? std::string() : (fs::path(dir) / "consent.json").string();
}

// consent.json: {"deviceId": "...", "answer": {"region": "EEA", "personalisedAds": true,
// "analytics": false, "time": "2025-01-01T12:00:00Z"}}. A damaged file counts as no answer.
void ConsentInformation::Impl::LoadState() {
    // Fetched before the lock further down, since StatePath takes stateMutex too and the mutex is
    // not recursive.
    const std::string path = StatePath();
    std::string text, error, id;
    Choices c;
    bool hasAnswer = false;
    std::string answerRegion;
    std::error_code ec;
    if (!path.empty() && fs::exists(path, ec)) {
        try {
            if (!engine::ReadTextFile(path, text, error)) throw std::runtime_error(error);
            JsonValue doc = engine::ParseJson(text, path);
            if (!doc.IsObject()) throw engine::SerializeError(path, doc.line, doc.col, "expected an object");
            // Read before the answer, so a file whose answer is broken still yields its device id.
            if (const JsonValue* d = doc.Find("deviceId"); d && d->IsString()) id = d->string;
            if (const JsonValue* a = doc.Find("answer"); a && a->IsObject()) {
                const JsonValue* ads = a->Find("personalisedAds");
                const JsonValue* an = a->Find("analytics");
                // Both choices must be present as true or false. Half an answer is thrown out as a
                // whole, not completed with a guess.
                if (!ads || !ads->IsBool() || !an || !an->IsBool())
                    throw engine::SerializeError(path, a->line, a->col, "an answer needs \"personalisedAds\" and \"analytics\" (true or false)");
                c.personalisedAds = ads->boolean;
                c.analytics = an->boolean;
                if (const JsonValue* r = a->Find("region"); r && r->IsString()) answerRegion = r->string;
                hasAnswer = true;
            }
        } catch (const std::exception& e) {
            Log::Warning("Consent: the kept answer is unusable ({}); the user will be asked again", e.what());
            hasAnswer = false;
        }
    }
    // The file is read without the lock and the results are stored under it in one go, so a getter
    // does not see half of a new state.
    std::lock_guard lock(stateMutex);
    // An id in the file wins over the one in memory, and a new one is made only when there is
    // neither. An id made up in this run therefore stays the same at the next Update, even if it
    // could not be saved.
    if (!id.empty()) deviceId = id;
    if (deviceId.empty()) {
        bool random = false;
        deviceId = NewDeviceId(random);
        deviceIdUnsaved = random;
    }
    answered = hasAnswer;
    choices = hasAnswer ? c : Choices{};
    answeredRegion = answerRegion;
}

bool ConsentInformation::Impl::SaveState() {
    const std::string path = StatePath();
    std::string out;
    {
        // The text is put together under the lock and written without it, so a slow disk does not
        // hold up the getters.
        std::lock_guard lock(stateMutex);
        JsonValue root = JsonValue::MakeObject();
        root.Set("deviceId", JsonValue::MakeString(deviceId));
        // Without an answer the member is left out, which LoadState reads as not answered.
        if (answered) {
            JsonValue a = JsonValue::MakeObject();
            a.Set("region", JsonValue::MakeString(answeredRegion));
            a.Set("personalisedAds", JsonValue::MakeBool(choices.personalisedAds));
            a.Set("analytics", JsonValue::MakeBool(choices.analytics));
            a.Set("time", JsonValue::MakeString(UtcNow()));
            root.Set("answer", std::move(a));
        }
        out = engine::WriteJson(root) + "\n";
    }
    std::string why;
    if (path.empty()) {
        why = "no data folder";
    } else {
        // Written beside and renamed over, so a crash never leaves half a file.
        const std::string tmp = path + ".tmp";
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (f) f << out;
        // Pushes buffered text out now, so that a full disk shows up before the old file is
        // replaced.
        if (f) f.flush();
        if (!f) why = std::string("cannot write ") + tmp + ": " + std::strerror(errno);
        f.close();
        std::error_code ec;
        if (why.empty()) fs::rename(tmp, path, ec);
        if (why.empty() && ec) why = "cannot replace " + path + ": " + ec.message();
        // Clears away what a failed write or rename left behind. The reason is already in why, so
        // ec may be overwritten.
        if (!why.empty()) fs::remove(tmp, ec);
    }
    if (!why.empty()) {
        if (!saveFailureLogged) Log::Warning("Consent: the answer cannot be kept for the next run ({})", why);
        saveFailureLogged = true;
        return false;
    }
    return true;
}

void ConsentInformation::Impl::Answer(const Choices& given) {
    Choices c = given;
    {
        std::lock_guard lock(stateMutex);
        if (underAge) c.personalisedAds = false;  // never for a user under the age of consent
        choices = c;
        answered = true;
        // The region in force when the user answered, which can differ from that of a later
        // Update.
        answeredRegion = region;
    }
    // Set after the choices are stored, so whoever sees Obtained because of this answer also finds
    // the choices.
    status = static_cast<int>(ConsentStatus::Obtained);
    Log::Info("Consent: answer kept (personalised adverts {}, analytics {})", c.personalisedAds ? "allowed" : "refused",
              c.analytics ? "allowed" : "refused");
    // The result is not needed: if writing fails, the answer still holds in memory and SaveState
    // has logged the reason.
    SaveState();
}

// ---------------------------------------------------------------- ConsentInformation

ConsentInformation::ConsentInformation() : impl_(std::make_unique<Impl>()) {}

ConsentInformation& ConsentInformation::Instance() {
    // Never destroyed: completions may still be running while the process exits.
    static ConsentInformation* instance = new ConsentInformation();
    return *instance;
}

void ConsentInformation::Update(RequestParameters parameters, CompletionHandler done) {
    // Reachability and override are read here, on the caller's thread, so the request works with
    // their values at the time of the call and not when its turn comes.
    const bool online = engine::Application::InternetReachability() != engine::NetworkReachability::NotReachable;
    const std::string overrideRegion = RegionOverride();
    Impl* impl = impl_.get();
    impl->Post([impl, parameters = std::move(parameters), done = std::move(done), online, overrideRegion] {
        // Offline, the status, the form flag and any answer stay as they were; only the handler
        // learns of it.
        if (!online) {
            FormError e{static_cast<int>(ErrorCode::Network), "The network is not reachable; consent information was not updated"};
            if (done) done(&e);
            return;
        }
        impl->LoadState();
        // Read again at each Update that gets this far, so an edited settings file takes effect
        // without a restart.
        Settings settings = ReadSettings(impl->SettingsPath());
        // The override beats the settings file, and a debug geography on a listed test device
        // beats both. Settings "UK" with override "CH" give "CH"; debug geography EEA on top gives
        // "EEA".
        std::string region = overrideRegion.empty() ? settings.region : overrideRegion;
        std::string device;
        {
            std::lock_guard lock(impl->stateMutex);
            device = impl->deviceId;
        }
        const auto& ids = parameters.debugSettings.testDeviceHashedIds;
        const bool testDevice = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return Upper(id) == device; });
        if (testDevice && parameters.debugSettings.debugGeography != DebugGeography::Disabled) {
            region = parameters.debugSettings.debugGeography == DebugGeography::EEA ? "EEA" : "other";
            Log::Info("Consent: test device {}; debug geography {}", Tail(device), region);
        }
        const bool required = RegionRequiresConsent(region);
        bool answered;
        {
            std::lock_guard lock(impl->stateMutex);
            impl->region = region;
            impl->privacyPolicyUrl = parameters.privacyPolicyUrl;
            impl->underAge = parameters.tagForUnderAgeOfConsent;
            answered = impl->answered;
        }
        // The region is looked at before the answer: "UK" is Required without an answer and
        // Obtained with one, while "other" is NotRequired even when an answer is kept.
        ConsentStatus s = !required ? ConsentStatus::NotRequired : answered ? ConsentStatus::Obtained : ConsentStatus::Required;
        // Stored before the status, so a thread that sees the new status also sees whether a form
        // can be loaded.
        impl->formAvailable = settings.formAvailable;
        impl->status = static_cast<int>(s);
        // A made-up device id is kept from the first run on; one from the machine needs no keeping.
        bool unsaved;
        {
            std::lock_guard lock(impl->stateMutex);
            unsaved = impl->deviceIdUnsaved;
        }
        // The mark is cleared only after a successful save, so a later Update tries again.
        if (unsaved && impl->SaveState()) {
            std::lock_guard lock(impl->stateMutex);
            impl->deviceIdUnsaved = false;
        }
        Log::Info("Consent: region {}: {}", region, StatusName(s));
        // Called last and with no lock held, so the handler may use the getters and post further
        // requests.
        if (done) done(nullptr);
    });
}

ConsentStatus ConsentInformation::GetConsentStatus() const { return static_cast<ConsentStatus>(impl_->status.load()); }

// Unknown counts as no, so adverts stay off before the first successful Update and again after
// Reset.
bool ConsentInformation::CanRequestAds() const {
    ConsentStatus s = GetConsentStatus();
    return s == ConsentStatus::Obtained || s == ConsentStatus::NotRequired;
}

bool ConsentInformation::IsConsentFormAvailable() const { return impl_->formAvailable.load(); }

PrivacyOptionsRequirementStatus ConsentInformation::GetPrivacyOptionsRequirementStatus() const {
    switch (GetConsentStatus()) {
        // The options are on offer wherever consent applies, before an answer as well as after it.
        case ConsentStatus::Required:
        case ConsentStatus::Obtained: return PrivacyOptionsRequirementStatus::Required;
        case ConsentStatus::NotRequired: return PrivacyOptionsRequirementStatus::NotRequired;
        case ConsentStatus::Unknown: break;
    }
    return PrivacyOptionsRequirementStatus::Unknown;
}

void ConsentInformation::Reset() {
    Impl* impl = impl_.get();
    // The status and the choices change at once on the caller's thread, so the getters do not wait
    // for the queued save.
    impl->status = static_cast<int>(ConsentStatus::Unknown);
    impl->formAvailable = false;
    {
        std::lock_guard lock(impl->stateMutex);
        impl->answered = false;
        impl->choices = Choices{};
    }
    // Written on the client's thread like every other save, so two writes of consent.json cannot
    // overlap.
    impl->Post([impl] {
        Log::Info("Consent: the kept answer is forgotten");
        impl->SaveState();
    });
}

Choices ConsentInformation::GetChoices() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->choices;
}

bool ConsentInformation::HasAnswer() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->answered;
}

// Empty until an Update has reached LoadState, which finds or makes the id.
std::string ConsentInformation::DeviceHashedId() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->deviceId;
}

std::string ConsentInformation::Region() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->region;
}

void ConsentInformation::SetRegionOverride(const std::string& region) {
    // An unknown name does not keep the earlier override but removes it, as an empty one does:
    // after "uk" the override is "UK", after "FR" there is none.
    std::string canonical = region.empty() ? std::string() : CanonicalRegion(region);
    if (!region.empty() && canonical.empty())
        Log::Warning("Consent: unknown region \"{}\" (EEA, UK, CH or other); the consent settings decide", region);
    std::lock_guard lock(OverrideMutex());
    OverrideValue() = canonical;
}

std::string ConsentInformation::RegionOverride() {
    std::lock_guard lock(OverrideMutex());
    return OverrideValue();
}

void ConsentInformation::SetDataDir(const std::string& dir) {
    std::lock_guard lock(impl_->stateMutex);
    // Used the next time a path is built. State already in memory stays until an Update loads from
    // the new folder; an empty dir returns to the engine's own.
    impl_->dataDir = dir;
}

std::string ConsentInformation::DataDir() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->Folder();
}

bool ConsentInformation::RegionRequiresConsent(const std::string& region) {
    // An unknown name becomes empty here and so requires no consent; "eea" counts as "EEA".
    std::string r = CanonicalRegion(region);
    return r == "EEA" || r == "UK" || r == "CH";
}

void ConsentInformation::WaitForIdle() { impl_->WaitForIdle(); }

void ConsentInformation::ResetForTesting() {
    // Comes first, because a request still running could write its results over the cleared state
    // or queue more main-thread work after DropMain.
    impl_->WaitForIdle();
    impl_->DropMain();
    impl_->status = 0;
    impl_->formAvailable = false;
    impl_->formOnScreen = false;
    std::lock_guard lock(impl_->stateMutex);
    impl_->choices = Choices{};
    impl_->answered = false;
    impl_->answeredRegion.clear();
    impl_->region = "other";
    impl_->deviceId.clear();
    impl_->dataDir.clear();
    impl_->privacyPolicyUrl.clear();
    impl_->underAge = false;
    impl_->saveFailureLogged = false;
    impl_->deviceIdUnsaved = false;
    // Taken while stateMutex is held. The other users of the override take this lock alone, so the
    // two cannot block each other.
    std::lock_guard o(OverrideMutex());
    OverrideValue().clear();
}

}  // namespace sdk::consent
