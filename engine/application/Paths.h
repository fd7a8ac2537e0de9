#pragma once
// Paths: where the game keeps its files (save store, log). The data folder is the
// --data-dir override, else $XDG_DATA_HOME/skyclimb, else ~/.local/share/skyclimb.
#include <string>

namespace engine {

class Paths {
public:
    // The --data-dir override; an empty string goes back to the default folder.
    static void SetDataDir(const std::string& dir);
    // The data folder, created with its missing parents (mode 0700) on first use.
    // Empty when no folder can be named at all (no override, no XDG_DATA_HOME, no home).
    static std::string DataDir();
    static std::string SaveFilePath();  // DataDir()/save.db
    static std::string LogFilePath();   // DataDir()/skyclimb.log

    // Creates the data folder if needed; false, with the reason, when it cannot be used.
    static bool EnsureDataDir(std::string* reason = nullptr);
    // Opens the save store in the data folder. A folder that exists but cannot be written
    // still has its save.db read (saving is then off, and the log says so). When there is no
    // usable folder or the file cannot be opened, logs why and keeps the store in memory.
    // True when the store reads a file.
    static bool OpenSaveStore();
    // DataDir()/name when that is a regular file, else empty. Never throws: a folder that
    // cannot be examined simply has no such file.
    static std::string DataFile(const std::string& name);

private:
    static std::string ResolveDataDir();
};

}  // namespace engine
