// instruments/CalendarErrors.hpp
//
// The failures of calendar resources and calendar resolution. All are value
// errors, so a caller that turns bad dataset metadata into a rejection can
// catch them by kind; `what()` is the exact message.
#pragma once

#include "core/Errors.hpp"

namespace tav::instruments {

class CalendarError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Reading or checking a calendar resource file failed.
class CalendarResourceError : public CalendarError {
public:
    using CalendarError::CalendarError;
};

//! The metadata does not identify one calendar.
class CalendarResolutionError : public CalendarError {
public:
    using CalendarError::CalendarError;
};

//! The requested zone, calendar id, version or date range does not fit the calendar.
class CalendarCompatibilityError : public CalendarError {
public:
    using CalendarError::CalendarError;
};

}  // namespace tav::instruments
