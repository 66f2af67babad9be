// ui/performance/ThreadIdentity.hpp
//
// Which thread wrote a diagnostic record. The GUI thread is the process's
// main thread, so this needs no Qt.
#pragma once

#include <cstdint>
#include <string>

namespace tav::ui {

struct ThreadIdentity {
    std::int64_t thread_id = 0;
    std::string thread_name;
    bool gui_thread = false;
};

//! The calling thread: its kernel id, its name ("MainThread" for the main thread).
[[nodiscard]] ThreadIdentity current_thread_identity();

}  // namespace tav::ui
