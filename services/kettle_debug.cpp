/*
 * Puts itself in front of the game's log handler, remembers recent lines and passes them on with
 * the caller's class and method in front. A line enters through handle, which takes the names out
 * of the compiler's function string, records the line under the mutex and then forwards it to the
 * handler that was there before. One process-wide state holds the records and a running count,
 * from which readers work out what is new to them. Initialize must run before lines are caught,
 * and Shutdown puts the earlier handler back.
 */
#include "services/kettle_debug.h"

#include <deque>
#include <memory>
#include <mutex>

namespace askew {
namespace {

// The mutex guards every other field; the functions below take it for each access.
struct DebugState {
    std::mutex mutex;
    bool initialized = false;
    bool enabled = false;
    std::shared_ptr<const LogHandler> previous;  // the handler in place before ours
    std::deque<DebugLogInfo> logs;
    std::uint64_t made = 0;  // records ever made; the front of `logs` is record made - size
};

DebugState& state() {
    // Built on first use, so logging during the start-up of other static objects finds it ready.
    static DebugState s;
    return s;
}

bool isContinuationByte(char c) {
    // UTF-8 bytes after the first of a character have the form 10xxxxxx, so counting the others
    // counts characters.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Pieces of at most `chunk` characters, never splitting a UTF-8 sequence.
std::vector<std::string_view> pieces(std::string_view text, std::size_t chunk) {
    std::vector<std::string_view> out;
    std::size_t start = 0, count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) continue;
        // The cut falls just before the character that would be one too many: "abcde" with a chunk
        // of 2 gives "ab", "cd" and, after the loop, "e". A chunk of 0 would start with an empty
        // piece; chunkedLines keeps it out.
        if (count == chunk) {
            out.push_back(text.substr(start, i - start));
            start = i;
            count = 0;
        }
        ++count;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += isContinuationByte(c) ? 0 : 1;
    return n;
}

// Scopes that are the game's namespaces rather than classes.
bool isNamespace(std::string_view scope) {
    return scope == "askew" || scope == "{anonymous}" || scope == "(anonymous namespace)" ||
           scope == "std";
}

// `name` without template arguments.
std::string withoutTemplateArguments(std::string_view name) {
    std::string out;
    int depth = 0;
    for (char c : name) {
        // Depth rises before the copy and falls after it, so both brackets go too: "Foo<int>"
        // becomes "Foo".
        if (c == '<') ++depth;
        if (depth == 0) out += c;
        if (c == '>' && depth > 0) --depth;
    }
    return out;
}

void forward(const std::shared_ptr<const LogHandler>& previous, LogLevel level,
             const std::string& text, std::string_view function) {
    if (previous) {
        (*previous)(level, text, function);
    } else {
        writeLog(level, text);
    }
}

void handle(LogLevel level, std::string_view line, std::string_view function) {
    DebugState& s = state();
    // Parsing the name needs no shared state, so it is done before the lock is taken.
    CallerNames caller = KettleDebug::callerOf(function);
    std::shared_ptr<const LogHandler> previous;
    {
        std::lock_guard lock(s.mutex);
        if (s.enabled) {
            s.logs.push_back({std::string(line), caller.memberName, caller.methodName,
                              std::chrono::system_clock::now(), logTypeOf(level)});
            ++s.made;
            // Only the deque shrinks; `made` keeps counting, so cursors held by readers stay valid
            // when old records drop out.
            if (s.logs.size() > KettleDebug::kMaxKeptLogs) s.logs.pop_front();
        } else if (level != LogLevel::Error) {
            // While disabled, errors go on to be written but are not recorded.
            return;
        }
        // Copied under the lock and called after its release: the mutex is not recursive, so a
        // handler that logs a line itself would otherwise block here.
        previous = s.previous;
    }
#ifdef __ANDROID__
    for (const std::string& piece : KettleDebug::chunkedLines(caller, line))
        forward(previous, level, piece, function);
#else
    forward(previous, level, KettleDebug::formatLine(caller, line), function);
#endif
}

}  // namespace

// Assert and Exception have no log level of their own, so no line gets them from here.
LogType logTypeOf(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return LogType::Error;
        case LogLevel::Warning:
            return LogType::Warning;
        case LogLevel::Info:
            break;
    }
    return LogType::Log;
}

void KettleDebug::Initialize(bool enabled) {
    DebugState& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.logs.clear();
        s.made = 0;
        s.enabled = enabled;
        // A second call clears the records and sets `enabled` anew but does not install the
        // handler again. Otherwise `previous` would be handle itself, and each forwarded line
        // would come straight back.
        if (!s.initialized) {
            LogHandler previous = setLogHandler(handle);
            s.previous =
                previous ? std::make_shared<const LogHandler>(std::move(previous)) : nullptr;
            s.initialized = true;
        }
    }
    // Outside the lock on purpose, because this line runs through handle, which takes the same
    // mutex.
    Log("Kettle Debug initialized!");
}

void KettleDebug::Shutdown() {
    DebugState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return;
    // With no earlier handler an empty one is set, the counterpart of the null that Initialize
    // stored.
    setLogHandler(s.previous ? *s.previous : LogHandler{});
    s.previous.reset();
    s.initialized = false;
    s.logs.clear();
    s.made = 0;
}

bool KettleDebug::initialized() {
    DebugState& s = state();
    std::lock_guard lock(s.mutex);
    return s.initialized;
}

std::vector<DebugLogInfo> KettleDebug::Logs() {
    DebugState& s = state();
    std::lock_guard lock(s.mutex);
    return {s.logs.begin(), s.logs.end()};
}

std::vector<DebugLogInfo> KettleDebug::LogsSince(std::uint64_t& cursor) {
    DebugState& s = state();
    std::lock_guard lock(s.mutex);
    // With 2500 records made and 2000 kept, the front is number 500. A cursor of 0 moves up to 500
    // and gets all 2000, while a cursor of 2499 gets the last one.
    const std::uint64_t first = s.made - s.logs.size();
    if (cursor < first) cursor = first;  // the ones in between made room for newer lines
    // The count restarts at 0 in Initialize and Shutdown, so an old cursor can lie beyond it;
    // without the clamp the iterator would pass the end.
    if (cursor > s.made) cursor = s.made;
    auto begin = s.logs.begin() + static_cast<std::ptrdiff_t>(cursor - first);
    std::vector<DebugLogInfo> out(begin, s.logs.end());
    cursor = s.made;
    return out;
}

// For "void askew::Foo<int>::bar(int) [with T = int]" the tail is cut first, the name is found to
// be "askew::Foo<int>::bar", and the result is class "Foo" and method "bar".
CallerNames KettleDebug::callerOf(std::string_view function) {
    if (std::size_t with = function.find(" [with "); with != std::string_view::npos)
        function = function.substr(0, with);
    // The parameter list is the first '(' outside template arguments; the qualified name
    // runs back from it to the space after the return type.
    int depth = 0;
    // Without a parameter list the name is taken to run to the end of the text.
    std::size_t paren = function.size();
    for (std::size_t i = 0; i < function.size(); ++i) {
        char c = function[i];
        if (c == '<') ++depth;
        if (c == '>' && depth > 0) --depth;
        if (c == '(' && depth == 0) {
            paren = i;
            break;
        }
    }
    std::size_t start = 0;
    depth = 0;
    for (std::size_t i = paren; i-- > 0;) {
        char c = function[i];
        // Read backwards, '>' opens an argument list and '<' closes it, so the space in
        // "Foo<unsigned int>" does not end the name.
        if (c == '>') ++depth;
        if (c == '<' && depth > 0) --depth;
        if (c == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    std::vector<std::string> scopes;
    std::string_view name = function.substr(start, paren - start);
    depth = 0;
    std::size_t from = 0;
    // Written as i + 1 < size so that an empty name ends the loop at once instead of wrapping
    // below zero.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>' && depth > 0) --depth;
        if (depth == 0 && name[i] == ':' && name[i + 1] == ':') {
            scopes.push_back(withoutTemplateArguments(name.substr(from, i - from)));
            from = i + 2;
            // Steps over the second colon; the loop's own increment covers the first.
            ++i;
        }
    }
    CallerNames out;
    out.methodName = withoutTemplateArguments(name.substr(from));
    // Only the innermost scope counts: "askew::Foo::bar" gives "Foo", while "askew::bar" leaves
    // the class empty.
    if (!scopes.empty() && !isNamespace(scopes.back())) out.memberName = scopes.back();
    return out;
}

std::string KettleDebug::formatLine(const CallerNames& caller, std::string_view message) {
    // A facade's line already names its facade and operation: one prefix is enough.
    if (message.starts_with("[KETTLE] (")) return std::string(message);
    std::string out = "[KETTLE] (";
    out.append(caller.memberName).append(" : ").append(caller.methodName).append(") ");
    out.append(message);
    return out;
}

std::vector<std::string> KettleDebug::chunkedLines(const CallerNames& caller,
                                                   std::string_view message, std::size_t chunk) {
    // A chunk of 0 means no limit.
    if (chunk == 0 || characterCount(message) <= chunk) return {formatLine(caller, message)};
    std::vector<std::string_view> parts = pieces(message, chunk);
    std::vector<std::string> out;
    // The total goes into every prefix, so all pieces must be cut before the first line is built.
    // The limit counts the message's characters only; the prefix comes on top.
    const std::string of = " / " + std::to_string(parts.size()) + "] (";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string line = "[KETTLE " + std::to_string(i + 1) + of;
        line.append(caller.memberName).append(" : ").append(caller.methodName).append(") ");
        line.append(parts[i]);
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace askew
