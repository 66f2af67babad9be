// setup/ui/ReflowGridLayout.cpp
#include "setup/ui/ReflowGridLayout.hpp"

#include <QWidget>
#include <algorithm>
#include <numeric>

namespace tav::setup_ui {

ReflowGridLayout::ReflowGridLayout(int most_columns, QWidget* parent)
    : QLayout(parent), most_columns_(std::max(1, most_columns)) {
    setContentsMargins(0, 0, 0, 0);
}

ReflowGridLayout::~ReflowGridLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void ReflowGridLayout::add_widget(QWidget* widget, int stretch, bool top_aligned) {
    addChildWidget(widget);
    entries_.push_back({new QWidgetItem(widget), std::max(0, stretch), top_aligned});
    invalidate();
}

void ReflowGridLayout::set_spacing(int horizontal, int vertical) {
    horizontal_spacing_ = horizontal;
    vertical_spacing_ = vertical;
    invalidate();
}

void ReflowGridLayout::addItem(QLayoutItem* item) {
    entries_.push_back({item, 1, false});
    invalidate();
}

QLayoutItem* ReflowGridLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? entries_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* ReflowGridLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = entries_[static_cast<std::size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

int ReflowGridLayout::count() const { return static_cast<int>(entries_.size()); }

Qt::Orientations ReflowGridLayout::expandingDirections() const { return Qt::Horizontal; }

std::vector<const ReflowGridLayout::Entry*> ReflowGridLayout::shown() const {
    std::vector<const Entry*> items;
    for (const Entry& entry : entries_) {
        if (!entry.item->isEmpty()) {
            items.push_back(&entry);
        }
    }
    return items;
}

int ReflowGridLayout::minimum_width(const std::vector<const Entry*>& items, int columns) const {
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    for (std::size_t index = 0; index < items.size(); ++index) {
        int& width = widths[index % widths.size()];
        width = std::max(width, items[index]->item->minimumSize().width());
    }
    return std::accumulate(widths.begin(), widths.end(), 0) + (columns - 1) * horizontal_spacing_;
}

int ReflowGridLayout::preferred_width(const std::vector<const Entry*>& items, int columns) const {
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const QLayoutItem& item = *items[index]->item;
        int& width = widths[index % widths.size()];
        width = std::max({width, item.minimumSize().width(), item.sizeHint().width()});
    }
    return std::accumulate(widths.begin(), widths.end(), 0) + (columns - 1) * horizontal_spacing_;
}

int ReflowGridLayout::columns_for_width(int width) const {
    const std::vector<const Entry*> items = shown();
    for (int columns = std::min(most_columns_, static_cast<int>(items.size())); columns > 1; --columns) {
        if (minimum_width(items, columns) <= width) {
            return columns;
        }
    }
    return 1;
}

std::vector<int> ReflowGridLayout::column_widths(const std::vector<const Entry*>& items, int columns,
                                                 int width) const {
    const auto count = static_cast<std::size_t>(columns);
    std::vector<int> widths(count, 0);
    std::vector<int> preferred(count, 0);
    std::vector<int> stretch(count, 0);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Entry& entry = *items[index];
        const std::size_t column = index % count;
        widths[column] = std::max(widths[column], entry.item->minimumSize().width());
        preferred[column] = std::max(preferred[column], entry.item->sizeHint().width());
        stretch[column] = std::max(stretch[column], entry.stretch);
    }
    int rest = width - (columns - 1) * horizontal_spacing_ - std::accumulate(widths.begin(), widths.end(), 0);
    // Columns without stretch grow to their preferred width first.
    for (std::size_t column = 0; column < count && rest > 0; ++column) {
        if (stretch[column] == 0) {
            const int grown = std::clamp(preferred[column] - widths[column], 0, rest);
            widths[column] += grown;
            rest -= grown;
        }
    }
    if (rest <= 0) {
        return widths;
    }
    // The stretching columns share what is left by their stretch; one whose
    // minimum is more than its share keeps its minimum and leaves the others the rest.
    std::vector<bool> sharing(count, false);
    int pool = rest;
    for (std::size_t column = 0; column < count; ++column) {
        if (stretch[column] > 0) {
            sharing[column] = true;
            pool += widths[column];
        }
    }
    for (bool settled = false; !settled;) {
        settled = true;
        int total_stretch = 0;
        for (std::size_t column = 0; column < count; ++column) {
            total_stretch += sharing[column] ? stretch[column] : 0;
        }
        if (total_stretch == 0) {
            return widths;
        }
        for (std::size_t column = 0; column < count; ++column) {
            if (sharing[column] &&
                static_cast<long long>(widths[column]) * total_stretch > static_cast<long long>(pool) * stretch[column]) {
                sharing[column] = false;
                pool -= widths[column];
                settled = false;
            }
        }
        if (settled) {
            int total_share = 0;
            std::size_t last = count;
            for (std::size_t column = 0; column < count; ++column) {
                if (sharing[column]) {
                    widths[column] = pool * stretch[column] / total_stretch;
                    total_share += widths[column];
                    last = column;
                }
            }
            widths[last] += pool - total_share;
        }
    }
    return widths;
}

int ReflowGridLayout::arrange(const QRect& area, bool apply) const {
    const std::vector<const Entry*> items = shown();
    if (items.empty()) {
        return 0;
    }
    const int columns = columns_for_width(area.width());
    const std::vector<int> widths = column_widths(items, columns, area.width());
    const int used = std::accumulate(widths.begin(), widths.end(), 0) + (columns - 1) * horizontal_spacing_;
    const int left = area.left() + ((alignment() & Qt::AlignHCenter) ? std::max(0, (area.width() - used) / 2) : 0);
    const auto own_height = [](const QLayoutItem& item, int width) {
        const int wanted = item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
        return std::max(wanted, item.minimumSize().height());
    };
    int top = area.top();
    for (std::size_t first = 0; first < items.size(); first += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(items.size(), first + static_cast<std::size_t>(columns));
        int row_height = 0;
        for (std::size_t index = first; index < end; ++index) {
            row_height = std::max(row_height, own_height(*items[index]->item, widths[index - first]));
        }
        if (apply) {
            int x = left;
            for (std::size_t index = first; index < end; ++index) {
                QLayoutItem& item = *items[index]->item;
                const int width = widths[index - first];
                const int height = items[index]->top_aligned ? own_height(item, width)
                                                             : std::min(row_height, item.maximumSize().height());
                item.setGeometry(QRect(x, top, width, height));
                x += width + horizontal_spacing_;
            }
        }
        top += row_height + (end < items.size() ? vertical_spacing_ : 0);
    }
    return top - area.top();
}

QSize ReflowGridLayout::sizeHint() const {
    const std::vector<const Entry*> items = shown();
    const QMargins margins = contentsMargins();
    const int width = items.empty() ? 0 : preferred_width(items, std::min(most_columns_, static_cast<int>(items.size())));
    return {width + margins.left() + margins.right(),
            arrange(QRect(0, 0, width, 0), false) + margins.top() + margins.bottom()};
}

QSize ReflowGridLayout::minimumSize() const {
    // As narrow as one column; as low as the widgets laid out at their preferred
    // width (a narrower width asks for more height through heightForWidth).
    const std::vector<const Entry*> items = shown();
    const QMargins margins = contentsMargins();
    const int width = items.empty() ? 0 : minimum_width(items, 1);
    return {width + margins.left() + margins.right(), sizeHint().height()};
}

int ReflowGridLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    return arrange(QRect(0, 0, inner, 0), false) + margins.top() + margins.bottom();
}

void ReflowGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    columns_ = columns_for_width(area.width());
    arrange(area, true);
}

}  // namespace tav::setup_ui
