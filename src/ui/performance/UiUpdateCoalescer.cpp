// ui/performance/UiUpdateCoalescer.cpp
#include "ui/performance/UiUpdateCoalescer.hpp"

#include "ui/guarded.hpp"

namespace tav::ui {

QtCoalescingTimer::QtCoalescingTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, guarded("A coalesced UI update", [this] {
                if (handler_) {
                    handler_();
                }
            }));
}

UiUpdateCoalescer::UiUpdateCoalescer(QObject* parent, int delay_ms)
    : QObject(parent), timer_(new QtCoalescingTimer(this)),
      core_(std::make_unique<KeyedCallCoalescer>(*timer_, delay_ms)) {}

UiUpdateCoalescer::~UiUpdateCoalescer() = default;

void UiUpdateCoalescer::cancel(const std::optional<std::string>& key) {
    if (key) {
        core_->cancel(*key);
    } else {
        core_->cancel_all();
    }
}

}  // namespace tav::ui
