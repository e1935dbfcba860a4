#pragma once
// The Askew Online sign-in dialog over everything else: a name and a password, and three
// ways on: create an account (or give this device's account a name and password, keeping
// its progress), sign in to an account made elsewhere, or play offline. A failure says why
// in the dialog, which stays open; the game goes on offline meanwhile. The back key plays
// offline.

#include <functional>
#include <memory>
#include <string>

#include "board/hooks.h"
#include "platform/scene.h"
#include "shell/screens/builder.h"
#include "ui/text_field.h"

namespace askew {

class KettleSocial;
class KettleSocialAskewImplementation;
class OnlinePlatform;

class SignInDialog : public Component {
  public:
    static constexpr const char* kTitle = "Askew Online";

    KettleSocialAskewImplementation* account = nullptr;
    KettleSocial* social = nullptr;  // told of the new state when the dialog closes
    FrameRate* frameRate = nullptr;

    GameObject* everything = nullptr;
    TextRenderer* intro = nullptr;
    TextRenderer* message = nullptr;
    TextField* name = nullptr;
    TextField* password = nullptr;
    std::function<void()> onClose;  // to show the new state elsewhere

    // Shows the dialog, with `notice` in its message line; `answer` hears whether the player
    // ended up signed in.
    void open(std::function<void(bool)> answer = {}, const std::string& notice = "");
    void createAccount();
    void signIn();
    void playOffline();

    bool showing() const { return showing_; }
    bool busy() const { return busy_; }
    // A name or password problem said on the message line goes once the fields are mended.
    void update(float) override;
    // Answers that outlive the dialog check it.
    std::weak_ptr<int> alive() const { return alive_; }

  private:
    // Empty when the fields can be sent; else what to fix.
    std::string problem() const;
    // Starts a request saying `working`; false (and what to fix) when none can go out.
    bool begin(const std::string& working);
    std::function<void(bool, std::string)> answerFor(const std::string& failedTo);
    void answered(bool ok, const std::string& why, const std::string& failedTo);
    void close(bool signedIn);

    std::function<void(bool)> answer_;
    bool showing_ = false;
    bool busy_ = false;
    std::string problemShown_;  // the field problem on the message line; empty: none
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Builds the dialog under `game`, hidden, centred on the column, as the interactive sign-in
// of the platform (which has to be online).
SignInDialog& buildSignInDialog(SceneBuilder& b, GameObject& game, OnlinePlatform& platform);

}  // namespace askew
