#pragma once
// Storage on each engine: a fresh SQLite file per test, and one throw-away PostgreSQL
// cluster per test program (skipped when PostgreSQL is not installed).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/storage.h"
#include "tests/support/service_process.h"

namespace askew::test {

inline std::string sharedPostgres() {
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string address;
    if (!cluster) {
        cluster = std::make_unique<PostgresCluster>();
        address = cluster->createDatabase("askew_unit");
    }
    return address;
}

class StorageTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgres" && !PostgresCluster::available())
            GTEST_SKIP() << "PostgreSQL is not installed";
        reopen();
    }
    server::Storage& storage() { return *storage_; }
    // A new Storage on the same database, migrating it as a restart would.
    void reopen() {
        storage_.reset();
        storage_ = std::make_unique<server::Storage>(
            GetParam() == "postgres" ? server::openPostgres(sharedPostgres())
                                     : server::openSqlite((dir_.path() / "test.sqlite3").string()));
    }
    // Names unique to this test, as the PostgreSQL database is shared by the program.
    std::string unique(const std::string& base) const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = base + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        return name;
    }

  private:
    TempDir dir_;
    std::unique_ptr<server::Storage> storage_;
};

inline std::string engineName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

}  // namespace askew::test
