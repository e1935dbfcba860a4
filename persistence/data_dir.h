#pragma once
// Where the save file and the settings stores live.

#include <filesystem>
#include <optional>
#include <string>

namespace askew {

// The per-user data folder, first of: the --data-dir flag's value, $ASKEW_DATA_DIR,
// $XDG_DATA_HOME/askew-chess (absolute values only, as XDG asks), ~/.local/share/askew-chess.
// Nothing when none can be found (no flag, no variables, no home). The folder is not created.
std::optional<std::filesystem::path> dataDirectory(const std::optional<std::string>& flag);

}  // namespace askew
