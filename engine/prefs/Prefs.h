#pragma once
// Prefs: the persisted key/value store (32-bit ints, floats, strings) on SQLite.
// Writes are visible at once and committed in one transaction at the end of the frame
// (and on pause and quit). A damaged or foreign file is moved aside and play starts
// from defaults. Without an opened file the store lives in memory.
#include <string>
#include <vector>

namespace engine {

class Prefs {
public:
    // Opens (or creates) the store file; false when it could not be opened at all
    // (the store then stays in memory). Any previous store is committed and closed.
    static bool Open(const std::string& path);
    // Opens an existing store file for reading only (a data folder that cannot be written):
    // its values load, writes stay in memory and are never committed. False when the file
    // cannot be read or is not ours (the store then stays in memory, the file untouched).
    static bool OpenReadOnly(const std::string& path);
    static void OpenInMemory();
    static void Close();  // commits first
    static bool IsOpen();
    static bool IsReadOnly();
    static const std::string& Path();

    // A key written with another kind reads as the reader's default.
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    enum class Kind { Int, Float, String };
    // The kind of the value under `key`; false when the key is absent.
    static bool KindOf(const std::string& key, Kind& out);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Every key in the store, sorted (replays record the store's values).
    static std::vector<std::string> Keys();

    // Commits pending writes now (the engine calls it at the end of each frame).
    static void Save();
    static bool HasPendingWrites();
    // True when the last commit failed (the values stay in memory and are retried).
    static bool LastSaveFailed();
};

}  // namespace engine
