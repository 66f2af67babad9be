// drawing/drawing_persistence.hpp
//
// Keeps drawings at the same moments when the candles under them change, and
// writes and reads them as part of a saved simulation.
//
// Time anchors. Every drawing places itself by logical x, a fractional index
// into the candles the chart shows; a timeframe switch, a rebuilt history or
// a restored session changes what an index means. A drawing's anchor record
// (DrawingTimeAnchors) holds the same positions as instants: it is captured
// from the geometry on a source, and `remap_*` projects it back onto another
// one. Nothing is rounded to candles: inside the data an instant interpolates
// between its neighbours, outside it continues at the spacing of the edge
// candles. Locked drawings follow the time axis like the others.
//
// Session records. `serialize_all` writes one record per drawing (the tool's
// own record with its logical x values replaced by the anchor record's times,
// written "2024-03-05T14:30:00[.ffffff]", UTC, or null, and the extrapolate
// flags appended to the geometry; key "type" names the kind). `restore_all`
// reads those and the older records that name a drawing by "type" alone.
//
// One bad drawing never costs the others: `remap_all` keeps a drawing whose
// re-projection its tool refuses where it was, and `restore_all` skips a
// record that cannot be restored and counts it. A restored record with a
// missing time keeps no anchor record, so the next `capture_missing` takes
// one from its geometry instead of projecting nothing.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingTimeAnchors.hpp"
#include "drawing/DrawingTimeSource.hpp"

namespace tav::drawing {

// ---- Time anchors --------------------------------------------------------

//! The instant of logical x on the source; nothing for an empty source.
[[nodiscard]] std::optional<core::UtcTime> timestamp_for_x(const DrawingTimeSource& source, double x);

//! The logical x of a stored time: 0 for an empty source or an absent time; a
//! number stands for itself. Never snaps to a candle; `extrapolate` is carried
//! for the record's sake and does not change the result.
[[nodiscard]] double nearest_x_for_timestamp(const DrawingTimeSource& source, const AnchorTime& timestamp,
                                             bool extrapolate = false);

//! x < 0 or x > length - 1; false for an empty source.
[[nodiscard]] bool is_outside_dataframe(const DrawingTimeSource& source, double x);

//! Replaces the item's anchor record with one built from its geometry. No
//! change for an empty source, an absent item or a tool without anchors.
void capture_item(DrawingObject* item, const DrawingTimeSource& source);

//! Captures every drawing without a record (or with an empty one), in scene
//! order; returns how many it tried. A drawing whose capture fails keeps what
//! it had and is logged.
std::size_t capture_missing(const DrawingTimeSource& source, const DrawingScene& scene);

//! Captures every drawing; returns whether there were any.
bool capture_all(const DrawingTimeSource& source, const DrawingScene& scene);

//! Sets the item's geometry from its anchor record projected onto the source.
//! No change for an empty source or an item without a record. Throws what the
//! tool's validation throws (the geometry then stays as it was) and
//! core::KeyError when the record lacks a point its kind needs.
void remap_item(DrawingObject& item, const DrawingTimeSource& source);

//! False at once for an empty scene. Otherwise remaps every drawing in scene
//! order, keeping (and logging) any whose new geometry is refused, then
//! publishes one "GeometryRemapped" event naming all of them, even when the
//! source is empty, and returns true.
bool remap_all(const DrawingTimeSource& source, DrawingScene& scene);

// ---- Session records -----------------------------------------------------

//! The text of a stored instant: "YYYY-MM-DDTHH:MM:SS", ".ffffff" added when
//! the microseconds are not zero; no zone designator (it means UTC).
[[nodiscard]] std::string drawing_time_text(core::UtcTime time);

//! An instant as its text, an absent time as null, a number unchanged.
[[nodiscard]] core::Json serialize_anchor_value(const AnchorTime& value);

//! A stored time: null or absent gives no time, ISO text its instant (naive
//! means UTC, "Z" and offsets accepted), a number or numeric text a number.
//! core::ValueError for other text, core::TypeError for other kinds.
[[nodiscard]] AnchorTime parse_anchor_time(const core::Json& value);

//! A stored time where a number is a logical x on `source` (when given);
//! otherwise as `parse_anchor_time`.
[[nodiscard]] AnchorTime timestamp_anchor_from_payload(const core::Json& value, const DrawingTimeSource* source);

//! A two-element [time, price] pair. core::ValueError for another shape.
[[nodiscard]] std::pair<AnchorTime, double> deserialize_point(const core::Json& value);

//! The drawings of the scene, in scene order; drawings that give no record
//! (no anchor record and none to be had from an empty source) are left out.
[[nodiscard]] core::Json serialize_all(const DrawingTimeSource& source, const DrawingScene& scene);

//! One drawing's record, or nothing. Refreshes the item's anchor record first
//! (a failed refresh is logged and the previous record is used).
[[nodiscard]] std::optional<core::Json> serialize_item(DrawingObject& item, const DrawingTimeSource& source);

//! What a restore did.
struct DrawingRestoreResult {
    std::size_t restored = 0;
    //! Records of no known kind, left out without a word.
    std::size_t skipped = 0;
    //! Records that could not be restored (a missing key, a bad time, a
    //! geometry the tool refuses, an id already in the scene).
    std::size_t failed = 0;
    //! "N drawings could not be restored." when some failed, else empty.
    [[nodiscard]] std::string notice() const;
};

//! Restores every record of the list (null counts as empty) in order and adds
//! each drawing at the front of the scene ("ObjectAdded" per drawing). A
//! record that fails is logged, counted and skipped; the others go on.
//! core::TypeError when `records` is neither a list nor null.
DrawingRestoreResult restore_all(const core::Json& records, const DrawingTimeSource& source, DrawingScene& scene);

//! A new drawing with its anchor record, or nullptr for a record of no known
//! kind. Throws for a record that cannot be restored.
[[nodiscard]] DrawingObjectPtr restore_item(const core::Json& record, const DrawingTimeSource& source);

//! The anchor record a stored record describes, from its stored times (not
//! from a projected geometry), so a session's times survive a restore.
[[nodiscard]] DrawingTimeAnchors anchors_from_payload(const core::Json& record, const DrawingTimeSource* source);

}  // namespace tav::drawing
