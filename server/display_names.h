#pragma once
// The rules of display names: what a name may hold, and the form under which two names
// count as one. ICU judges the look of a name: no invisible or formatting characters, no
// space but the plain one, no script mixed in to imitate another name, no pile of marks;
// and names are unique by their case-folded confusable skeleton, so "Victim01",
// "VICTIM01" and "Victіm01" (a Cyrillic і) are one name.

#include <optional>
#include <string>

namespace askew::server {

// Why a display name cannot be used, or nullopt when it can.
std::optional<std::string> displayNameProblem(const std::string& name);
// The form under which names are unique (and found at sign-in).
std::string nameKey(const std::string& name);
// Names the fold above: keys stored under another one are made again (the confusables
// data changes with ICU).
std::string nameFoldVersion();

}  // namespace askew::server
