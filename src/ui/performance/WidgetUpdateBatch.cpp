// ui/performance/WidgetUpdateBatch.cpp
#include "ui/performance/WidgetUpdateBatch.hpp"

#include <QAbstractScrollArea>
#include <QListWidget>
#include <QTableView>
#include <QTreeView>

#include "core/Errors.hpp"

namespace tav::ui {

std::optional<bool> widget_sorting_enabled(const QWidget& widget) {
    if (const auto* table = qobject_cast<const QTableView*>(&widget)) {
        return table->isSortingEnabled();
    }
    if (const auto* tree = qobject_cast<const QTreeView*>(&widget)) {
        return tree->isSortingEnabled();
    }
    if (const auto* list = qobject_cast<const QListWidget*>(&widget)) {
        return list->isSortingEnabled();
    }
    return std::nullopt;
}

void set_widget_sorting_enabled(QWidget& widget, bool enabled) {
    if (auto* table = qobject_cast<QTableView*>(&widget)) {
        table->setSortingEnabled(enabled);
    } else if (auto* tree = qobject_cast<QTreeView*>(&widget)) {
        tree->setSortingEnabled(enabled);
    } else if (auto* list = qobject_cast<QListWidget*>(&widget)) {
        list->setSortingEnabled(enabled);
    }
}

void require_batched_widgets(std::size_t count) {
    if (count == 0) {
        throw core::ValueError("at least one widget attribute is required");
    }
}

WidgetUpdateBatch::WidgetUpdateBatch(QWidget& widget, WidgetBatchOptions options)
    : widget_(&widget), options_(options) {
    updates_were_enabled_ = widget.updatesEnabled();
    signals_were_blocked_ = widget.signalsBlocked();
    if (options_.suspend_sorting) {
        sorting_was_enabled_ = widget_sorting_enabled(widget);
        if (sorting_was_enabled_.value_or(false)) {
            set_widget_sorting_enabled(widget, false);
        }
    }
    if (options_.block_signals) {
        widget.blockSignals(true);
    }
    widget.setUpdatesEnabled(false);
}

WidgetUpdateBatch::~WidgetUpdateBatch() {
    if (!widget_) {
        return;  // destroyed inside the scope: nothing to restore
    }
    if (sorting_was_enabled_.value_or(false)) {
        set_widget_sorting_enabled(*widget_, true);  // sorts the filled widget once
    }
    if (options_.block_signals) {
        widget_->blockSignals(signals_were_blocked_);
    }
    // An item view lays its items out on a timer after a change; left pending,
    // that layout would land after updates are back on and paint the filled
    // view a second time. Laying out now, still hidden, leaves one paint.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget_.data()); view != nullptr && updates_were_enabled_) {
        view->doItemsLayout();
    }
    widget_->setUpdatesEnabled(updates_were_enabled_);
    if (updates_were_enabled_) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_.data()); area != nullptr && area->viewport()) {
            area->viewport()->update();
        } else {
            widget_->update();
        }
    }
}

}  // namespace tav::ui
