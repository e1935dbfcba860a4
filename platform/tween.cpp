/*
 * Holds the easing curves and steps tweens through delay, start, updates, loops and completion.
 * New tweens wait in a pending list and join the running list at the top of the next update.
 * Cancelling and finishing just set a flag; entries leave the list at the end of an update, so
 * actions can start or cancel tweens while the loop walks it.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>

namespace askew {
namespace {
constexpr float kPi = 3.14159265358979f;

// A damped wobble: three half-waves under a falling envelope, scaled so its peak is 1.
float punchRaw(float t) {
    return std::sin(3.f * kPi * t) * (1.f - t) * (1.f - t);
}
float punchPeak() {
    // Found by sampling once, on first use: about 0.72, near t = 0.14.
    static const float peak = [] {
        float best = 0;
        for (int i = 0; i <= 1000; ++i)
            best = std::max(best, punchRaw(static_cast<float>(i) / 1000.f));
        return best;
    }();
    return peak;
}
}  // namespace

float ease(Ease curve, float t) {
    t = std::clamp(t, 0.f, 1.f);
    switch (curve) {
        case Ease::Linear:
            return t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = 1.f - t;
            return 1.f - u * u * u;
        }
        case Ease::InOutCubic:
            if (t < 0.5f) return 4.f * t * t * t;
            // Mirror of the first half: t = 0.25 gives 0.0625 and t = 0.75 gives 0.9375.
            return 1.f - std::pow(-2.f * t + 2.f, 3.f) / 2.f;
        case Ease::InCirc:
            return 1.f - std::sqrt(1.f - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.f - (t - 1.f) * (t - 1.f));
        case Ease::InOutCirc:
            if (t < 0.5f) return (1.f - std::sqrt(1.f - 4.f * t * t)) / 2.f;
            return (std::sqrt(1.f - std::pow(-2.f * t + 2.f, 2.f)) + 1.f) / 2.f;
        case Ease::Punch:
            if (t <= 0.f || t >= 1.f) return 0.f;
            return punchRaw(t) / punchPeak();
    }
    return t;
}

namespace {
// Indexed by the enum's value, so the order must match Ease.
constexpr std::string_view kNames[] = {"linear", "inCubic", "outCubic",  "inOutCubic",
                                       "inCirc", "outCirc", "inOutCirc", "punch"};
}

std::string_view easeName(Ease curve) {
    return kNames[static_cast<int>(curve)];
}

std::optional<Ease> easeFromName(std::string_view name) {
    for (Ease e : kAllEases) {
        if (easeName(e) == name) return e;
    }
    return std::nullopt;
}

TweenId Tweener::start(Tween tween) {
    TweenId id = nextId_++;
    pending_.push_back(Entry{id, std::move(tween)});
    return id;
}

TweenId Tweener::after(float seconds, std::function<void()> action, const void* owner) {
    // With no duration, the timer completes on the first update at which the delay has passed, so
    // even zero seconds waits for an update.
    return start(Tween::timer(seconds).withOwner(owner).completed(std::move(action)));
}

bool Tweener::cancel(TweenId id) {
    for (auto* list : {&running_, &pending_}) {
        for (Entry& e : *list) {
            if (e.id == id && !e.cancelled) {
                e.cancelled = true;
                return true;
            }
        }
    }
    return false;
}

int Tweener::cancelOwner(const void* owner) {
    // Null is the default owner, so it must not match every tween started without one.
    if (owner == nullptr) return 0;
    int n = 0;
    for (auto* list : {&running_, &pending_}) {
        for (Entry& e : *list) {
            if (e.tween.owner == owner && !e.cancelled) {
                e.cancelled = true;
                ++n;
            }
        }
    }
    return n;
}

void Tweener::cancelAll() {
    for (auto* list : {&running_, &pending_}) {
        for (Entry& e : *list) e.cancelled = true;
    }
}

bool Tweener::isRunning(TweenId id) const {
    for (const auto* list : {&running_, &pending_}) {
        for (const Entry& e : *list) {
            if (e.id == id) return !e.cancelled;
        }
    }
    return false;
}

std::size_t Tweener::count() const {
    std::size_t n = 0;
    for (const auto* list : {&running_, &pending_}) {
        for (const Entry& e : *list) n += e.cancelled ? 0 : 1;
    }
    return n;
}

double Tweener::secondsUntilDue() const {
    // A pending tween needs the next update just to join the running list, whatever its delay.
    for (const Entry& e : pending_)
        if (!e.cancelled) return 0;
    double due = 1e9;
    for (const Entry& e : running_) {
        if (e.cancelled) continue;
        due = std::min(due, std::max(0.0, static_cast<double>(e.tween.delay - e.elapsed)));
    }
    return due;
}

void Tweener::update(float dt) {
    // An action that calls update gets no nested step.
    if (updating_) return;
    updating_ = true;
    for (Entry& e : pending_) running_.push_back(std::move(e));
    pending_.clear();

    // Actions may start tweens (into pending_) or cancel any; running_ never grows here,
    // so references into it stay valid.
    for (std::size_t i = 0; i < running_.size(); ++i) {
        Entry& e = running_[i];
        if (e.cancelled) continue;
        e.elapsed += dt;
        if (e.elapsed < e.tween.delay) continue;
        if (!e.started) {
            e.started = true;
            if (e.tween.onStart) e.tween.onStart();
            // The start action may have cancelled this very tween.
            if (e.cancelled) continue;
        }
        float run = e.elapsed - e.tween.delay;
        // A zero duration goes straight to the end of the curve and completes, whatever the loop
        // count.
        float t = e.tween.duration > 0 ? run / e.tween.duration : 1.f;
        bool done = t >= 1.f;
        if (done && e.tween.loops != 0 && e.tween.duration > 0) {
            // Wrap into the next run, carrying the overshoot so loops keep their rhythm.
            if (e.tween.loops > 0) --e.tween.loops;
            if (e.tween.pingPong) e.reversed = !e.reversed;
            // Duration 0.5 and run 0.6 leave 0.1 over, so t is 0.2 in the next run; the delay is
            // not waited again.
            float over = std::fmod(run - e.tween.duration, e.tween.duration);
            e.elapsed = e.tween.delay + over;
            t = over / e.tween.duration;
            done = false;
        }
        if (e.tween.hasValue && e.tween.onUpdate) {
            float k = ease(e.tween.curve, std::min(t, 1.f));
            // Swapping the ends keeps the curve's shape on the way back: from 0 to 10, k = 0.25
            // gives 2.5 forward and 7.5 reversed.
            float a = e.reversed ? e.tween.to : e.tween.from;
            float b = e.reversed ? e.tween.from : e.tween.to;
            e.tween.onUpdate(a + (b - a) * k);
            if (e.cancelled) continue;
        }
        if (!done) continue;
        // Set before the completion action, so inside it this tween no longer counts as running
        // and cannot be cancelled.
        e.cancelled = true;
        if (e.tween.onComplete) {
            auto complete = std::move(e.tween.onComplete);
            complete();
        }
    }
    std::erase_if(running_, [](const Entry& e) { return e.cancelled; });
    updating_ = false;
}

}  // namespace askew
