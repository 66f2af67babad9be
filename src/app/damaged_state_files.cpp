// app/damaged_state_files.cpp
#include "app/damaged_state_files.hpp"

namespace tav::app {

std::string damaged_state_files_text(const std::vector<std::string>& names) { return core::damaged_files_text(names); }

}  // namespace tav::app
