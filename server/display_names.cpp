/*
 * Decides whether a display name may be used, and makes the key under which two names count as the
 * same. Both paths start from UTF-8 turned into UTF-16, the form ICU works on, and share one spoof
 * checker that is built on first use. The verdict runs from cheap to costly: valid encoding,
 * length in code points, the look of each point, then ICU's check of the whole text. The key is
 * case-folded first and reduced to its confusable skeleton second, and falls back to the name
 * itself when a step fails.
 */
#include "server/display_names.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace askew::server {
namespace {

// Counted in code points, not bytes or UTF-16 units: an emoji outside the basic plane counts as
// one, a letter followed by a separate combining accent as two.
constexpr int32_t kMinNameChars = 3, kMaxNameChars = 24;
// Marks on one letter: enough for any script's accents, not for a tower over the line.
constexpr int kMaxMarksInARow = 2;

struct SpoofCloser {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
};

// Configured once; ICU's checks on a configured checker may run on many threads at once.
const USpoofChecker& spoofChecker() {
    // A local static is initialised by one thread while others wait. If the set-up throws, nothing
    // is kept and the next call tries again.
    static const std::unique_ptr<USpoofChecker, SpoofCloser> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, SpoofCloser> c(uspoof_open(&status));
        uspoof_setChecks(c.get(), USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS,
                         &status);
        // One script, or Latin with one of the scripts written beside it (not Cyrillic or
        // Greek, whose letters pass for Latin ones).
        uspoof_setRestrictionLevel(c.get(), USPOOF_MODERATELY_RESTRICTIVE);
        // One test is enough for the calls above that take the status, since ICU functions do
        // nothing once it holds a failure.
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU spoof checker: ") + u_errorName(status));
        return c;
    }();
    return *checker;
}

// The UTF-16 text of valid UTF-8, or nullopt (overlong forms, surrogates, stray bytes).
std::optional<std::u16string> utf16(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // A first pass with no buffer only measures. ICU then reports the needed length together with
    // a buffer overflow, which is the expected outcome here; any other failure means bad input.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    // Without this reset the second call would see the overflow from measuring and return at once.
    // The buffer has no room for a terminator, which ICU reports as a warning, not a failure.
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::vector<UChar32> codePoints(const std::u16string& text) {
    std::vector<UChar32> out;
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
        UChar32 c;
        // The macro moves the index on by one unit, or by two for a surrogate pair, so the loop
        // has no increment of its own.
        U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
        out.push_back(c);
    }
    return out;
}

// Controls, formatting marks (soft hyphen, bidi controls, tags), unassigned and private
// code points, and those shown as nothing (U+3164 HANGUL FILLER).
bool invisible(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return true;
        // Catches what the categories above miss: the Hangul filler is classed as a letter and
        // variation selectors as marks, yet both show nothing.
        default: return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

bool mark(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// Returns the first problem found, walking the points once for their kinds and then looking at
// where the spaces stand.
std::optional<std::string> lookProblem(const std::vector<UChar32>& points) {
    bool letterOrDigit = false;
    int marks = 0;
    for (const UChar32 c : points) {
        if (invisible(c)) return "the display name may not hold control or invisible characters";
        if (u_charType(c) == U_SPACE_SEPARATOR && c != U' ')
            return "the display name may hold no space but the plain one";
        // Any point that is not a mark starts the count again. A letter with three marks counts 1,
        // 2, 3 and is refused at the third.
        marks = mark(c) ? marks + 1 : 0;
        if (marks > kMaxMarksInARow) return "the display name stacks too many marks on one letter";
        letterOrDigit = letterOrDigit || u_isalnum(c);
    }
    // Also returns for an empty list, so front() and back() below always have an element.
    if (!letterOrDigit) return "the display name needs a letter or a digit";
    if (points.front() == U' ' || points.back() == U' ')
        return "the display name may not start or end with a space";
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i] == U' ' && points[i - 1] == U' ') return "the display name may not hold two spaces in a row";
    return std::nullopt;
}

std::string toUtf8(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    return U_FAILURE(status) ? std::string() : out;
}

}  // namespace

std::optional<std::string> displayNameProblem(const std::string& name) {
    const auto text = utf16(name);
    if (!text) return "the display name is not valid UTF-8";
    const std::vector<UChar32> points = codePoints(*text);
    if (points.size() < kMinNameChars || points.size() > kMaxNameChars)
        return "the display name must be 3 to 24 characters long";
    if (const auto why = lookProblem(points)) return why;
    UErrorCode status = U_ZERO_ERROR;
    // The result is a set of bits, one for each failed check, so zero means that all passed. The
    // name is checked as typed, not in its folded form.
    const int32_t failed = uspoof_check2(&spoofChecker(), text->data(), static_cast<int32_t>(text->size()),
                                         nullptr, &status);
    if (U_FAILURE(status) || failed != 0)
        return "the display name mixes scripts or marks so that it could pass for another name";
    return std::nullopt;
}

// Folding comes first so that spellings differing only in case reach the skeleton as one text:
// "Victim01" and "VICTIM01" both become "victim01". The skeleton swaps look-alikes for a common
// form, so the result is for comparing and not for showing.
std::string nameKey(const std::string& name) {
    const auto text = utf16(name);
    if (!text) return name;  // never a valid name: it cannot match one
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&status);
    // Room for growth, as folding can lengthen a text: 8 units get a buffer of 48. If even that is
    // too small, ICU reports a failure and the name itself is the key.
    std::u16string folded(text->size() * 4 + 16, u'\0');
    const int32_t foldedLength = unorm2_normalize(fold, text->data(), static_cast<int32_t>(text->size()),
                                                  folded.data(), static_cast<int32_t>(folded.size()), &status);
    if (U_FAILURE(status)) return name;
    folded.resize(static_cast<std::size_t>(foldedLength));
    std::u16string skeleton(folded.size() * 8 + 16, u'\0');
    const int32_t length = uspoof_getSkeleton(&spoofChecker(), 0, folded.data(), foldedLength, skeleton.data(),
                                              static_cast<int32_t>(skeleton.size()), &status);
    if (U_FAILURE(status)) return name;
    skeleton.resize(static_cast<std::size_t>(length));
    return toUtf8(skeleton);
}

// Changing the steps in nameKey calls for a new prefix here too, because the ICU version alone
// would not tell the old keys from the new.
std::string nameFoldVersion() {
    return std::string("nfkc-casefold+skeleton/icu-") + U_ICU_VERSION;
}

}  // namespace askew::server
