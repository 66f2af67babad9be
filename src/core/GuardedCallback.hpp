// core/GuardedCallback.hpp
//
// A callback that may outlive whatever it calls into. Undo histories and the
// object manager's listener live as long as the process, while the windows
// they repaint come and go; a callback bound to an owner's lifetime token
// lapses with its owner and is then never called again. A callback given
// without an owner is held directly and always called.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tav::core {

template <class... Args>
class GuardedCallback {
public:
    using Function = std::function<void(Args...)>;

    GuardedCallback() = default;
    //! Held directly; called for as long as it is held.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, GuardedCallback> &&
                                                std::is_constructible_v<Function, F>>>
    GuardedCallback(F&& function) : function_(std::forward<F>(function)) {}  // NOLINT: implicit by design
    //! Called only while `owner` is alive.
    GuardedCallback(std::weak_ptr<const void> owner, Function function)
        : function_(std::move(function)), owner_(std::move(owner)), owned_(true) {}

    //! A member function of an object held by `owner`, held without ownership.
    template <class T>
    [[nodiscard]] static GuardedCallback member(const std::shared_ptr<T>& owner, void (T::*method)(Args...)) {
        std::weak_ptr<T> weak = owner;
        return GuardedCallback(std::weak_ptr<const void>(owner), [weak, method](Args... args) {
            if (auto target = weak.lock()) {
                ((*target).*method)(std::forward<Args>(args)...);
            }
        });
    }

    //! True while there is something to call.
    [[nodiscard]] bool active() const { return function_ && !(owned_ && owner_.expired()); }
    explicit operator bool() const { return active(); }

    //! Calls the function when it is active; a lapsed callback forgets its
    //! function so nothing it captured is kept alive. False when nothing ran.
    bool operator()(Args... args) {
        if (!function_) {
            return false;
        }
        if (owned_) {
            // Holding the owner for the call keeps it alive until the call returns.
            std::shared_ptr<const void> alive = owner_.lock();
            if (!alive) {
                function_ = nullptr;
                return false;
            }
            function_(std::forward<Args>(args)...);
            return true;
        }
        function_(std::forward<Args>(args)...);
        return true;
    }

private:
    Function function_;
    std::weak_ptr<const void> owner_;
    bool owned_ = false;
};

//! Callbacks without arguments whose subscribers lapse with their owners:
//! a lapsed one is never called and is forgotten after the next round.
class WeakSubscribers {
public:
    void subscribe(std::weak_ptr<const void> owner, std::function<void()> callback) {
        callbacks_.emplace_back(std::move(owner), std::move(callback));
    }
    //! Calls every live subscriber in subscription order over a copy of the
    //! list, so a subscriber may subscribe while it runs. One that throws ends
    //! the round, and the list is then not pruned.
    void notify() {
        std::vector<GuardedCallback<>> round = callbacks_;
        for (GuardedCallback<>& callback : round) {
            (void)callback();
        }
        std::erase_if(callbacks_, [](const GuardedCallback<>& callback) { return !callback.active(); });
    }
    [[nodiscard]] std::size_t size() const noexcept { return callbacks_.size(); }

private:
    std::vector<GuardedCallback<>> callbacks_;
};

}  // namespace tav::core
