// The one-line text entry: what typing, Backspace and the length limit leave in it, and what
// a secret field shows.

#include "ui/text_field.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "tests/ui/ui_fixture.h"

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

// Two fields of a form, as a dialog wires them: a tap on one blurs the other. Moving between
// them by taps keeps the keyboard, asked for as the tapped field wants it.
class TextFieldForm : public UiScene {};

TEST_F(TextFieldForm, ATapFromOneFieldToAnotherKeepsTheKeyboard) {
    auto make = [this](const char* name, float y, bool secret) {
        GameObject& o = h.scene().create(name);
        o.transform().setPosition({0, y});
        o.add<BoxCollider>().size = {3, 0.6f};
        auto& f = o.add<TextField>();
        f.shown = &addText(o, "", 0.3f, Color::white(), 1);
        f.secret = secret;
        return std::pair<GameObject*, TextField*>(&o, &f);
    };
    auto [nameBox, name] = make("name", 1, false);
    auto [passwordBox, password] = make("password", -1, true);
    name->onFocus = [p = password] { p->blur(); };
    password->onFocus = [n = name] { n->blur(); };
    h.step();

    struct Step {
        GameObject* tapped;
        bool secret;
    };
    for (const Step& s : {Step{nameBox, false}, Step{passwordBox, true}, Step{nameBox, false}}) {
        ASSERT_TRUE(h.tapObject(*s.tapped));
        EXPECT_TRUE(h.device().textInput) << s.tapped->name;
        EXPECT_EQ(h.device().textInputSecret, s.secret) << s.tapped->name;
    }
    h.typeText("Ann");
    EXPECT_EQ(name->value(), "Ann");
    EXPECT_EQ(password->value(), "");
    name->blur();
    EXPECT_FALSE(h.device().textInput);
}

}  // namespace
}  // namespace askew
