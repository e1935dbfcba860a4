#pragma once
// The stack of "back" actions served by the device's back key (Escape on desktops).
// Screens that open push an action that closes them and pop it when they close; the key
// runs the top action without removing it. With nothing on the stack the key sends the
// app to the background.

#include <functional>
#include <vector>

#include "platform/component.h"

namespace askew {

using BackAction = std::function<void()>;

class KettleBackHandler : public Component {
  public:
    // The one live handler of the process, or nullptr.
    static KettleBackHandler* backHandlerInstance;

    bool backEnabled = true;

    ~KettleBackHandler() override;
    void awake() override;
    void update(float dt) override;

    void PushToBackStack(BackAction action);
    // The top action, or an empty function when the stack is empty.
    BackAction PeekBackStack() const;
    int GetCurrentCount() const { return static_cast<int>(backStack_.size()); }
    void PopStack();
    void ClearStack();
    void BackPressed();

    // A second handler created while the first lives stays inert.
    bool isDuplicate() const { return duplicate_; }

  private:
    // Empty from construction, so screens opened while the scene is built can push already.
    std::vector<BackAction> backStack_;
    bool duplicate_ = false;
};

}  // namespace askew
