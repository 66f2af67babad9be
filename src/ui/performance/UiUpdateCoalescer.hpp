// ui/performance/UiUpdateCoalescer.hpp
//
// Collapses repeated interface requests into one later call per key: the
// flush runs `delay_ms` after the latest request (on the next turn of the
// event loop for 0). Destroying the coalescer drops what is pending, unrun.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/performance/KeyedCallCoalescer.hpp"

namespace tav::ui {

//! The coalescing timer on the Qt event loop; a failing flush is logged.
class QtCoalescingTimer final : public QObject, public CoalescingTimer {
    Q_OBJECT
public:
    explicit QtCoalescingTimer(QObject* parent = nullptr);
    void set_timeout_handler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void start(int interval_ms) override { timer_.start(interval_ms); }
    void stop() override { timer_.stop(); }
    [[nodiscard]] bool is_active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> handler_;
};

class UiUpdateCoalescer : public QObject {
    Q_OBJECT
public:
    explicit UiUpdateCoalescer(QObject* parent = nullptr, int delay_ms = 0);
    ~UiUpdateCoalescer() override;

    void request(const std::string& key, std::function<void()> callback) { core_->request(key, std::move(callback)); }
    //! Without a key, drops everything.
    void cancel(const std::optional<std::string>& key = std::nullopt);
    std::size_t flush() { return core_->flush(); }
    [[nodiscard]] std::size_t pending_count() const noexcept { return core_->pending_count(); }
    [[nodiscard]] bool is_active() const { return core_->is_active(); }

private:
    QtCoalescingTimer* timer_;
    std::unique_ptr<KeyedCallCoalescer> core_;
};

//! Named, non-critical presentation work.
class DeferredCallQueue : public UiUpdateCoalescer {
    Q_OBJECT
public:
    using UiUpdateCoalescer::UiUpdateCoalescer;
    void defer(const std::string& key, std::function<void()> callback) { request(key, std::move(callback)); }
};

}  // namespace tav::ui
