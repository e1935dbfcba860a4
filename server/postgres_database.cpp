#include <pqxx/pqxx>

#include <map>
#include <string>

#include "server/sql.h"

namespace askew::server {
namespace {

class PostgresConnection final : public SqlConnection {
  public:
    explicit PostgresConnection(const std::string& address) try : conn_(address) {
    } catch (const std::exception& e) {
        throw SqlError(std::string("cannot connect to PostgreSQL: ") + e.what());
    }

    Dialect dialect() const override { return Dialect::postgres; }
    // Reads run without BEGIN and COMMIT: at read committed every statement sees its own
    // snapshot inside a transaction too, so the two round trips would buy nothing.
    void begin(bool write) override {
        if (write) {
            work_ = std::make_unique<pqxx::work>(conn_);
        } else {
            work_ = std::make_unique<pqxx::nontransaction>(conn_);
        }
    }
    void commit() override {
        try {
            run([&] { work_->commit(); });
        } catch (...) {
            work_.reset();
            throw;
        }
        work_.reset();
    }
    void rollback() override {
        if (work_) work_->abort();
        work_.reset();
    }

    std::vector<SqlRow> query(const std::string& sql,
                              const std::vector<SqlParam>& params) override {
        refuseNulTexts(params);
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (const SqlParam& p : params) {
            if (const auto* n = std::get_if<int64_t>(&p)) {
                texts.push_back(std::to_string(*n));
            } else {
                texts.push_back(std::get<std::string>(p));
            }
        }
        std::vector<SqlRow> rows;
        run([&] {
            // Outside begin() a statement commits by itself.
            const bool own = !work_;
            if (own) work_ = std::make_unique<pqxx::nontransaction>(conn_);
            const pqxx::result r = execute(sql, texts);
            rows.reserve(r.size());
            for (const auto& row : r) {
                SqlRow out;
                out.reserve(row.size());
                for (const auto& field : row) {
                    if (field.is_null()) {
                        out.emplace_back();
                    } else {
                        out.emplace_back(std::string(field.c_str(), field.size()));
                    }
                }
                rows.push_back(std::move(out));
            }
            if (own) {
                work_->commit();
                work_.reset();
            }
        });
        return rows;
    }

    void script(const std::string& sql) override {
        run([&] {
            if (work_) {
                work_->exec(sql);
            } else {
                pqxx::nontransaction n(conn_);
                n.exec(sql);
            }
        });
    }

  private:
    // Each statement with parameters is parsed and planned once per connection. Statements
    // built from a variable list (a friends filter) have a bounded number of forms; past
    // kMaxPrepared the rest run unnamed, parsed each time.
    pqxx::result execute(const std::string& sql, const std::vector<std::string>& texts) {
        if (texts.empty()) return work_->exec(sql);  // savepoints and the like
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            if (statements_.size() >= kMaxPrepared)
                return work_->exec_params(sql, pqxx::prepare::make_dynamic_params(texts));
            const std::string name = "s" + std::to_string(statements_.size());
            conn_.prepare(name, sql);
            it = statements_.emplace(sql, name).first;
        }
        return work_->exec_prepared(it->second, pqxx::prepare::make_dynamic_params(texts));
    }

    // A failed statement leaves the transaction open, so the caller may roll back to a
    // savepoint; a broken connection ends it. Data exceptions (class 22) and broken
    // constraints (class 23) come from the values and fail again on a retry; every other
    // failure (deadlock, serialization, timeouts, shutdown, lost link) may pass.
    template <class F>
    void run(F&& f) {
        try {
            f();
        } catch (const pqxx::sql_error& e) {
            const std::string& state = e.sqlstate();
            const bool fromValues = state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0;
            throw SqlError(e.what(), !fromValues);
        } catch (const pqxx::failure& e) {
            work_.reset();
            throw SqlError(e.what());
        }
    }

    static constexpr std::size_t kMaxPrepared = 500;
    pqxx::connection conn_;
    std::unique_ptr<pqxx::transaction_base> work_;
    std::map<std::string, std::string> statements_;
};

// The address with any password blanked, for the log.
std::string withoutPassword(const std::string& address) {
    const auto scheme = address.find("://");
    const auto at = address.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme) return address;
    const auto colon = address.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return address;
    return address.substr(0, colon + 1) + "***" + address.substr(at);
}

class PostgresDatabase final : public SqlDatabase {
  public:
    explicit PostgresDatabase(std::string address) : address_(std::move(address)) {}
    Dialect dialect() const override { return Dialect::postgres; }
    std::unique_ptr<SqlConnection> connect() override {
        return std::make_unique<PostgresConnection>(address_);
    }
    std::string describe() const override { return withoutPassword(address_); }

  private:
    std::string address_;
};

}  // namespace

std::unique_ptr<SqlDatabase> openPostgres(const std::string& address) {
    return std::make_unique<PostgresDatabase>(address);
}

}  // namespace askew::server
