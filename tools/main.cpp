// askew-tool: the rules, the engine, armies and seeds from the command line.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/log.h"

#include "tools/command.h"

int main(int argc, char** argv) {
    using namespace askew::tool;
    auto usage = [] {
        std::fprintf(stderr, "usage: askew-tool COMMAND [ARGS] [--json] [--verbose]\n");
        for (const auto& [name, c] : registry()) std::fprintf(stderr, "  %s\n", c.usage);
    };
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
        usage();
        return argc < 2 ? 2 : 0;
    }
    const auto it = registry().find(argv[1]);
    if (it == registry().end()) {
        // One line, so scripts that relay the error show just the problem.
        std::fprintf(stderr, "askew-tool: unknown command %s (askew-tool help lists them)\n",
                     quotedInput(argv[1]).c_str());
        return 2;
    }
    // Progress lines ("Board generated in N attempts") only with --verbose, which any command
    // takes: output meant for a pipe or a parser stays just that.
    std::vector<char*> kept(argv, argv + argc);
    const auto verbose = std::find_if(kept.begin() + 2, kept.end(),
                                      [](const char* a) { return std::string(a) == "--verbose"; });
    if (verbose != kept.end())
        kept.erase(verbose);
    else
        askew::setLogSink([](askew::LogLevel level, std::string_view line) {
            if (level == askew::LogLevel::Info) return;
            std::fprintf(stderr, "%s%.*s\n", level == askew::LogLevel::Error ? "error: " : "warning: ",
                         static_cast<int>(line.size()), line.data());
        });
    try {
        const Args args(static_cast<int>(kept.size()), kept.data(), 2, it->second.flags);
        return it->second.run(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "askew-tool %s: %s\n", argv[1], oneLine(e.message).c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "askew-tool %s: %s\n", argv[1], oneLine(e.what()).c_str());
        return 2;
    }
}
