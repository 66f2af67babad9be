// ui/DateTimePartSelection.hpp
//
// A click into a date or time field selects the part under the pointer (the
// year, the day, the hour...), so the digits typed next replace it; a full
// part left unselected refuses every digit typed into it, and only the arrows
// would change it.
#pragma once

class QDateTimeEdit;

namespace tav::ui {

//! Installs the behaviour on `field`; it lives as long as the field.
void select_part_on_click(QDateTimeEdit& field);

}  // namespace tav::ui
