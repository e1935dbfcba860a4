#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/sql.h"

namespace askew::server {
namespace {

constexpr auto kBusyWait = std::chrono::seconds(10);
// WAL pages past which the checkpointer copies them into the database (SQLite's own default).
constexpr int kCheckpointPages = 1000;

// One writer at a time, the others waiting their turn for at most so long. The checkpointer
// goes first once it asks: under a steady stream of writers an unordered wait could pass it
// over until the stream stops, and the WAL would grow all that time.
class WriterTurn {
  public:
    bool take(std::chrono::milliseconds patience, bool first = false) {
        std::unique_lock lock(mutex_);
        if (first) ++firstWaiting_;
        const bool got = free_.wait_for(lock, patience, [this, first] {
            return !taken_ && (first || firstWaiting_ == 0);
        });
        if (first) --firstWaiting_;
        if (got) taken_ = true;
        else if (first) free_.notify_all();  // the writers it held back may go
        return got;
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            taken_ = false;
        }
        // Writers and the checkpointer wait on different conditions.
        free_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool taken_ = false;
    int firstWaiting_ = 0;
};

// What the connections of this process to one file share. Writers take turns on a mutex
// here rather than in SQLite's busy handler, which sleeps in steps of up to 100 ms: the next
// writer starts the moment the last one commits. And the WAL is copied back into the
// database on a thread of its own: SQLite would do it inside the commit that passed the
// mark, and the publishes that commit carried would wait for it.
class SqliteFile {
  public:
    explicit SqliteFile(std::string path) : path_(std::move(path)) {}
    ~SqliteFile() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        due_.notify_all();
        if (checkpointer_.joinable()) checkpointer_.join();
    }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    const std::string& path() const { return path_; }
    WriterTurn& writer() { return writer_; }

    // After a commit that left `pages` in the WAL: a checkpoint each time it has grown by
    // the mark.
    void committed(int pages) {
        {
            std::lock_guard lock(mutex_);
            if (pages < askedAt_) askedAt_ = 0;  // the WAL started afresh
            if (stopping_ || pages < askedAt_ + kCheckpointPages) return;
            askedAt_ = pages;
            asked_ = true;
            if (!checkpointer_.joinable()) checkpointer_ = std::thread([this] { checkpoints(); });
        }
        due_.notify_one();
    }

  private:
    void checkpoints();

    const std::string path_;
    WriterTurn writer_;
    std::mutex mutex_;
    std::condition_variable due_;
    bool asked_ = false, stopping_ = false;
    int askedAt_ = 0;  // the WAL's pages when the last checkpoint was asked for
    std::thread checkpointer_;
};

sqlite3* openFile(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw SqlError("cannot open " + path + ": " + why);
    }
    // Another process on the same file still waits in SQLite's busy handler.
    sqlite3_busy_timeout(db, static_cast<int>(std::chrono::milliseconds(kBusyWait).count()));
    return db;
}

void SqliteFile::checkpoints() {
    sqlite3* db = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
        due_.wait(lock, [this] { return stopping_ || asked_; });
        if (stopping_) break;
        asked_ = false;
        lock.unlock();
        try {
            if (db == nullptr) {
                db = openFile(path_);
                // A connection knows the file is in WAL mode only once it has looked.
                sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
                // Writers may be waiting on it: a long reader costs a later try, not a stall.
                sqlite3_busy_timeout(db, 100);
            }
            // Most of the WAL is copied while writers go on; then they wait while the few
            // pages they added meanwhile are copied and the readers still on the WAL finish,
            // so that the next writer starts it from the beginning (with passive copies
            // alone and a reader always on it, it would grow without end).
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (writer_.take(kBusyWait, /*first=*/true)) {
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
                writer_.give();
            }
        } catch (const SqlError&) {
            // Tried again after the next commit past the mark; the WAL keeps every commit meanwhile.
        }
        lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);
}

class SqliteConnection final : public SqlConnection {
  public:
    explicit SqliteConnection(std::shared_ptr<SqliteFile> file) : file_(std::move(file)) {
        const std::string& path = file_->path();
        db_ = openFile(path);
        try {
            // WAL lets readers run beside the one writer; FULL makes every commit durable
            // before the caller is answered, even across a power cut.
            script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
        // In place of SQLite's checkpoint inside the commit (see SqliteFile).
        sqlite3_wal_hook(
            db_,
            [](void* owner, sqlite3*, const char*, int pages) {
                static_cast<SqliteFile*>(owner)->committed(pages);
                return SQLITE_OK;
            },
            file_.get());
    }
    ~SqliteConnection() override {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
        endWriting();
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Dialect dialect() const override { return Dialect::sqlite; }
    void begin(bool write) override {
        if (!write) return script("BEGIN");
        if (!file_->writer().take(kBusyWait)) throw SqlError("database is locked", true);
        writing_ = true;
        try {
            script("BEGIN IMMEDIATE");
        } catch (...) {
            endWriting();
            throw;
        }
    }
    void deferNextSync() override {
        script("PRAGMA synchronous=NORMAL");
        deferred_ = true;
    }
    void commit() override {
        script("COMMIT");
        endWriting();
        fullSync();
    }
    void rollback() override {
        struct Ends {
            SqliteConnection& c;
            ~Ends() { c.endWriting(); }
        } ends{*this};
        if (!sqlite3_get_autocommit(db_)) script("ROLLBACK");
        fullSync();
    }

    std::vector<SqlRow> query(const std::string& sql,
                              const std::vector<SqlParam>& params) override {
        refuseNulTexts(params);
        sqlite3_stmt* stmt = prepared(sql);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) continue;  // a parameter the statement does not use
            int rc;
            if (const auto* n = std::get_if<int64_t>(&params[i])) {
                rc = sqlite3_bind_int64(stmt, index, *n);
            } else {
                const std::string& s = std::get<std::string>(params[i]);
                rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()),
                                       SQLITE_TRANSIENT);
            }
            check(rc);
        }
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(stmt);
                check(rc);
            }
            SqlRow row;
            const int n = sqlite3_column_count(stmt);
            row.reserve(static_cast<std::size_t>(n));
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.emplace_back(std::string(text, static_cast<std::size_t>(
                                                           sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    // Statements run in order up to the first failure; earlier ones stay in effect unless a
    // surrounding transaction is rolled back.
    void script(const std::string& sql) override {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const std::string why = error != nullptr ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw SqlError(why, transient(rc));
        }
    }

  private:
    // Back to every commit on the disk before it returns. Should this fail the transaction
    // fails with it, and a connection whose transaction failed is closed, never reused.
    void fullSync() {
        if (!deferred_) return;
        script("PRAGMA synchronous=FULL");
        deferred_ = false;
    }
    void endWriting() {
        if (writing_) file_->writer().give();
        writing_ = false;
    }
    sqlite3_stmt* prepared(const std::string& sql) {
        const auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr));
        statements_.emplace(sql, stmt);
        return stmt;
    }
    void check(int rc) const {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw SqlError(sqlite3_errmsg(db_), transient(rc));
    }
    // A broken constraint, a value of the wrong type or size fails the same way again;
    // busy, locked, I/O and the rest may pass.
    static bool transient(int rc) {
        switch (rc & 0xff) {
            case SQLITE_CONSTRAINT:
            case SQLITE_MISMATCH:
            case SQLITE_TOOBIG:
            case SQLITE_RANGE:
                return false;
            default:
                return true;
        }
    }

    std::shared_ptr<SqliteFile> file_;
    sqlite3* db_ = nullptr;
    bool writing_ = false, deferred_ = false;
    std::map<std::string, sqlite3_stmt*> statements_;
};

class SqliteDatabase final : public SqlDatabase {
  public:
    explicit SqliteDatabase(std::string path) : file_(std::make_shared<SqliteFile>(std::move(path))) {}
    Dialect dialect() const override { return Dialect::sqlite; }
    std::unique_ptr<SqlConnection> connect() override { return std::make_unique<SqliteConnection>(file_); }
    std::string describe() const override { return "sqlite:" + file_->path(); }

  private:
    std::shared_ptr<SqliteFile> file_;
};

}  // namespace

// Does not touch the file; a bad path shows up at the first connect().
std::unique_ptr<SqlDatabase> openSqlite(const std::string& path) {
    return std::make_unique<SqliteDatabase>(path);
}

}  // namespace askew::server
