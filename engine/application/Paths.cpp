/*
 * Works out where the data folder is, creates it when needed and opens the save store there. The
 * path is derived afresh on each call from the override and the environment, so a change to either
 * takes effect at the next request. Requests for the folder, save or log path first try to create
 * the folder, while a lookup of a single data file only looks. The override and the last reported
 * failure are shared static strings with no lock around them.
 */
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {
namespace fs = std::filesystem;

// An empty string means no override is set. The function-local static is built on first use, so it
// does not depend on start-up order across files.
std::string& Override() {
    static std::string dir;
    return dir;
}
std::string& LastFailedDir() {  // so a folder that cannot be created is reported once
    static std::string dir;
    return dir;
}

std::string HomeDir() {
    // A relative HOME is passed over, since the folder would then move with the working directory.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    struct passwd pw{};
    struct passwd* result = nullptr;
    char buf[4096];
    // A zero return with a null result means the user has no entry, so both are tested. The
    // strings in pw point into buf, and returning a std::string copies the path before buf goes
    // away.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir && result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

// mkdir -p: every missing component is created with mode 0700.
bool MakeDirs(const fs::path& dir, std::string& reason) {
    fs::path prefix;
    // For /a/b the prefix grows as /, /a, /a/b. The root is skipped, as is the empty part that a
    // trailing slash yields.
    for (const fs::path& part : dir) {
        prefix /= part;
        if (part == prefix.root_path() || part.empty()) continue;
        if (::mkdir(prefix.c_str(), 0700) == 0) continue;
        int err = errno;
        struct stat st{};
        // An existing component is the usual case, not a failure. stat follows links, so a link to
        // a folder is accepted too.
        if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        reason = err == EEXIST ? prefix.string() + " exists and is not a folder"
                               : "cannot create " + prefix.string() + ": " + std::strerror(err);
        return false;
    }
    // The loop accepts folders that were already there, whatever their permissions, so access is
    // tested separately. Creating files needs both write and search permission.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        reason = dir.string() + " is not writable: " + std::strerror(errno);
        return false;
    }
    return true;
}
}  // namespace

void Paths::SetDataDir(const std::string& dir) {
    Override() = dir;
    // Forgetting the last failure lets the same problem be logged again after the folder is set
    // anew.
    LastFailedDir().clear();
}

std::string Paths::ResolveDataDir() {
    if (!Override().empty()) {
        std::error_code ec;
        fs::path abs = fs::absolute(Override(), ec);
        // With /home/u as working directory, "saves/" becomes /home/u/saves. Normalising keeps a
        // trailing slash, so the loop below strips it but leaves a lone "/" intact.
        std::string dir = (ec ? fs::path(Override()) : abs).lexically_normal().string();
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "skyclimb").lexically_normal().string();
    std::string home = HomeDir();
    if (home.empty()) return {};
    return (fs::path(home) / ".local" / "share" / "skyclimb").lexically_normal().string();
}

bool Paths::EnsureDataDir(std::string* reason) {
    std::string dir = ResolveDataDir();
    std::string why;
    bool ok = !dir.empty();
    if (!ok)
        why = "no data folder: neither --data-dir, XDG_DATA_HOME nor a home folder is set";
    else
        ok = MakeDirs(dir, why);
    if (!ok) {
        // The key joins folder and reason, so repeated calls stay quiet but a new reason for the
        // same folder is logged. The caller still gets the reason each time.
        if (LastFailedDir() != dir + "\n" + why) {
            Log::Error("Paths: data folder {}: {}", dir.empty() ? "(none)" : dir, why);
            LastFailedDir() = dir + "\n" + why;
        }
        if (reason) *reason = why;
    }
    return ok;
}

std::string Paths::DataDir() {
    EnsureDataDir();
    // The path is returned even when creation failed; callers that need a usable folder must check
    // EnsureDataDir instead.
    return ResolveDataDir();
}

std::string Paths::SaveFilePath() {
    std::string dir = DataDir();
    return dir.empty() ? std::string() : (fs::path(dir) / "save.db").string();
}

std::string Paths::LogFilePath() {
    std::string dir = DataDir();
    return dir.empty() ? std::string() : (fs::path(dir) / "skyclimb.log").string();
}

bool Paths::OpenSaveStore() {
    std::string reason;
    if (!EnsureDataDir(&reason)) {
        // A folder we may read but not write keeps the progress it holds, read-only.
        const std::string dir = ResolveDataDir();
        const std::string file = dir.empty() ? std::string() : (fs::path(dir) / "save.db").string();
        struct stat st{};
        // Only an existing, readable regular file qualifies for the read-only store; otherwise
        // control falls through to the in-memory one.
        if (!file.empty() && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), R_OK) == 0) {
            if (Prefs::OpenReadOnly(file)) {
                Log::Warning("Paths: {}; the save store is read from {} and saving is off", reason, file);
                return true;
            }
        }
        Log::Error("Paths: the save store is kept in memory; progress will not be saved ({})", reason);
        Prefs::OpenInMemory();
        return false;
    }
    // Prefs::Open logs its own failure and stays in memory.
    return Prefs::Open(SaveFilePath());
}

std::string Paths::DataFile(const std::string& name) {
    // Resolving without EnsureDataDir means that asking for a file neither creates the folder nor
    // logs an error.
    const std::string dir = ResolveDataDir();
    if (dir.empty() || name.empty()) return {};
    const std::string path = (fs::path(dir) / name).string();
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return path;
}

}  // namespace engine
