#pragma once
// A plain text button that sends a named message to a target object. It can ask for a
// second tap to confirm (destructive commands); a tap anywhere else cancels the question.

#include <string>

#include "platform/component.h"
#include "platform/renderers.h"

namespace askew {

class TWButton : public Component {
  public:
    TextRenderer* text = nullptr;  // found on the object or its children when left empty
    std::string target;            // name of the object that receives the message
    std::string message;
    std::string argument;  // empty: none
    bool disabled = false;
    bool useDisabledStateArt = true;
    bool audioOn = true;
    bool requireConfirmation = false;
    std::string confirmationText;
    bool confirming = false;
    std::string restoreText;
    std::string customButtonNoise;  // resource path; empty: the standard interface tap
    Camera* camera = nullptr;       // empty: the scene's main camera

    void start() override;
    void update(float dt) override;
    void onDisable() override;

    void enable();
    void disable();
    void trigger();
    void restorePreConfirmButtonState();

  private:
    void findText();
    void updateLook();
    void playTap();
};

}  // namespace askew
