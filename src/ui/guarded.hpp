// ui/guarded.hpp
//
// The exception boundary of every slot, timer callback and deferred call.
// An exception that reaches Qt's event loop is undefined behaviour, so each
// callback that can reach throwing code is wrapped: the failure is logged as
// "ERROR:ovt.ui:<context> failed: <message>" and handed to an optional
// handler (which typically restores state or tells the user), never rethrown.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tav::ui {

using UiErrorHandler = std::function<void(const std::string& message)>;

//! Logs a failure stopped at a boundary; never throws.
void log_boundary_failure(std::string_view context, std::string_view message) noexcept;

//! Runs `body`; anything it throws is logged and passed to `on_error`.
//! Returns false when the body failed.
template <class Body>
bool run_guarded(std::string_view context, Body&& body, const UiErrorHandler& on_error = {}) noexcept {
    std::string message;
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "unknown error";
    }
    log_boundary_failure(context, message);
    if (on_error) {
        try {
            on_error(message);
        } catch (...) {
            log_boundary_failure(context, "error handler failed");
        }
    }
    return false;
}

//! A callable for `QObject::connect` / `QTimer::singleShot` that runs `slot`
//! inside `run_guarded`. Arguments of the signal are forwarded.
template <class Slot>
auto guarded(std::string context, Slot slot, UiErrorHandler on_error = {}) {
    return [context = std::move(context), slot = std::move(slot),
            on_error = std::move(on_error)](auto&&... args) mutable noexcept {
        run_guarded(
            context,
            [&] {
                // Qt hands signals' private tag along; a slot that takes
                // fewer arguments is called without them.
                if constexpr (std::is_invocable_v<Slot&, decltype(args)...>) {
                    slot(std::forward<decltype(args)>(args)...);
                } else {
                    slot();
                }
            },
            on_error);
    };
}

}  // namespace tav::ui
