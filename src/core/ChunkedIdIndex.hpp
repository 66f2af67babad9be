// core/ChunkedIdIndex.hpp
//
// Where the first item of each id stands in a list that grows at its end
// (the trade history's records, the journal's entries). The index grows a
// few thousand items per lookup and the items beyond it are scanned, so
// that the first lookup after a long list was restored costs a scan, not the
// building of the whole index. `clear()` whenever the list changed other than
// at its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tav::core {

template <class Item, std::string Item::*Id>
class ChunkedIdIndex {
public:
    static constexpr std::size_t INDEXED_AT_ONCE = 4096;

    //! The place of the first item of `items` whose id is `id`.
    [[nodiscard]] std::optional<std::size_t> find(const std::vector<Item>& items, std::string_view id) {
        if (indexed_ > items.size()) clear();
        const std::size_t end = std::min(items.size(), indexed_ + INDEXED_AT_ONCE);
        for (; indexed_ < end; ++indexed_) index_.try_emplace(items[indexed_].*Id, indexed_);
        if (const auto found = index_.find(std::string(id)); found != index_.end()) return found->second;
        for (std::size_t i = indexed_; i < items.size(); ++i) {
            if (items[i].*Id == id) return i;
        }
        return std::nullopt;
    }

    void clear() noexcept {
        index_.clear();
        indexed_ = 0;
    }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t indexed_ = 0;
};

}  // namespace tav::core
