#pragma once
// An event of the service facades: handlers subscribe and get a handle to unsubscribe with;
// raising calls every handler subscribed at that moment, in subscription order.

#include <functional>
#include <utility>
#include <vector>

namespace askew {

template <class... Args>
class KettleEvent {
  public:
    using Handler = std::function<void(Args...)>;

    int subscribe(Handler handler) {
        handlers_.emplace_back(++lastId_, std::move(handler));
        return lastId_;
    }
    void unsubscribe(int id) {
        std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
    }
    // A copy, so a handler may unsubscribe itself while the event runs.
    void raise(Args... args) const {
        const auto handlers = handlers_;
        for (const auto& [id, handler] : handlers) handler(args...);
    }
    std::size_t size() const { return handlers_.size(); }

  private:
    std::vector<std::pair<int, Handler>> handlers_;
    int lastId_ = 0;
};

}  // namespace askew
