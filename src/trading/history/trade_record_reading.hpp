// trading/history/trade_record_reading.hpp
//
// A stored history record read straight from a saved simulation's text into
// a `TradeRecord`, for the plain form the history writes: a mapping of the
// record's own members (and "uuid"), each once, texts as strings or null,
// times as strings or null, numbers as JSON numbers ("swap_days" a whole
// one; levels also null), "spread_snapshot" a mapping or null, an identity
// in "uuid" or "trade_id", and every member present that
// `TradeRecord::from_json` requires after `normalize_trade_record`. The
// record is the one `TradeRecord::from_json(normalize_trade_record(m))`
// makes of that mapping. Any other form (an unknown or repeated key, a value
// of another kind, a missing member or identity) is left to that road: the
// cursor is back at the element, to be read as a tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/JsonReaders.hpp"
#include "trading/history/TradeRecord.hpp"

namespace tav::trading {

enum class StoredRecordReading {
    READ,        //!< `out` holds the record, the cursor is past the element
    OTHER_FORM,  //!< not the plain form; the cursor is back at the element's start
    BAD_TEXT,    //!< the cursor refused the text
};

//! Reads the element at `cursor` into `out` (a default record). A text
//! longer than `longest_text` bytes counts as another form.
[[nodiscard]] StoredRecordReading read_plain_trade_record(core::JsonCursor& cursor, TradeRecord& out,
                                                          std::size_t longest_text);

//! The canonical UTC text of a stored time text, as `normalize_trade_record`
//! rewrites "entry_time" and "exit_time": the text itself when it already
//! has the writer's layout ("2024-01-02T03:04:05+00:00", a real date and
//! time), else through the general reader (empty when unreadable).
[[nodiscard]] std::string canonical_record_time(std::string_view text);

}  // namespace tav::trading
