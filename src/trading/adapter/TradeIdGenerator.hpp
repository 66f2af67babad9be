// trading/adapter/TradeIdGenerator.hpp
//
// Hands out the order numbers a trader sees: consecutive whole numbers from
// 10001, never the same twice within one simulation. One generator is shared
// by the workspace, the trade engine adapter and pending orders; its position
// travels in saved sessions under "next_visible_trade_id".
//
// Malformed identities never fail here: they are given fresh numbers.
// GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::trading {

class TradeIdGenerator {
public:
    static constexpr std::int64_t DEFAULT_START = 10001;

    //! Values below the start (zero, negative) start at 10001.
    explicit TradeIdGenerator(std::int64_t next_id = DEFAULT_START) noexcept;
    //! A whole number, or an empty value (null, empty text) for the start.
    explicit TradeIdGenerator(const core::Json& next_id) noexcept;

    //! The number the next issue will try, without issuing it.
    [[nodiscard]] std::int64_t next_id() const noexcept { return next_id_; }
    //! Issues a fresh number, skipping every number already used.
    std::string next();
    //! Marks an existing number as used and returns it as text; anything
    //! that is not a positive whole number gets a fresh number instead.
    std::string reserve(const core::Json& value);
    std::string reserve(std::string_view value);
    //! Rebuilds the state of a loaded session: the used numbers are cleared,
    //! the next number set (10001 at least) and every identity reserved in order.
    void restore(const core::Json& next_id, const std::vector<core::Json>& existing_ids = {});
    //! The same over texts, an empty one standing for an absent identity; the
    //! numbers go into the used set in bulk (a loaded session's hundreds of
    //! thousands arrive mostly in increasing order).
    void restore_numbers(const core::Json& next_id, const std::vector<std::string_view>& existing_ids);
    //! {"next_visible_trade_id": next number}.
    [[nodiscard]] core::Json to_state() const;

    //! A positive whole number read from text (blanks around it allowed) or a
    //! JSON integer or text; nothing for anything else.
    [[nodiscard]] static std::optional<std::int64_t> read_number(const core::Json& value) noexcept;
    [[nodiscard]] static std::optional<std::int64_t> read_number(std::string_view text) noexcept;

private:
    std::string reserve_number(std::optional<std::int64_t> number);

    // The used numbers as runs of consecutive numbers (first to last, both
    // included): a session's numbers are mostly consecutive, so hundreds of
    // thousands of them take a few runs.
    class UsedNumbers {
    public:
        //! The last number of the run holding `number`, if one does.
        [[nodiscard]] std::optional<std::int64_t> run_last(std::int64_t number) const;
        void insert(std::int64_t number);
        void clear() noexcept { runs_.clear(); }

    private:
        std::map<std::int64_t, std::int64_t> runs_;
    };

    std::int64_t next_id_ = DEFAULT_START;
    UsedNumbers used_;
};

}  // namespace tav::trading
