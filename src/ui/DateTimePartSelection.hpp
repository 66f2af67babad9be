// ui/DateTimePartSelection.hpp
//
// Typed dates and times take in every date and time field. A plain Qt field
// refuses a digit typed over a selection wider than one part (the whole text
// selected by Ctrl+A, by a double click or by the focus arriving with Tab):
// "2019" typed over "2026-11-30" leaves the year as it was while the month
// and the day, reached by typing "-", change. Here a digit typed over such a
// selection goes to the part where the selection starts, and a separator
// typed after a part that filled up (and so moved on by itself) stays in the
// part it moved to, so "2019-02-04" or "09:30" typed over the whole text is
// that date or time; and a click selects the part under
// the pointer (the year, the day, the hour...), so the digits typed next
// replace it, where a full part left unselected would refuse every digit.
#pragma once

class QDateTimeEdit;

namespace tav::ui {

//! Installs the behaviour on `field`; it lives as long as the field.
void take_typed_parts(QDateTimeEdit& field);

}  // namespace tav::ui
