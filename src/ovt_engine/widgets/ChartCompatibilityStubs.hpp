// ovt_engine/widgets/ChartCompatibilityStubs.hpp
//
// The small plot-widget surface that application code written for a plotting
// widget still calls on the chart: a range-changed signal and no-op axis and
// mouse settings.
#pragma once

#include <functional>
#include <vector>

namespace tav::ovt_engine {

//! A list of callbacks; the same callback may be connected twice.
class SignalStub {
public:
    void connect(std::function<void()> callback) { callbacks_.push_back(std::move(callback)); }
    //! Calls every callback in connection order over the list as it was when emission began.
    //! (Named so because `emit` is a Qt keyword macro.)
    void emit_signal() const {
        const auto callbacks = callbacks_;
        for (const auto& callback : callbacks) {
            if (callback) {
                callback();
            }
        }
    }
    [[nodiscard]] std::size_t size() const noexcept { return callbacks_.size(); }

private:
    std::vector<std::function<void()>> callbacks_;
};

struct ViewBoxStub {
    SignalStub sigRangeChanged;
    void setMouseEnabled(bool /*x*/ = false, bool /*y*/ = false) noexcept {}
};

struct AxisStub {
    void setHeight(int /*height*/) noexcept {}
    template <class... Args>
    void setTextPen(Args&&... /*args*/) noexcept {}
};

}  // namespace tav::ovt_engine
