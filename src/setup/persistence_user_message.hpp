// setup/persistence_user_message.hpp
//
// The text shown to the user for a failed save or restore. Apart from the
// dataset errors, which name the dataset, it never shows a parser message,
// a path or a stack: the detailed `what()` goes to the log only.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tav::setup {

//! `operation` is "save" or "restore" (compared ignoring case).
[[nodiscard]] std::string persistence_user_message(const std::exception& error, std::string_view operation);

}  // namespace tav::setup
