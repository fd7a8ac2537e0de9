/*
 * Keeps typed key/value settings in a memory map backed by an SQLite file. Getters read just the
 * map, setters change it and mark the key as dirty, and Commit later writes the marked keys in one
 * transaction. A single static Store holds the map, the pending marks, the database handle and its
 * prepared statements. TryOpen checks a file, creates the table when it is empty and loads its
 * rows; Prefs::Open adds the fallbacks for a damaged file and for one that can be read but not
 * written. Opening a store first closes the previous one, which commits its pending changes.
 */
#include "engine/prefs/Prefs.h"
#include "engine/core/Log.h"
#include <sqlite3.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

namespace {

namespace fs = std::filesystem;

// The numbers are stored in the kind column, so changing one would make existing rows load as
// another kind or be skipped.
enum class ValueKind : int { Int = 0, Float = 1, String = 2 };

// One setting with its kind. Just the field that matches kind carries the value; the others keep
// their defaults and are neither compared nor written.
struct Value {
    ValueKind kind = ValueKind::Int;
    int32_t i = 0;
    float f = 0.0f;
    std::string s;

    bool SameAs(const Value& o) const {
        // The same number under another kind is a different value, so an int 1 replaced by a float
        // 1 is written again.
        if (kind != o.kind) return false;
        switch (kind) {
            case ValueKind::Int: return i == o.i;
            case ValueKind::Float: return std::memcmp(&f, &o.f, sizeof f) == 0;  // bitwise: NaN, -0
            case ValueKind::String: return s == o.s;
        }
        return false;
    }
};

// "SkyC": marks a database file as ours, so a foreign file with a look-alike table is
// still recognised as foreign.
constexpr int32_t ApplicationId = 0x536B7943;
// Another process holding the write lock should not stall a frame for long.
constexpr int BusyTimeoutMs = 50;

// CheckDatabase compares the table name, the column names and their order with this layout, so a
// change here has to be matched there or existing files will count as foreign.
const char* const SchemaSql =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

// Owns one prepared SQLite statement. Copying is disabled because two owners would finalize the
// same handle twice.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { Finalize(); }

    bool Prepare(sqlite3* db, const char* sql) {
        // Frees an earlier statement first, so preparing again does not leak it. When preparation
        // fails, SQLite leaves the handle null.
        Finalize();
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) == SQLITE_OK;
    }
    void Finalize() {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    sqlite3_stmt* get() const { return stmt_; }
    // Runs a statement that returns no rows; the statement is reset for the next use.
    int Run() {
        // The result code is kept before the reset. The reset ends the statement's hold on the
        // database, and clearing the bindings drops pointers to caller strings that were bound
        // without a copy.
        int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        // A returned row counts as success, so callers compare with SQLITE_DONE alone.
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// All state of the one open store. It works in three modes: with db set, commits go to the
// database; with db null and reopenPath set, writes wait for the file to become writable; with
// both empty, the map is all there is.
struct Store {
    std::unordered_map<std::string, Value> values;
    std::unordered_set<std::string> dirty;  // written or deleted since the last commit
    // Stands apart from dirty because a wipe also covers rows whose keys are no longer in the map.
    // WriteAll applies it before the dirty keys, so values set after DeleteAll survive.
    bool clearAll = false;                  // DeleteAll since the last commit
    bool lastSaveFailed = false;
    std::string lastError;

    sqlite3* db = nullptr;
    std::string path;  // empty for the in-memory database
    bool readOnly = false;  // values came from a file that is not written
    // The file could be read but not opened for writing (a full disk): its values are here,
    // writes wait in memory and each commit tries to open it for writing again.
    std::string reopenPath;
    Statement begin, commit, rollback, upsert, remove, removeAll;

    ~Store() {
        // Last chance at process exit; the log may already be gone, so stay quiet.
        if (db) {
            CommitQuietly();
            CloseDb();
        }
    }
    void CommitQuietly();
    void CloseDb() {
        readOnly = false;
        // Statements are finalized before the close, since sqlite3_close_v2 keeps a connection
        // alive as long as one of its statements exists. The values and pending marks are left
        // alone, which Prefs::Open relies on when it keeps what it read from a file it cannot
        // write.
        begin.Finalize();
        commit.Finalize();
        rollback.Finalize();
        upsert.Finalize();
        remove.Finalize();
        removeAll.Finalize();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
};

// Built on first use, so other static initialisers can call Prefs without depending on
// initialisation order across files.
Store& S() {
    static Store s;
    return s;
}

std::string ErrorText(sqlite3* db, int rc) {
    std::string text = sqlite3_errstr(rc);
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        // The connection's message is added only when it says more than the generic text for the
        // code, so the log does not show the same words twice.
        if (msg && text != msg) text += std::string(": ") + msg;
    }
    return text;
}

// Column text, empty for NULL (a hand-edited file may hold anything).
std::string Text(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    // The byte count is asked for after the text, so it measures the UTF-8 form, and passing it
    // keeps any zero bytes inside the string.
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, col)) : std::string();
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------- opening and checking

enum class Verdict { Ours, Empty, Damaged, Failed };

// The reason is text for the log; it stays empty for Ours and Empty.
struct CheckResult {
    Verdict verdict;
    std::string reason;
};

bool IsDamageCode(int rc) {
    // Extended codes carry the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff is 11, SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Splits errors by what the caller may do next: Damaged lets Prefs::Open move the file away, while
// Failed (locked, no permission, disk trouble) leaves it where it is.
CheckResult FromError(sqlite3* db, int rc, const char* what) {
    if ((rc & 0xff) == SQLITE_NOTADB) return {Verdict::Damaged, "the file is not a SQLite database"};
    if (IsDamageCode(rc)) return {Verdict::Damaged, std::string("the database is corrupt (") + ErrorText(db, rc) + ")"};
    return {Verdict::Failed, std::string(what) + ": " + ErrorText(db, rc)};
}

// The report of a failed integrity check can run to hundreds of lines: keep the first few.
std::string FirstProblems(const std::string& report) {
    std::vector<std::string> lines;
    size_t count = 0, pos = 0;
    while (pos <= report.size()) {
        // With no further newline, find returns npos and min turns it into the end of the report,
        // so the last line is taken too.
        size_t end = std::min(report.find('\n', pos), report.size());
        std::string line = report.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line.rfind("***", 0) == 0) continue;
        // Every problem is counted but three are kept: five problems give three joined by "; " and
        // then "; and 2 more".
        if (++count <= 3) lines.push_back(line);
    }
    std::string out;
    for (auto& l : lines) out += (out.empty() ? "" : "; ") + l;
    if (count > lines.size()) out += fmt::format("; and {} more", count - lines.size());
    return out;
}

// Decides whether an opened database is ours, empty (a new file), damaged or foreign.
CheckResult CheckDatabase(sqlite3* db) {
    // The first read of the header tells a foreign or garbled file apart.
    std::vector<std::string> tables;
    {
        Statement q;
        int rc;
        if (!q.Prepare(db, "SELECT type, name FROM sqlite_master")) return FromError(db, sqlite3_errcode(db), "cannot read the schema");
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            std::string type = Text(q.get(), 0);
            std::string name = Text(q.get(), 1);
            // Names starting with "sqlite_" are SQLite's own bookkeeping tables and do not make a
            // file foreign.
            if (type == "table" && name.rfind("sqlite_", 0) != 0) tables.push_back(name);
        }
        if (rc != SQLITE_DONE) return FromError(db, rc, "cannot read the schema");
    }
    {
        Statement q;
        if (!q.Prepare(db, "PRAGMA integrity_check")) return FromError(db, sqlite3_errcode(db), "cannot check the file");
        int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW) return FromError(db, rc, "cannot check the file");
        std::string result = Text(q.get(), 0);
        // A file without problems yields the single row "ok"; other text is a report of what is
        // broken.
        if (result != "ok") return {Verdict::Damaged, "the integrity check failed (" + FirstProblems(result) + ")"};
    }
    int32_t appId = 0;
    {
        Statement q;
        if (!q.Prepare(db, "PRAGMA application_id")) return FromError(db, sqlite3_errcode(db), "cannot read the file");
        if (sqlite3_step(q.get()) == SQLITE_ROW) appId = sqlite3_column_int(q.get(), 0);
    }
    // No tables and no application id is what a newly created file looks like. An id without
    // tables goes on to the foreign checks.
    if (tables.empty() && appId == 0) return {Verdict::Empty, {}};

    auto foreign = [&](const std::string& why) {
        std::string list;
        for (auto& t : tables) list += (list.empty() ? "" : ", ") + t;
        return CheckResult{Verdict::Damaged, "the schema is not ours (" + why + "; tables: " + (list.empty() ? "none" : list) + ")"};
    };
    // Checked before the tables, so another program's file is turned away even if it has a table
    // named prefs.
    if (appId != ApplicationId) return foreign(fmt::format("application id {:#x}", static_cast<uint32_t>(appId)));
    if (tables.size() != 1 || tables[0] != "prefs") return foreign("unexpected tables");
    std::vector<std::string> columns;
    bool keyIsPrimary = false;
    {
        Statement q;
        if (!q.Prepare(db, "PRAGMA table_info(prefs)")) return FromError(db, sqlite3_errcode(db), "cannot read the schema");
        while (sqlite3_step(q.get()) == SQLITE_ROW) {
            std::string name = Text(q.get(), 1);
            // Column 5 of table_info is the column's place in the primary key, counted from 1, and
            // 0 when it is not part of it.
            if (name == "key" && sqlite3_column_int(q.get(), 5) == 1) keyIsPrimary = true;
            columns.push_back(name);
        }
    }
    if (columns != std::vector<std::string>{"key", "kind", "value"} || !keyIsPrimary) return foreign("unexpected columns");
    return {Verdict::Ours, {}};
}

std::string CorruptStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC keeps the stamps in time order across time zone and daylight saving changes.
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return buf;
}

// Moves a damaged store to "<name>.corrupt-YYYYMMDD-HHMMSS", with any WAL and
// shared-memory files left beside it: they belong to the old file and must not meet the
// fresh one.
bool MoveAside(const std::string& path, std::string& movedTo, std::string& error) {
    std::string base = path + ".corrupt-" + CorruptStamp();
    std::string target = base;
    std::error_code ec;
    // Two moves within one second would get the same name, so "-1", "-2" and so on are tried until
    // one is free and an earlier copy is not overwritten.
    for (int n = 1; fs::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
    fs::rename(path, target, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code e2;
        if (fs::exists(path + suffix, e2)) {
            // The log keeps its suffix after the new name, so SQLite still finds it beside the
            // moved database. If it cannot be moved it is deleted, because the fresh file at the
            // old path must not pick it up.
            fs::rename(path + suffix, target + suffix, e2);
            if (e2) fs::remove(path + suffix, e2);
        }
    }
    movedTo = target;
    return true;
}

bool PrepareStatements(Store& s) {
    // IMMEDIATE takes the write lock at the start, so a busy database shows up at BEGIN and not
    // halfway through the changes.
    return s.begin.Prepare(s.db, "BEGIN IMMEDIATE") && s.commit.Prepare(s.db, "COMMIT") &&
           s.rollback.Prepare(s.db, "ROLLBACK") &&
           s.upsert.Prepare(s.db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)") &&
           s.remove.Prepare(s.db, "DELETE FROM prefs WHERE key = ?1") &&
           s.removeAll.Prepare(s.db, "DELETE FROM prefs");
}

bool CreateSchema(sqlite3* db, std::string& error) {
    // The table and the application id are set in one transaction: a file with just one of them
    // would be taken for foreign at the next open.
    std::string sql = std::string("BEGIN; ") + SchemaSql + "; PRAGMA application_id = " + std::to_string(ApplicationId) + "; COMMIT;";
    int rc = Exec(db, sql.c_str());
    if (rc != SQLITE_OK) {
        error = ErrorText(db, rc);
        // Its result is ignored, since the failure may have come before the transaction began or
        // have ended it already.
        Exec(db, "ROLLBACK");
        return false;
    }
    return true;
}

// Reads every row into the map; rows that do not hold a value of their kind are skipped.
bool LoadRows(Store& s, const std::string& path, std::string& error) {
    Statement q;
    if (!q.Prepare(s.db, "SELECT key, kind, value FROM prefs")) {
        error = ErrorText(s.db, sqlite3_errcode(s.db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        sqlite3_stmt* st = q.get();
        std::string key = Text(st, 0);
        int kind = sqlite3_column_int(st, 1);
        int type = sqlite3_column_type(st, 2);
        Value v;
        bool ok = false;
        if (kind == static_cast<int>(ValueKind::Int) && type == SQLITE_INTEGER) {
            sqlite3_int64 n = sqlite3_column_int64(st, 2);
            // Example: 3000000000 is above the int32 maximum of 2147483647, so the row is skipped
            // with a warning instead of loading a wrapped number.
            ok = n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
            v.kind = ValueKind::Int;
            v.i = static_cast<int32_t>(n);
        } else if (kind == static_cast<int>(ValueKind::Float) && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            // An integer is accepted here because the value column has no declared type, so a
            // whole number put in by another tool stays an integer.
            v.kind = ValueKind::Float;
            v.f = static_cast<float>(sqlite3_column_double(st, 2));
            ok = true;
        } else if (kind == static_cast<int>(ValueKind::String) && type == SQLITE_TEXT) {
            v.kind = ValueKind::String;
            v.s = Text(st, 2);
            ok = true;
        }
        if (ok)
            s.values[key] = std::move(v);
        else
            Log::Warning("Prefs: {}: key \"{}\" holds no valid value of kind {}; ignored", path, key, kind);
    }
    // The loop also ends on an error. Rows read up to then are already in the map, so the caller
    // clears it on failure.
    if (rc != SQLITE_DONE) {
        error = ErrorText(s.db, rc);
        return false;
    }
    return true;
}

// A file name as the path of a file: URI (%-escapes for the characters URIs reserve).
std::string UriPath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        // Spaces, control characters and non-ASCII bytes are escaped as well, one byte at a time:
        // "a b?.db" becomes "a%20b%3F.db". Slashes pass through, so the path keeps its folders.
        if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7f) out += fmt::format("%{:02X}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

// Result of TryOpen. Anything but Opened leaves the store without a database handle; Damaged means
// that the content is at fault, not access to it.
enum class OpenOutcome { Opened, Damaged, Failed };

// One attempt at opening `path`; on Damaged the caller moves the file aside and retries.
OpenOutcome TryOpen(Store& s, const std::string& path, std::string& reason, bool readOnly = false) {
    // Expects a store with no open database and an empty map, and does not set s.path; that is
    // left to the callers.
    sqlite3* db = nullptr;
    CheckResult check{Verdict::Failed, {}};
    // Read-only: first as a plain read-only file (which still sees a write-ahead log left
    // by a crash), then, when the folder has no room for the log's shared-memory file, as an
    // immutable one.
    const std::string uris[] = {"file:" + UriPath(path) + "?mode=ro", "file:" + UriPath(path) + "?immutable=1"};
    // A writable open gets one attempt; a read-only one moves to the second URI when the first
    // cannot be opened or checked.
    for (int attempt = 0; attempt < (readOnly ? 2 : 1); ++attempt) {
        int rc = readOnly ? sqlite3_open_v2(uris[attempt].c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                          : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            reason = ErrorText(db, rc);
            // SQLite usually hands out a handle even when opening fails, so it has to be closed;
            // closing null is allowed.
            sqlite3_close_v2(db);
            db = nullptr;
            continue;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        // Stored before the check, so CloseDb can clean up on each of the failure paths below.
        s.db = db;
        check = CheckDatabase(db);
        // Any definite verdict ends the attempts, Damaged included: another way of opening would
        // not mend the content.
        if (check.verdict != Verdict::Failed) break;
        reason = check.reason;
        s.CloseDb();
        db = nullptr;
    }
    if (!db) return OpenOutcome::Failed;

    if (check.verdict == Verdict::Damaged || check.verdict == Verdict::Failed) {
        reason = check.reason;
        s.CloseDb();
        return check.verdict == Verdict::Damaged ? OpenOutcome::Damaged : OpenOutcome::Failed;
    }
    if (readOnly) {
        std::string error;
        if (check.verdict == Verdict::Empty) {
            // A read-only open cannot create the table, so an empty file is an error here, while
            // the writable path turns it into a new store.
            reason = "the file holds no store";
            s.CloseDb();
            return OpenOutcome::Failed;
        }
        if (!LoadRows(s, path, error)) {
            reason = "cannot read the values: " + error;
            s.values.clear();
            s.CloseDb();
            return OpenOutcome::Failed;
        }
        s.readOnly = true;
        return OpenOutcome::Opened;
    }
    // WAL: a commit appends to the log, so a crash mid-commit leaves the last commit whole.
    // NORMAL sync keeps every commit through a process crash; only a power cut can lose
    // the most recent ones, never consistency.
    {
        Statement q;
        std::string mode;
        if (q.Prepare(db, "PRAGMA journal_mode = WAL") && sqlite3_step(q.get()) == SQLITE_ROW)
            mode = Text(q.get(), 0);
        // Not fatal: the store goes on in the journal mode SQLite granted, and the warning names
        // it.
        if (mode != "wal") Log::Warning("Prefs: {}: write-ahead log not available (journal mode {})", path, mode.empty() ? "unknown" : mode);
    }
    Exec(db, "PRAGMA synchronous = NORMAL");
    std::string error;
    if (check.verdict == Verdict::Empty && !CreateSchema(db, error)) {
        reason = "cannot create the table: " + error;
        s.CloseDb();
        return OpenOutcome::Failed;
    }
    if (!PrepareStatements(s)) {
        reason = "cannot prepare statements: " + ErrorText(db, sqlite3_errcode(db));
        s.CloseDb();
        return OpenOutcome::Failed;
    }
    if (!LoadRows(s, path, error)) {
        // Damage in the table may come to light only while its rows are read; it is reported like
        // damage found by the check, so the file can still be moved aside.
        bool damaged = IsDamageCode(sqlite3_extended_errcode(db));
        reason = "cannot read the values: " + error;
        // Rows loaded before the error must not mix with those of a later attempt.
        s.values.clear();
        s.CloseDb();
        return damaged ? OpenOutcome::Damaged : OpenOutcome::Failed;
    }
    return OpenOutcome::Opened;
}

void ResetMemory(Store& s) {
    s.values.clear();
    s.dirty.clear();
    s.clearAll = false;
    s.lastSaveFailed = false;
    s.lastError.clear();
    s.reopenPath.clear();
}

// ---------------------------------------------------------------- commit

bool BindKey(Statement& st, const std::string& key) {
    // SQLITE_STATIC means SQLite does not copy the key, so the string has to stay unchanged until
    // Run has stepped the statement and cleared the bindings.
    return sqlite3_bind_text(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) == SQLITE_OK;
}

int WriteAll(Store& s) {
    int rc = s.begin.Run();
    // BEGIN fails here when another connection holds the write lock beyond the busy timeout.
    // Nothing has been changed and no transaction is open.
    if (rc != SQLITE_DONE) return rc;
    // The wipe comes before the dirty keys: after DeleteAll and SetInt("a", 1), all rows are
    // deleted and then "a" is inserted. The other order would lose "a".
    if (s.clearAll && (rc = s.removeAll.Run()) != SQLITE_DONE) return rc;
    for (const std::string& key : s.dirty) {
        auto it = s.values.find(key);
        // A dirty key missing from the map was deleted since the last commit. Looking at the map
        // now, not at a list of operations, means several changes to one key cost one statement.
        if (it == s.values.end()) {
            BindKey(s.remove, key);
            rc = s.remove.Run();
        } else {
            const Value& v = it->second;
            sqlite3_stmt* st = s.upsert.get();
            BindKey(s.upsert, key);
            sqlite3_bind_int(st, 2, static_cast<int>(v.kind));
            switch (v.kind) {
                case ValueKind::Int: sqlite3_bind_int(st, 3, v.i); break;
                case ValueKind::Float: sqlite3_bind_double(st, 3, static_cast<double>(v.f)); break;
                case ValueKind::String:
                    sqlite3_bind_text(st, 3, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
                    break;
            }
            rc = s.upsert.Run();
        }
        // Returns with the transaction still open; Commit rolls it back.
        if (rc != SQLITE_DONE) return rc;
    }
    return s.commit.Run();
}

// Commits in one transaction; on failure everything stays pending for the next try.
bool ReopenForWriting(Store& s, std::string& error);

bool Commit(Store& s, bool quiet) {
    // With nothing pending no statement runs, so frequent calls to Save cost little.
    if (s.dirty.empty() && !s.clearAll) return true;
    // Tested before the memory-only case below, which also has no handle but drops its pending
    // marks. Here they have to stay until the file can be opened.
    if (!s.db && !s.reopenPath.empty()) {
        std::string error;
        if (!ReopenForWriting(s, error)) {
            if (!quiet && (!s.lastSaveFailed || error != s.lastError))
                Log::Error("Prefs: {}: cannot open the save store for writing ({}); the values are kept in memory and retried",
                           s.reopenPath, error);
            s.lastSaveFailed = true;
            s.lastError = error;
            return false;
        }
    }
    if (!s.db || s.readOnly) {  // memory-only or read-only store: nothing to write to
        // The changed values remain readable in the map for this run; just the marks go, so
        // HasPendingWrites turns false.
        s.dirty.clear();
        s.clearAll = false;
        return true;
    }
    int rc = WriteAll(s);
    if (rc == SQLITE_DONE) {
        s.dirty.clear();
        s.clearAll = false;
        if (s.lastSaveFailed && !quiet) Log::Info("Prefs: {}: values committed again", s.path.empty() ? ":memory:" : s.path);
        s.lastSaveFailed = false;
        s.lastError.clear();
        return true;
    }
    std::string error = ErrorText(s.db, rc);
    // Some errors, such as a full disk, can make SQLite roll back by itself. Autocommit is off
    // only while a transaction is open, so this sends ROLLBACK when there is still one to end.
    if (!sqlite3_get_autocommit(s.db)) s.rollback.Run();
    // A lasting failure (read-only, disk full) would repeat every frame: log it once.
    if (!quiet && (!s.lastSaveFailed || error != s.lastError))
        Log::Error("Prefs: {}: cannot commit {} change(s): {}; the values are kept in memory and retried",
                   s.path.empty() ? ":memory:" : s.path, s.dirty.size() + (s.clearAll ? 1 : 0), error);
    s.lastSaveFailed = true;
    s.lastError = error;
    return false;
}

void Store::CommitQuietly() { Commit(*this, true); }

// Opens the file of a store that could only be read, keeping the values and pending writes
// of this run (they started from the file's values, which nothing else has changed).
bool ReopenForWriting(Store& s, std::string& error) {
    // The run's state is set aside because TryOpen loads the file's rows into s.values and clears
    // it on some failures.
    auto values = std::move(s.values);
    auto dirty = std::move(s.dirty);
    const bool clearAll = s.clearAll;
    // A moved-from map has no guaranteed content, so it is emptied before rows are loaded into it.
    s.values.clear();
    const OpenOutcome outcome = TryOpen(s, s.reopenPath, error);
    // Put back on success and failure alike. On success this replaces the rows just loaded, and
    // Commit goes on to write the dirty keys.
    s.values = std::move(values);
    s.dirty = std::move(dirty);
    s.clearAll = clearAll;
    if (outcome != OpenOutcome::Opened) return false;
    s.path = s.reopenPath;
    s.reopenPath.clear();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- Prefs

bool Prefs::Open(const std::string& path) {
    Close();
    Store& s = S();
    std::string reason;
    OpenOutcome outcome = TryOpen(s, path, reason);
    if (outcome == OpenOutcome::Damaged) {
        std::string movedTo, moveError;
        if (!MoveAside(path, movedTo, moveError)) {
            Log::Error("Prefs: save store {} is unusable ({}) and cannot be moved aside ({}); values are kept in memory only",
                       path, reason, moveError);
            return false;
        }
        Log::Error("Prefs: save store {} is unusable ({}); moved it to {} and starting from an empty store", path,
                   reason, movedTo);
        // The damaged file is gone from this path, so this attempt creates a new one and, if it
        // works, ends with an empty map.
        outcome = TryOpen(s, path, reason);
    }
    std::string readReason;
    std::error_code ec;
    // The reason of the first failure is kept apart from readReason, so the log tells why writing
    // failed.
    if (outcome == OpenOutcome::Failed && fs::exists(path, ec) && TryOpen(s, path, readReason, true) == OpenOutcome::Opened) {
        // Readable but not writable now (a full disk): play on from its values and retry.
        s.CloseDb();
        // CloseDb has cleared the handle and the read-only flag but not the values, so the next
        // Commit with changes takes the reopen branch.
        s.reopenPath = path;
        s.lastSaveFailed = true;
        // Recorded as already reported, so a retry that fails with the same text is not logged
        // again.
        s.lastError = reason;
        Log::Error("Prefs: cannot open save store {} for writing ({}); its values are read and saving is retried", path,
                   reason);
        return false;
    }
    if (outcome != OpenOutcome::Opened) {
        Log::Error("Prefs: cannot open save store {} ({}); values are kept in memory only", path, reason);
        return false;
    }
    s.path = path;
    return true;
}

bool Prefs::OpenReadOnly(const std::string& path) {
    Close();
    Store& s = S();
    std::string reason;
    if (TryOpen(s, path, reason, true) != OpenOutcome::Opened) {
        Log::Error("Prefs: cannot read save store {} ({}); values are kept in memory only", path, reason);
        // TryOpen has left the store without a database; this gives the rest of the run a working
        // one in memory.
        OpenInMemory();
        return false;
    }
    s.path = path;
    return true;
}

void Prefs::OpenInMemory() {
    Close();
    Store& s = S();
    std::string error;
    if (sqlite3_open_v2(":memory:", &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        !CreateSchema(s.db, error) || !PrepareStatements(s)) {
        Log::Error("Prefs: cannot create an in-memory database ({}); using a plain map", ErrorText(s.db, sqlite3_errcode(s.db)));
        // Without a handle, setters and getters still work on the map, and Commit just drops the
        // pending marks.
        s.CloseDb();
    }
}

void Prefs::Close() {
    Store& s = S();
    // Comes first because it needs the values, the path and the open statements that the next
    // lines take away. A store waiting in reopenPath gets one more try here.
    Commit(s, false);
    s.CloseDb();
    s.path.clear();
    ResetMemory(s);
}

bool Prefs::IsOpen() { return S().db != nullptr; }
bool Prefs::IsReadOnly() { return S().readOnly; }
const std::string& Prefs::Path() { return S().path; }

int Prefs::GetInt(const std::string& key, int defaultValue) {
    auto& v = S().values;
    auto it = v.find(key);
    // A key stored under another kind gives the default, with no conversion: GetInt on a value set
    // by SetFloat returns defaultValue.
    return it != v.end() && it->second.kind == ValueKind::Int ? it->second.i : defaultValue;
}

float Prefs::GetFloat(const std::string& key, float defaultValue) {
    auto& v = S().values;
    auto it = v.find(key);
    return it != v.end() && it->second.kind == ValueKind::Float ? it->second.f : defaultValue;
}

std::string Prefs::GetString(const std::string& key, const std::string& defaultValue) {
    auto& v = S().values;
    auto it = v.find(key);
    return it != v.end() && it->second.kind == ValueKind::String ? it->second.s : defaultValue;
}

namespace {
// Common path of the three setters. The change is visible to getters at once and reaches the file
// with the next commit.
void Put(const std::string& key, Value v) {
    Store& s = S();
    auto it = s.values.find(key);
    if (it != s.values.end()) {
        if (it->second.SameAs(v)) return;  // an unchanged value costs no commit
        it->second = std::move(v);
    } else {
        s.values.emplace(key, std::move(v));
    }
    s.dirty.insert(key);
}
}  // namespace

void Prefs::SetInt(const std::string& key, int value) {
    Value v;
    v.kind = ValueKind::Int;
    v.i = value;
    Put(key, std::move(v));
}

void Prefs::SetFloat(const std::string& key, float value) {
    Value v;
    v.kind = ValueKind::Float;
    v.f = value;
    Put(key, std::move(v));
}

void Prefs::SetString(const std::string& key, const std::string& value) {
    Value v;
    v.kind = ValueKind::String;
    v.s = value;
    Put(key, std::move(v));
}

bool Prefs::HasKey(const std::string& key) { return S().values.count(key) != 0; }

bool Prefs::KindOf(const std::string& key, Kind& out) {
    auto it = S().values.find(key);
    // A missing key leaves out untouched, so callers have to check the result before using it.
    if (it == S().values.end()) return false;
    switch (it->second.kind) {
        case ValueKind::Int: out = Kind::Int; break;
        case ValueKind::Float: out = Kind::Float; break;
        case ValueKind::String: out = Kind::String; break;
    }
    return true;
}

void Prefs::DeleteKey(const std::string& key) {
    Store& s = S();
    // Deleting an absent key marks nothing and so causes no commit. For a present one, the mark
    // without a map entry is what tells WriteAll to delete the row.
    if (s.values.erase(key)) s.dirty.insert(key);
}

std::vector<std::string> Prefs::Keys() {
    std::vector<std::string> keys;
    for (auto& [key, value] : S().values) keys.push_back(key);
    // The hash map has no stable order; sorting gives the same list for the same keys.
    std::sort(keys.begin(), keys.end());
    return keys;
}

void Prefs::DeleteAll() {
    Store& s = S();
    s.values.clear();
    // Earlier marks are covered by the wipe, so they are dropped; keys set from here on are marked
    // anew and written after it.
    s.dirty.clear();
    s.clearAll = true;
}

void Prefs::Save() { Commit(S(), false); }
bool Prefs::HasPendingWrites() { return !S().dirty.empty() || S().clearAll; }
bool Prefs::LastSaveFailed() { return S().lastSaveFailed; }

}  // namespace engine
