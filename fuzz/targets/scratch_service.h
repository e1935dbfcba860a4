#pragma once
// askew-services' request handlers over a scratch SQLite database, for the fuzz targets of
// its routes: the storage, tokens and accounts a real process wires together, with no
// rate limit, and a second connection that reads the tables as they are.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "server/accounts.h"
#include "server/api.h"
#include "server/platform_storage.h"
#include "server/score_queue.h"
#include "server/storage.h"

namespace askew::fuzz {

struct ScratchService {
    std::filesystem::path dir = scratchFolder();
    std::unique_ptr<server::SqlDatabase> reader = server::openSqlite(databaseFile());
    std::unique_ptr<server::SqlConnection> reading = reader->connect();
    server::Storage storage{server::openSqlite(databaseFile())};
    server::TokenSigner signer{server::TokenSigner::Key{}};
    server::IdentityService identities{storage, signer, 900};
    server::QueueWriter queue{storage, 1};
    server::Metrics metrics;
    server::RateLimiter limiter{0, 0};
    server::PlatformStorage platform{storage};
    server::AccountService accounts{platform, signer, server::AccountLimits{}, server::passwordCost("min")};
    server::ApiContext ctx{storage, identities, queue, nullptr, metrics, limiter,
                           server::ApiOptions{}};

    ScratchService() {
        server::setLogQuiet(true);
        ctx.platform = &platform;
        ctx.accounts = &accounts;
    }
    ~ScratchService() { std::filesystem::remove_all(dir); }
    ScratchService(const ScratchService&) = delete;
    ScratchService& operator=(const ScratchService&) = delete;

    int64_t rows(const std::string& table) {
        return std::stoll(*reading->query("SELECT COUNT(*) FROM " + table)[0][0]);
    }
    // Moves on whenever another connection commits a change to the database: equal
    // before and after a request, and the request stored nothing.
    int64_t dataVersion() { return std::stoll(*reading->query("PRAGMA data_version")[0][0]); }

  private:
    static std::filesystem::path scratchFolder() {
        // Shared memory when there is some: every accepted write is a commit.
        const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        const auto dir = base / ("askew-fuzz-service-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }
    std::string databaseFile() const { return (dir / "db.sqlite3").string(); }
};

}  // namespace askew::fuzz
