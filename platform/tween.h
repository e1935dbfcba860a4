#pragma once
// Value tweens and timers. A tween waits its delay, calls its start action, then feeds
// eased values from `from` to `to` to its update action for `duration` seconds, and calls
// its completion action. A timer is a tween without a value.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace askew {

enum class Ease { Linear, InCubic, OutCubic, InOutCubic, InCirc, OutCirc, InOutCirc, Punch };

inline constexpr Ease kAllEases[] = {Ease::Linear, Ease::InCubic, Ease::OutCubic,  Ease::InOutCubic,
                                     Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, Ease::Punch};

// Progress t in 0..1 to eased progress. Every curve maps 0 to 0 and 1 to 1, except Punch,
// which swells to 1 early, wobbles and settles back to 0.
float ease(Ease curve, float t);
// "linear", "inCubic", "outCubic", "inOutCubic", "inCirc", "outCirc", "inOutCirc", "punch".
std::string_view easeName(Ease curve);
std::optional<Ease> easeFromName(std::string_view name);

using TweenId = int;
inline constexpr TweenId kNoTween = -1;

struct Tween {
    float from = 0;
    float to = 1;
    float duration = 0;
    float delay = 0;
    Ease curve = Ease::Linear;
    bool hasValue = true;
    const void* owner = nullptr;  // for cancelOwner; usually a GameObject
    int loops = 0;                // further runs after the first; -1 repeats forever
    bool pingPong = false;        // every other run goes from `to` back to `from`
    std::function<void()> onStart;
    std::function<void(float)> onUpdate;
    std::function<void()> onComplete;

    static Tween value(float from, float to, float seconds) {
        Tween t;
        t.from = from;
        t.to = to;
        t.duration = seconds;
        return t;
    }
    static Tween timer(float seconds) {
        Tween t;
        t.hasValue = false;
        t.delay = seconds;
        return t;
    }

    Tween&& withEase(Ease c) && {
        curve = c;
        return std::move(*this);
    }
    Tween&& withDelay(float s) && {
        delay = s;
        return std::move(*this);
    }
    Tween&& withOwner(const void* o) && {
        owner = o;
        return std::move(*this);
    }
    Tween&& withLoops(int n, bool pp = false) && {
        loops = n;
        pingPong = pp;
        return std::move(*this);
    }
    Tween&& started(std::function<void()> f) && {
        onStart = std::move(f);
        return std::move(*this);
    }
    Tween&& updated(std::function<void(float)> f) && {
        onUpdate = std::move(f);
        return std::move(*this);
    }
    Tween&& completed(std::function<void()> f) && {
        onComplete = std::move(f);
        return std::move(*this);
    }
};

class Tweener {
  public:
    TweenId start(Tween tween);
    // Calls `action` once after `seconds`.
    TweenId after(float seconds, std::function<void()> action, const void* owner = nullptr);

    // Cancelled tweens call nothing more, not even their completion action.
    bool cancel(TweenId id);
    int cancelOwner(const void* owner);
    void cancelAll();
    bool isRunning(TweenId id) const;
    std::size_t count() const;
    // Seconds until some tween next changes anything: 0 while one runs, the time left on the
    // earliest delay otherwise, and a very large number when there are none.
    double secondsUntilDue() const;

    // Safe to start and cancel tweens from inside any action; tweens started during an
    // update begin on the next one.
    void update(float dt);

  private:
    struct Entry {
        TweenId id;
        Tween tween;
        float elapsed = 0;
        bool started = false;
        bool cancelled = false;
        bool reversed = false;
    };
    std::vector<Entry> running_;
    std::vector<Entry> pending_;
    TweenId nextId_ = 1;
    bool updating_ = false;
};

}  // namespace askew
