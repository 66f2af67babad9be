// setup/persistence_user_message.cpp
#include "setup/persistence_user_message.hpp"

#include <algorithm>

#include "setup/SimulationPersistenceError.hpp"

namespace tav::setup {
namespace {

std::string two_part(std::string_view first, std::string_view second) {
    return std::string(first) + "\n\n" + std::string(second);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::string persistence_user_message(const std::exception& error, std::string_view operation) {
    if (dynamic_cast<const SimulationUnsupportedVersionError*>(&error) != nullptr) {
        return two_part("This simulation was created with an unsupported persistence version.",
                        "The current session was not changed. Open it with a compatible application version.");
    }
    if (dynamic_cast<const SimulationDatasetError*>(&error) != nullptr) {
        return error.what();
    }
    if (dynamic_cast<const SimulationResourceLimitError*>(&error) != nullptr) {
        return two_part("The simulation exceeds the supported recovery limits.",
                        "The current session was not changed. Verify that the file is a genuine simulator save.");
    }
    if (const auto* io = dynamic_cast<const SimulationIOError*>(&error);
        io != nullptr && io->disk_full() && equals_ignoring_case(operation, "save")) {
        // The one cause, named. The file a save replaces goes only once the new bytes are all on the disk.
        return two_part("Simulation save failed: the disk is full.",
                        "The running simulation was not changed and any previous save was kept as it was. Free some "
                        "space on the disk, or choose another location, then save again.");
    }
    if (equals_ignoring_case(operation, "save")) {
        return two_part("Simulation save failed.",
                        "The running simulation was not changed and any previous valid save was preserved where "
                        "possible. Choose another location, check available disk space, or close the destination "
                        "file if it is open.");
    }
    return two_part("The simulation could not be validated and restored.",
                    "The current session was not changed. Check that the file is a complete supported simulation "
                    "save.");
}

}  // namespace tav::setup
