// askew-tool's position arguments: each input line is one command-line argument (POSITION,
// --side, --moves …). Bad arguments are refused with a UsageError; a board that is accepted
// writes out as 64 codes that read back to the same placement.

#include <string>
#include <vector>

#include "fuzz/targets/check.h"
#include "tools/command.h"
#include "tools/position_args.h"

using namespace askew;
using namespace askew::tool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            words.emplace_back();
        else
            words.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    cgBoard board;
    try {
        const Args args(static_cast<int>(argv.size()), argv.data(), 0, {});
        board = boardFromArgs(args);
    } catch (const UsageError& e) {
        FUZZ_CHECK(!e.message.empty());
        return 0;
    }
    std::string codes;
    for (int8_t c : board.squares()) codes += std::to_string(c) + ",";
    codes.pop_back();
    const cgBoard again = parsePosition(codes);
    FUZZ_CHECK(again.squares() == board.squares());
    return 0;
}
