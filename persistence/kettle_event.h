#pragma once
// The events of the service facades. Subscribers get a handle to unsubscribe with and may
// come and go from any thread, even while the event is raised: raising calls, in
// subscription order, the subscribers of the moment it began.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace askew {

template <class... Args>
class KettleEvent {
  public:
    using Handler = std::function<void(Args...)>;
    using Subscription = std::uint64_t;

    Subscription subscribe(Handler handler) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*list_);
        Subscription id = nextId_++;
        next->push_back({id, std::move(handler)});
        list_ = std::move(next);
        return id;
    }
    void unsubscribe(Subscription id) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>();
        for (const Entry& e : *list_)
            if (e.id != id) next->push_back(e);
        list_ = std::move(next);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        list_ = std::make_shared<const List>();
    }
    void raise(Args... args) const {
        std::shared_ptr<const List> now;
        {
            std::lock_guard lock(mutex_);
            now = list_;
        }
        for (const Entry& e : *now) e.handler(args...);
    }
    std::size_t subscriberCount() const {
        std::lock_guard lock(mutex_);
        return list_->size();
    }

  private:
    struct Entry {
        Subscription id;
        Handler handler;
    };
    using List = std::vector<Entry>;
    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_ = std::make_shared<const List>();
    Subscription nextId_ = 1;
};

}  // namespace askew
