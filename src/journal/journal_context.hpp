// journal/journal_context.hpp
//
// Module functions shared by the journal store, the pending-journal queue and
// the screenshot capture: metadata normalisation and the rules that screenshot
// references must follow.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/Json.hpp"
#include "journal/ScreenshotMetadata.hpp"

namespace tav::journal {

//! Completes the capture context of every screenshot key, in key order, from
//! plain JSON objects (a value that is no object counts as empty) and the file
//! map; keys other than screenshot keys are dropped.
[[nodiscard]] ScreenshotMetadataMap normalize_screenshot_metadata(const core::Json& value,
                                                                  const ScreenshotFiles& screenshot_files = {});
//! The same for records that are already typed.
[[nodiscard]] ScreenshotMetadataMap normalize_screenshot_metadata(const ScreenshotMetadataMap& value,
                                                                  const ScreenshotFiles& screenshot_files = {});

//! The store's rule: empty, or relative with no root, no drive and no ".."
//! component ("/" and "\" both separate components).
[[nodiscard]] bool is_relative_screenshot_reference(std::string_view reference) noexcept;

//! The existing regular file a stored screenshot reference names inside
//! `journal_folder`, or nothing: an empty, absolute or ".." reference, a
//! missing file, or a file whose resolved path (symbolic links followed)
//! lies outside the journal folder. Readers of a journal never follow a
//! reference anywhere else, whoever wrote the file.
[[nodiscard]] std::optional<std::filesystem::path> resolve_journal_screenshot(
    const std::filesystem::path& journal_folder, std::string_view reference);

//! A reference a capture may write to again: relative by the rule above, with
//! at least a folder and a file, the first folder named "<stem>_Screenshots"
//! (any non-empty stem when `journal_stem` is absent) and a ".png" ending in
//! any case. Anything else (the journal file itself, for instance) is refused.
[[nodiscard]] bool is_journal_screenshot_reference(std::string_view reference,
                                                   std::optional<std::string_view> journal_stem = std::nullopt);

//! The metadata object text of an OVJ row: keys sorted at both levels, ", " and
//! ": " separators, non-ASCII escaped.
[[nodiscard]] std::string screenshot_metadata_text(const ScreenshotMetadataMap& metadata);

}  // namespace tav::journal
