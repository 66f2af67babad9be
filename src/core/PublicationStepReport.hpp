// core/PublicationStepReport.hpp
//
// For a publication that keeps a rename of its own (the tick import leaves its
// temporary file in place when the rename fails, to be named in the error):
// it reports its steps to the hook of AtomicFile.hpp, so a crash at each step
// is proven there as for every other publication.
#pragma once

#include <filesystem>

#include "core/AtomicFile.hpp"

namespace tav::core {

//! Passes `step` of the publication of `destination` to the installed hook, if any.
void report_publication_step(PublicationStep step, const std::filesystem::path& destination);

}  // namespace tav::core
