// trading/trade_state.hpp
//
// The persisted form of positions and market snapshots inside saved
// simulations: flat JSON mappings written by `serialize_trade` and
// `serialize_market_snapshot` and read back, older saves included, by
// `trade_from_state` and `market_snapshot_from_state`. Plain functions
// without state; the file itself (encoding, indent, atomic write) belongs to
// the saved-simulation writer.
//
// Date-times are written as ISO text in UTC to whole seconds with "+00:00"
// (the fraction is dropped) and null when absent; they are read as UTC
// (text without offset counts as UTC, "Z" is accepted), null or empty text
// giving absent.
//
// Besides the 92 keys of the position form the writer adds
// "initial_stop_loss", "initial_risk_amount" and "equity_at_entry", so that
// R multiples survive a restore even after the stop loss was moved; the
// reader uses them when present and derives them as older saves need
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/JsonReaders.hpp"
#include "core/SharedValue.hpp"
#include "core/UtcTime.hpp"
#include "trading/Trade.hpp"
#include "trading/adapter/MarketSnapshot.hpp"

namespace tav::trading {

class PositionManager;

//! The source named in the messages of unreadable stored date-times.
inline constexpr std::string_view SAVED_DATETIME_SOURCE = "WorkspaceLoader.datetime";

//! The instant of a date-time text in the writer's layout
//! ("2024-03-05T14:30:00+00:00", years 1970 to 2999), as the general reader
//! reads it; nothing for any other text.
[[nodiscard]] std::optional<core::UtcTime> writer_layout_instant(std::string_view text) noexcept;

//! The position form of a record, keys in writer order.
[[nodiscard]] core::Json serialize_trade(const Trade& trade);
//! Null for an absent record.
[[nodiscard]] core::Json serialize_trade(const std::shared_ptr<const Trade>& trade);

//! A record rebuilt from a position form; nothing for null or an empty mapping.
//! Throws storage::CanonicalTimestampError for a missing or unreadable entry
//! time (or partial-close time), core::ValueError for an unknown quantity
//! unit, a refused quantity or a value that is no number where one is
//! needed, core::TypeError for a null where a value is required.
[[nodiscard]] std::optional<Trade> trade_from_state(const core::Json& state);

// ---- position forms kept without a tree ----

//! The members of a position form its reader (or the schema's check) reads,
//! in writer order; any other key is ignored by both.
#define TAV_TRADE_FORM_KEYS(X)                                                                                   \
    X(DIRECTION, "direction") X(UUID, "uuid") X(TRADE_ID, "trade_id") X(VISIBLE_TRADE_ID, "visible_trade_id")     \
    X(ENTRY_TIME, "entry_time") X(ENTRY_PRICE, "entry_price") X(LOT_SIZE, "lot_size")                            \
    X(LOT_SIZE_EXACT, "lot_size_exact") X(QUANTITY, "quantity") X(QUANTITY_UNIT, "quantity_unit")                \
    X(QUANTITY_PRECISION, "quantity_precision") X(QUANTITY_DISPLAY_VALUE, "quantity_display_value")              \
    X(CONTRACT_SPECIFICATION_ID, "contract_specification_id")                                                    \
    X(CONTRACT_SPECIFICATION_VERSION, "contract_specification_version") X(CONTRACT_UNIT, "contract_unit")        \
    X(CONTRACT_MULTIPLIER, "contract_multiplier") X(CONTRACT_PRECISION, "contract_precision")                    \
    X(EXPOSURE_CURRENCY, "exposure_currency") X(EXPOSURE_METADATA, "exposure_metadata")                          \
    X(EXPOSURE_DISPLAY_METADATA, "exposure_display_metadata") X(TRADING_POLICY_ID, "trading_policy_id")          \
    X(TRADING_POLICY_VERSION, "trading_policy_version") X(TRADING_POLICY_CAPABILITIES, "trading_policy_capabilities") \
    X(MARGIN_PROFILE_ID, "margin_profile_id") X(MARGIN_PROFILE_VERSION, "margin_profile_version")                \
    X(MARGIN_MODEL_TYPE, "margin_model_type") X(LEVERAGE_SNAPSHOT, "leverage_snapshot")                          \
    X(INITIAL_MARGIN, "initial_margin") X(MAINTENANCE_MARGIN, "maintenance_margin")                              \
    X(RESERVED_MARGIN, "reserved_margin") X(RELEASED_MARGIN, "released_margin")                                  \
    X(REQUIRED_MARGIN, "required_margin") X(USED_MARGIN_AT_ENTRY, "used_margin_at_entry")                        \
    X(MARGIN_CURRENCY, "margin_currency") X(MARGIN_CALCULATION_PRECISION, "margin_calculation_precision")        \
    X(MARGIN_CALCULATION_METADATA, "margin_calculation_metadata") X(MARGIN_ALLOCATION, "margin_allocation")      \
    X(CHARGE_PROFILE_ID, "charge_profile_id") X(CHARGE_PROFILE_VERSION, "charge_profile_version")                \
    X(TAX_PROFILE_ID, "tax_profile_id") X(TAX_PROFILE_VERSION, "tax_profile_version")                            \
    X(FINANCING_PROFILE_ID, "financing_profile_id") X(FINANCING_PROFILE_VERSION, "financing_profile_version")    \
    X(COST_CURRENCY, "cost_currency") X(TOTAL_CHARGES_EXACT, "total_charges_exact")                              \
    X(TOTAL_TAXES_EXACT, "total_taxes_exact") X(TOTAL_FINANCING_EXACT, "total_financing_exact")                  \
    X(TOTAL_COST_EXACT, "total_cost_exact") X(TRADE_COST_ALLOCATION, "trade_cost_allocation")                    \
    X(INITIAL_VOLUME, "initial_volume") X(CURRENT_VOLUME, "current_volume") X(REALIZED_PROFIT, "realized_profit") \
    X(REALIZED_COMMISSION, "realized_commission") X(REALIZED_SWAP, "realized_swap") X(STOP_LOSS, "stop_loss")    \
    X(TAKE_PROFIT, "take_profit") X(CLOSE_TIME, "close_time") X(CLOSE_PRICE, "close_price") X(PROFIT, "profit")  \
    X(ENTRY_COMMISSION, "entry_commission") X(EXIT_COMMISSION, "exit_commission")                                \
    X(TOTAL_COMMISSION, "total_commission") X(CURRENT_SWAP, "current_swap") X(ACCUMULATED_SWAP, "accumulated_swap") \
    X(SWAP_DAYS, "swap_days") X(SWAP_RATE, "swap_rate") X(LONG_SWAP_RATE, "long_swap_rate")                      \
    X(SHORT_SWAP_RATE, "short_swap_rate") X(TOTAL_SWAP, "total_swap") X(TOTAL_COSTS, "total_costs")              \
    X(SWAP_ROLLOVERS, "swap_rollovers") X(GROSS_PROFIT, "gross_profit") X(NET_PROFIT, "net_profit")              \
    X(STATUS, "status") X(SIDE, "side") X(EXECUTION_POLICY_ID, "execution_policy_id")                            \
    X(EXECUTION_POLICY_VERSION, "execution_policy_version") X(LIFECYCLE_POLICY_ID, "lifecycle_policy_id")        \
    X(LIFECYCLE_POLICY_VERSION, "lifecycle_policy_version") X(POSITION_STATE, "position_state")                  \
    X(CLOSE_REASON, "close_reason") X(APPLIED_LIFECYCLE_EVENT_IDS, "applied_lifecycle_event_ids")                \
    X(ORIGINAL_QUANTITY_EXACT, "original_quantity_exact") X(REMAINING_QUANTITY_EXACT, "remaining_quantity_exact") \
    X(CLOSED_QUANTITY_EXACT, "closed_quantity_exact") X(SCHEDULED_SQUARE_OFF_AT, "scheduled_square_off_at")      \
    X(SPREAD_SNAPSHOT, "spread_snapshot") X(PARTIAL_CLOSE_EVENTS, "partial_close_events")                        \
    X(INSTRUMENT_ID, "instrument_id") X(SYMBOL, "symbol") X(TRADING_PRODUCT_ID, "trading_product_id")            \
    X(TRADING_PRODUCT_VERSION, "trading_product_version")                                                        \
    X(TRADING_PRODUCT_CAPABILITIES, "trading_product_capabilities") X(INITIAL_STOP_LOSS, "initial_stop_loss")    \
    X(INITIAL_RISK_AMOUNT, "initial_risk_amount") X(EQUITY_AT_ENTRY, "equity_at_entry")

enum class TradeFormKey : std::uint8_t {
#define TAV_TRADE_FORM_KEY_ENUM(name, text) name,
    TAV_TRADE_FORM_KEYS(TAV_TRADE_FORM_KEY_ENUM)
#undef TAV_TRADE_FORM_KEY_ENUM
};
inline constexpr std::size_t TRADE_FORM_KEY_COUNT = static_cast<std::size_t>(TradeFormKey::EQUITY_AT_ENTRY) + 1;

[[nodiscard]] std::string_view trade_form_key_text(TradeFormKey key) noexcept;
//! The key of `text`; nothing for a key the form's reader ignores. `expected`
//! (the key after the previous member, as the writer orders them) is tried first.
[[nodiscard]] std::optional<TradeFormKey> trade_form_key(std::string_view text,
                                                         std::size_t expected = TRADE_FORM_KEY_COUNT) noexcept;

//! Position forms kept member by member instead of as trees: each member the
//! reader reads (TradeFormKey), with its value as the tree would hold it: a
//! number of its kind, a text in a shared store, an empty mapping or list
//! without a tree, any other mapping or list as a tree of its own. Members of
//! other keys are not kept: the reader ignores them. A form holds each key
//! once, and comes from a mapping that is not empty. `trade(i)` is what
//! `trade_from_state` gives for the form's mapping. Texts and members of all
//! the forms stand in a few large blocks, so a long list of forms costs a
//! few hundred bytes a form.
class StoredTradeForms {
public:
    enum class Kind : std::uint8_t {
        JSON_NULL, JSON_FALSE, JSON_TRUE, UNSIGNED, INTEGER, FLOAT, TEXT, EMPTY_OBJECT, EMPTY_ARRAY, TREE, LEDGER
    };

    //! Starts the next form; members follow until `end_form` (or `drop_form`).
    void begin_form();
    void add_text(TradeFormKey key, std::string_view text);
    void add_number(TradeFormKey key, const core::JsonNumber& number);
    //! A null, a boolean, a mapping or a list (or any value).
    void add_value(TradeFormKey key, core::Json value);
    //! The cost ledger ("trade_cost_allocation") already made from its
    //! mapping, as `TradeCostAllocation::from_dict` makes it; the record
    //! shares it.
    void add_cost_allocation(core::SharedValue<TradeCostAllocation> ledger);
    //! An empty mapping (`object`) or list, as `add_value` keeps one.
    void add_empty(TradeFormKey key, bool object);
    void end_form();
    //! The started form's members are dropped.
    void drop_form();

    //! Room for `forms` forms; once a form is kept, for as many members as
    //! that many forms like the kept ones hold.
    void reserve(std::size_t forms);
    [[nodiscard]] std::size_t size() const noexcept { return begins_.size(); }
    [[nodiscard]] bool empty() const noexcept { return begins_.empty(); }
    void clear() noexcept;

    //! As `trade_from_state` of the form's mapping, and throwing as it does.
    [[nodiscard]] std::optional<Trade> trade(std::size_t form) const;
    //! The same record made in `into`, a record as a Trade is made (none of
    //! its fields set): for records built in their final place.
    void trade_into(std::size_t form, Trade& into) const;
    //! Gives back what the forms up to `form` hold, for a reader that makes
    //! the records in order and reads those forms no more: a long list's
    //! forms then do not stand beside all of its records. Those forms are
    //! not to be read again (nor an earlier `form` given) until `clear`.
    void release_through(std::size_t form) noexcept;

    struct Member {
        TradeFormKey key;
        Kind kind;
        std::uint32_t length;  //!< a text's length
        union {
            std::uint64_t unsigned_value;
            std::int64_t integer;
            double real;
            const char* text;
            std::size_t tree;  //!< index in trees_ (in ledgers_ for a ledger)
        };
    };

private:
    // Members stand in blocks of a fixed count, so that those of the forms
    // read already can be given back while the others are still read.
    static constexpr std::size_t MEMBER_BLOCK_SHIFT = 16;
    static constexpr std::size_t MEMBER_BLOCK = std::size_t{1} << MEMBER_BLOCK_SHIFT;

    [[nodiscard]] const char* keep_text(std::string_view text);
    [[nodiscard]] Member& new_member();
    [[nodiscard]] const Member& member(std::size_t index) const noexcept {
        return member_blocks_[index >> MEMBER_BLOCK_SHIFT][index & (MEMBER_BLOCK - 1)];
    }
    [[nodiscard]] std::size_t members_end(std::size_t form) const noexcept;

    std::vector<std::unique_ptr<Member[]>> member_blocks_;
    std::size_t member_count_ = 0;
    std::size_t released_members_ = 0;  //!< members before it are given back (their trees too)
    std::vector<std::uint32_t> begins_;  //!< each form's first member
    std::uint32_t open_begin_ = 0;
    std::size_t open_trees_ = 0;
    std::size_t open_ledgers_ = 0;
    bool open_ = false;
    std::vector<std::unique_ptr<char[]>> text_blocks_;
    //! The form being read when each text block was begun (a block holds
    //! texts of that form and later ones up to the next block's form), and
    //! the block's size.
    std::vector<std::pair<std::size_t, std::size_t>> text_block_forms_;
    std::size_t released_text_blocks_ = 0;
    std::size_t text_block_left_ = 0;
    char* text_next_ = nullptr;
    std::deque<core::Json> trees_;
    std::vector<core::SharedValue<TradeCostAllocation>> ledgers_;
};

//! The snapshot form; null for an absent snapshot.
[[nodiscard]] core::Json serialize_market_snapshot(const MarketSnapshot& snapshot);
[[nodiscard]] core::Json serialize_market_snapshot(const std::optional<MarketSnapshot>& snapshot);

//! A snapshot rebuilt from its form; nothing when the value is not a mapping.
//! A form without "mode" is a tick snapshot. Prices that are no numbers are
//! read as absent. Throws storage::CanonicalTimestampError without a readable
//! "timestamp".
[[nodiscard]] std::optional<MarketSnapshot> market_snapshot_from_state(const core::Json& state);

//! Writes "open_trade", "open_trades", "closed_trades" and the sorted union
//! "applied_lifecycle_event_ids" of the book into `state`.
void write_position_forms(const PositionManager& book, core::Json& state);
//! Writes "open_trade" and "open_trades" alone.
void write_open_position_forms(const PositionManager& book, core::Json& state);

//! The records of "closed_trades" and the open list ("open_trades", or the
//! single "open_trade" when that list is missing or empty), absent results
//! dropped.
struct RestoredPositionForms {
    std::vector<std::shared_ptr<Trade>> closed_trades;
    std::vector<std::shared_ptr<Trade>> open_trades;
};
[[nodiscard]] RestoredPositionForms read_position_forms(const core::Json& state);

//! `read_position_forms` handed to the book: records become closed then
//! open ones, open positions the open-list records whose status is "OPEN".
void restore_position_forms(const core::Json& state, PositionManager& book);

}  // namespace tav::trading
