#pragma once
// The one seam between the service and its database engines: a connection that runs SQL
// with bound parameters and hands back rows of text. Statements use $1, $2, … placeholders
// on every engine; no value is ever pasted into a statement's text.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace askew::server {

enum class Dialect { sqlite, postgres };

using SqlParam = std::variant<int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

// A failed statement or connection. Transient failures (a lost connection, a deadlock, a
// serialization failure, a lock or statement timeout, a busy database) may pass when the
// same work is tried again; the others (a broken constraint, a value the column refuses)
// fail the same way every time.
struct SqlError : std::runtime_error {
    explicit SqlError(const std::string& what, bool mayPass = true)
        : std::runtime_error(what), transient(mayPass) {}
    bool transient;
};

// PostgreSQL cuts a text at a NUL and SQLite keeps it whole: neither engine is given one,
// whichever route let it through.
inline void refuseNulTexts(const std::vector<SqlParam>& params) {
    for (const SqlParam& p : params)
        if (const auto* s = std::get_if<std::string>(&p); s != nullptr && s->find('\0') != std::string::npos)
            throw SqlError("a text holds a NUL character", false);
}

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    virtual Dialect dialect() const = 0;
    // A write transaction takes the write lock at once (SQLite), so two writers never
    // deadlock on an upgrade.
    virtual void begin(bool write) = 0;
    // The next transaction's commit may return before it is on the disk; the next commit
    // that waits for the disk takes it there. Only for rows that can be derived again from
    // rows already durable, should they be lost with the power.
    virtual void deferNextSync() {}
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual std::vector<SqlRow> query(const std::string& sql,
                                      const std::vector<SqlParam>& params = {}) = 0;
    // Several statements without parameters (schema changes).
    virtual void script(const std::string& sql) = 0;
};

// Opens connections to one database.
class SqlDatabase {
  public:
    virtual ~SqlDatabase() = default;
    virtual Dialect dialect() const = 0;
    virtual std::unique_ptr<SqlConnection> connect() = 0;
    // Where it lives, without any password, for the log.
    virtual std::string describe() const = 0;
};

// SQLite file in WAL mode.
std::unique_ptr<SqlDatabase> openSqlite(const std::string& path);
// A libpq connection string or postgresql:// address.
std::unique_ptr<SqlDatabase> openPostgres(const std::string& address);

}  // namespace askew::server
