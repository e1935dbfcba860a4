#pragma once
// The copies of the save the cloud kept aside (a copy that lost a race with another
// device's), opened from the options page: when each was saved, what it holds and on which
// device; a tap on one makes it the progress again (achievements stay).

#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "services/askew_cloud.h"
#include "shell/screens/builder.h"

namespace askew {

class OnlinePlatform;
class SaveData;

class KeptCopiesPanel : public Component {
  public:
    static constexpr std::size_t kRows = 4;

    OnlinePlatform* platform = nullptr;
    SaveData* save = nullptr;
    GameObject* everything = nullptr;
    TextRenderer* message = nullptr;
    std::vector<ZButton*> rows;

    // Asks the cloud for its kept copies and shows them.
    void open();
    void close();
    // Makes the copy of row `i` the progress.
    void restore(std::size_t i);
    bool showing() const { return showing_; }
    const std::vector<KeptCopy>& copies() const { return copies_; }

  private:
    void show(std::vector<KeptCopy> copies);
    bool showing_ = false;
    std::vector<KeptCopy> copies_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// A kept copy's two lines: "2027-01-03 14:02 UTC · on kim", then "rank 26 · 3 achievements · 14 games".
std::string keptCopyLine(const KeptCopy& copy);

KeptCopiesPanel& buildKeptCopiesPanel(SceneBuilder& b, GameObject& game, OnlinePlatform& platform,
                                      SaveData& save);

}  // namespace askew
