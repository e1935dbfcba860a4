#pragma once
// Friends on Askew Online, opened from the options page: the player's own friend code, a
// field to type a friend's code and ask them, the players who asked (accept or decline)
// and the friends (remove). Asking is not yet friendship: the other side accepts. Each
// change makes the platform's friends the daily and weekly lists' friends at once.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "shell/screens/builder.h"
#include "ui/text_field.h"

namespace askew {

class KettleSocialAskewImplementation;
class OnlinePlatform;
class PlatformLink;

class FriendsPanel : public Component {
  public:
    static constexpr std::size_t kRequestRows = 2, kFriendRows = 3;

    KettleSocialAskewImplementation* account = nullptr;
    PlatformLink* link = nullptr;  // reads the friends again for the lists
    GameObject* everything = nullptr;
    TextRenderer* ownCode = nullptr;
    TextRenderer* message = nullptr;
    TextField* codeField = nullptr;
    TextRenderer* requestsHeading = nullptr;
    TextRenderer* friendsHeading = nullptr;
    struct Row {
        GameObject* root = nullptr;
        TextRenderer* name = nullptr;
        float left = 0, width = 0;  // where the name may go, beside the row's buttons
    };
    std::vector<Row> requestRows, friendRows;

    void open();
    void close();
    // Asks the player of the typed code to be friends (or accepts their request).
    void add();
    void accept(std::size_t request);
    void decline(std::size_t request);
    void remove(std::size_t friendRow);

    bool showing() const { return showing_; }
    bool busy() const { return busy_; }

  private:
    bool online() const;
    // Sends `code` (to ask, or with `removing` to end or decline); `done` names the outcome.
    void send(const std::string& code, bool removing, std::function<std::string(const std::string&)> said);
    // The friends and requests from the platform, then shown.
    void reload();
    void show();

    bool showing_ = false;
    bool busy_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "abcd-2345 wxyz" as the service knows it ("ABCD2345WXYZ"): capitals, no spaces or dashes.
std::string normalFriendCode(const std::string& typed);

FriendsPanel& buildFriendsPanel(SceneBuilder& b, GameObject& game, OnlinePlatform& platform,
                                PlatformLink* link);

}  // namespace askew
