#pragma once
// Runs askew-tool (or the game) as a child process (no shell) and collects what it printed.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace askew::test {

struct ToolRun {
    int exitCode = -1;  // 128 + signal number when the tool was killed by a signal
    std::string out;
    std::string err;
};

// `home` becomes the child's HOME, with ASKEW_DATA_DIR and XDG_DATA_HOME removed, so the
// program can never reach a real profile; `extraEnv` entries ("NAME=value") are added.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& home, const std::vector<std::string>& extraEnv = {});

#ifdef ASKEW_TOOL_PATH
inline ToolRun runTool(const std::vector<std::string>& args, const std::filesystem::path& home) {
    return runProgram(ASKEW_TOOL_PATH, args, home);
}
#endif

}  // namespace askew::test
