// replay/ReplayDataPreparationError.hpp
#pragma once

#include <string>
#include <string_view>

#include "core/Errors.hpp"

namespace tav::replay {

//! "Unable to prepare replay data." then an empty line and the reason.
inline constexpr std::string_view REPLAY_DATA_CONVERSION_FAILED_MESSAGE =
    "Unable to prepare replay data.\n\nThe selected tick dataset could not be converted.";
inline constexpr std::string_view REPLAY_DATA_NOT_FOUND_MESSAGE =
    "Unable to prepare replay data.\n\nNo tick dataset was found for the selected replay.";

//! The conversion failure followed by an empty line and its cause, so the
//! user learns which line or value stopped it.
[[nodiscard]] inline std::string conversion_failure_message(std::string_view cause) {
    std::string message(REPLAY_DATA_CONVERSION_FAILED_MESSAGE);
    if (!cause.empty()) message.append("\n\n").append(cause);
    return message;
}

//! Its text is meant for the user; the underlying cause stays in developer_detail.
class ReplayDataPreparationError : public core::RuntimeError {
public:
    explicit ReplayDataPreparationError(std::string user_message, std::string developer_detail = {})
        : core::RuntimeError(user_message), user_message_(std::move(user_message)),
          developer_detail_(developer_detail.empty() ? user_message_ : std::move(developer_detail)) {}

    [[nodiscard]] const std::string& user_message() const noexcept { return user_message_; }
    [[nodiscard]] const std::string& developer_detail() const noexcept { return developer_detail_; }

private:
    std::string user_message_;
    std::string developer_detail_;
};

}  // namespace tav::replay
