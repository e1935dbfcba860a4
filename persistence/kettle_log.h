#pragma once
// The log lines of the service facades: "[KETTLE] (facade : operation) text".

#include <string>
#include <string_view>

#include "platform/log.h"

namespace askew {

inline void kettleLog(LogLevel level, std::string_view facade, std::string_view operation,
                      std::string_view text) {
    log(level, "[KETTLE] (" + std::string(facade) + " : " + std::string(operation) + ") " +
                   std::string(text));
}

}  // namespace askew
