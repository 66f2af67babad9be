// ui/table_state.hpp
//
// The stored form of a table layout and the decisions of restoring one, kept
// apart from the widgets: which saved columns still exist, in which order they
// move, which widths and hidden flags they get. Bad stored data never raises;
// it falls back field by field.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::ui {

struct ColumnState {
    std::string id;
    int visual = 0;
    int width = 0;
    bool hidden = false;
};

//! A captured table layout (widths are already raised to the column minimum).
struct TableState {
    std::vector<ColumnState> columns;
    std::string sort_column;
    bool descending = false;
};

//! The compact JSON text: {"version":1,"columns":[...],"sort_column":"","sort_order":"ascending"}.
[[nodiscard]] core::Json table_state_json(const TableState& state);
[[nodiscard]] std::string table_state_text(const TableState& state);

//! The stored value as a JSON object: a stored map is taken as it is, text is
//! parsed; empty, absent, unparsable or non-object values give nothing.
[[nodiscard]] std::optional<core::Json> stored_table_state(const QVariant& stored);

//! The store's integer rule: an integer as it is, a fraction truncated toward
//! zero, text that spells an integer; anything else (booleans included) nothing.
[[nodiscard]] std::optional<int> preference_integer(const core::Json& value);
[[nodiscard]] std::optional<int> preference_integer(const QVariant& value);

//! One column to restore, in the order the moves must be made.
struct ColumnRestoreStep {
    int logical = 0;
    int target_visual = 0;          // already clamped to 0 .. count - 1
    std::optional<int> width;       // nothing: keep the current width (still raised to the minimum)
    bool hidden = false;
};

struct TableRestorePlan {
    std::vector<ColumnRestoreStep> columns;
    std::optional<int> sort_logical;  // the saved sort column, when it still exists
    bool descending = false;
};

//! What restoring `saved` onto a table whose columns have `current_ids` (by
//! logical index) does. When two columns share an id the later one owns it.
[[nodiscard]] TableRestorePlan plan_table_restore(const core::Json& saved, const std::vector<QString>& current_ids);

}  // namespace tav::ui
