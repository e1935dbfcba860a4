// The one-line text entry: what typing, Backspace and the length limit leave in it, and what
// a secret field shows.

#include "ui/text_field.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace askew {
namespace {

struct Field {
    HeadlessHarness h;
    TextField* field = nullptr;
    TextRenderer* shown = nullptr;
    Field() {
        GameObject& o = h.scene().create("field");
        shown = &addText(o, "", 0.3f, Color::white(), 1);
        field = &o.add<TextField>();
        field->shown = shown;
        field->placeholder = "name";
        h.step();
    }
};

TEST(TextField, TypingBackspaceAndTheLimitWorkInWholeCharacters) {
    struct Case {
        const char* typed;
        int backspaces;
        std::size_t limit;
        const char* value;
    };
    const Case cases[] = {
        {"Ann", 0, 64, "Ann"},
        {"Zoë", 1, 64, "Zo"},             // one press takes the two bytes of ë
        {"a\tb\nc\x1b", 0, 64, "abc"},    // control characters are not text
        {"Jürgen", 0, 3, "Jür"},          // the limit counts characters, not bytes
        {"ab", 5, 64, ""},                // more presses than characters
    };
    for (const Case& c : cases) {
        Field f;
        f.field->maxCharacters = c.limit;
        f.field->focus();
        f.h.typeText(c.typed);
        for (int i = 0; i < c.backspaces; ++i) f.h.pressKey(KeyBackspace);
        EXPECT_EQ(f.field->value(), c.value) << c.typed;
    }
}

TEST(TextField, UnfocusedItIgnoresTypingAndASecretShowsOnlyDots) {
    Field f;
    f.h.typeText("ignored");
    EXPECT_EQ(f.field->value(), "");
    EXPECT_EQ(f.shown->text, "name");
    f.field->secret = true;
    f.field->focus();
    f.h.typeText("pässword");
    f.field->blur();
    EXPECT_EQ(f.field->value(), "pässword");
    EXPECT_EQ(f.shown->text, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
}

}  // namespace
}  // namespace askew
