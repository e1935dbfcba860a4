// The parts of askew-tool every command shares: arguments, the command registry, JSON output.

#include <algorithm>
#include <iostream>

#include "tools/command.h"

namespace askew::tool {

namespace {
// Gives the commands their common plumbing: it turns argv into positionals and options, makes
// error text printable, and holds the table of commands. The Args constructor sorts the words
// first, then each command asks for values and rejects names it doesn't know; bad input ends in a
// thrown UsageError. Quoted input and whole messages share one byte escaper, so a newline or a
// non-ASCII byte in them comes out as visible ASCII.
void appendEscaped(std::string& out, unsigned char c) {
    static const char* kHex = "0123456789abcdef";
    if (c == '\n') {
        out += "\\n";
    } else if (c == '\t') {
        out += "\\t";
    } else if (c == '\r') {
        out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    } else {
        out += static_cast<char>(c);
    }
}

std::string escaped(std::string_view text, std::size_t limit) {
    std::string out;
    for (char c : text.substr(0, limit)) {
        // The backslash goes in ahead of the character itself, so a quote in the input can't be
        // taken for the closing quote and a typed \n differs from an escaped newline.
        if (c == '\\' || c == '\'') out += '\\';
        appendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}
}  // namespace

std::string quotedInput(std::string_view input) {
    // The limit counts input bytes before escaping, so the shown text can be longer than 60
    // characters.
    constexpr std::size_t kShown = 60;
    std::string out = "'" + escaped(input, kShown) + "'";
    if (input.size() > kShown) out += "... (" + std::to_string(input.size()) + " bytes)";
    return out;
}

std::string oneLine(std::string_view message) {
    constexpr std::size_t kLongest = 500;
    std::string out;
    for (char c : message.substr(0, kLongest)) appendEscaped(out, static_cast<unsigned char>(c));
    if (message.size() > kLongest) out += "...";
    return out;
}

Args::Args(int argc, char** argv, int first, const std::vector<std::string>& flags) {
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        // A bare "--" and words with one dash, such as -5, fall through to the positionals.
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            // Only the first = splits, so --a=b=c stores "b=c" under a. A repeated option keeps
            // its last value.
            const auto eq = name.find('=');
            if (eq != std::string::npos) {
                options_[name.substr(0, eq)] = name.substr(eq + 1);
            } else if (name == "json" ||
                       std::find(flags.begin(), flags.end(), name) != flags.end()) {
                options_[name] = "";
            } else {
                // The next word is taken as the value whatever it looks like, even if it starts
                // with two dashes.
                if (i + 1 >= argc) throw UsageError{quotedInput("--" + name) + " needs a value"};
                options_[name] = argv[++i];
            }
        } else {
            positional_.push_back(a);
        }
    }
}

std::optional<std::string> Args::get(const std::string& name) const {
    const auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::optional<long long> Args::getInt(const std::string& name) const {
    const auto value = get(name);
    if (!value) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long v = std::stoll(*value, &used);
        // stoll stops at the first character it can't use: "12x" gives 12 with used at 2 of 3,
        // which is refused. The throw stands after the try, as catch (...) would swallow it.
        if (used == value->size()) return v;
    } catch (...) {
    }
    throw UsageError{"--" + name + " must be an integer, not " + quotedInput(*value)};
}

std::vector<std::string> Args::unknown(const std::vector<std::string>& known) const {
    std::vector<std::string> out;
    for (const auto& [name, value] : options_)
        if (name != "json" && std::find(known.begin(), known.end(), name) == known.end())
            out.push_back(name);
    return out;
}

void Args::rejectUnknown(const std::vector<std::string>& known) const {
    // Options come out of a sorted map, so the name reported is the first in alphabetical order,
    // not the first typed.
    for (const auto& name : unknown(known)) throw UsageError{"unknown option " + quotedInput("--" + name)};
}

std::map<std::string, Command>& registry() {
    // Registration objects in other files insert during static initialization, in no fixed order
    // between files. A local static is built on first call, so the map exists for whichever comes
    // first.
    static std::map<std::string, Command> commands;
    return commands;
}

void printJson(const Json& j) {
    std::cout << j.dump() << '\n';
}

}  // namespace askew::tool
