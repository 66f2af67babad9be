// ui/performance/NormalizedFilterIndex.hpp
//
// Filters items by their display text, normalised once per rebuild (NFKC and
// case folding), so typing in a filter box never re-normalises the rows.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace tav::ui {

//! NFKC, then case folding.
[[nodiscard]] QString normalized_filter_text(const QString& text);

template <class Item>
class NormalizedFilterIndex {
public:
    using TextFactory = std::function<QString(const Item&)>;

    explicit NormalizedFilterIndex(TextFactory text_factory) : text_factory_(std::move(text_factory)) {}

    std::size_t rebuild(const std::vector<Item>& items) {
        std::vector<std::pair<Item, QString>> rows;
        rows.reserve(items.size());
        for (const Item& item : items) {
            rows.emplace_back(item, normalized_filter_text(text_factory_(item)));
        }
        rows_ = std::move(rows);
        return rows_.size();
    }

    //! Every item for a blank query; otherwise those whose text contains it.
    [[nodiscard]] std::vector<Item> filter(const QString& query) const {
        const QString needle = normalized_filter_text(query).trimmed();
        std::vector<Item> result;
        for (const auto& [item, text] : rows_) {
            if (needle.isEmpty() || text.contains(needle)) {
                result.push_back(item);
            }
        }
        return result;
    }

    void clear() { rows_.clear(); }
    [[nodiscard]] std::size_t size() const noexcept { return rows_.size(); }

private:
    TextFactory text_factory_;
    std::vector<std::pair<Item, QString>> rows_;
};

}  // namespace tav::ui
