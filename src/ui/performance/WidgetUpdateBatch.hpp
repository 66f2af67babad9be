// ui/performance/WidgetUpdateBatch.hpp
//
// A scope that stops a widget repainting (and, on request, re-sorting and
// signalling) while it is filled, then sorts once and repaints once. Scopes
// nest; each restores the state it found, also when the body throws.
#pragma once

#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tav::ui {

struct WidgetBatchOptions {
    bool block_signals = false;
    bool suspend_sorting = true;
};

class WidgetUpdateBatch {
public:
    explicit WidgetUpdateBatch(QWidget& widget, WidgetBatchOptions options = {});
    ~WidgetUpdateBatch();
    WidgetUpdateBatch(const WidgetUpdateBatch&) = delete;
    WidgetUpdateBatch& operator=(const WidgetUpdateBatch&) = delete;

    [[nodiscard]] QWidget* widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
    WidgetBatchOptions options_;
    bool updates_were_enabled_ = true;
    bool signals_were_blocked_ = false;
    std::optional<bool> sorting_was_enabled_;
};

//! Whether `widget` is an item view with a sorting switch, and its state.
[[nodiscard]] std::optional<bool> widget_sorting_enabled(const QWidget& widget);
void set_widget_sorting_enabled(QWidget& widget, bool enabled);

//! Runs `body` inside one batch per widget, opened in the given order and
//! closed in reverse; returns the body's result. Throws ValueError "at least
//! one widget attribute is required" for an empty list.
template <class Body>
decltype(auto) batched_widget_updates(std::initializer_list<QWidget*> widgets, WidgetBatchOptions options, Body&& body);

void require_batched_widgets(std::size_t count);

template <class Body>
decltype(auto) batched_widget_updates(std::initializer_list<QWidget*> widgets, WidgetBatchOptions options,
                                      Body&& body) {
    require_batched_widgets(widgets.size());
    struct Batches {
        std::vector<std::unique_ptr<WidgetUpdateBatch>> open;
        ~Batches() {
            while (!open.empty()) {
                open.pop_back();
            }
        }
    } batches;
    for (QWidget* widget : widgets) {
        if (widget != nullptr) {
            batches.open.push_back(std::make_unique<WidgetUpdateBatch>(*widget, options));
        }
    }
    return std::forward<Body>(body)();
}

}  // namespace tav::ui
