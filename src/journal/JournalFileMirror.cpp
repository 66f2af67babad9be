// journal/JournalFileMirror.cpp
#include "journal/JournalFileMirror.hpp"

#include <exception>
#include <utility>

#include <sys/stat.h>

#include "core/AtomicFile.hpp"
#include "core/Json.hpp"
#include "core/StaleTemporaries.hpp"

namespace tav::journal {

namespace fs = std::filesystem;

namespace {

const core::JsonStyle& file_style() {
    static const core::JsonStyle style = core::JsonStyle::indented(2);
    return style;
}

fs::path hidden_beside(const fs::path& path, std::string_view suffix) {
    std::string name(1, '.');
    name += path.filename().native();
    name += suffix;
    return path.parent_path() / name;
}

// The array's closing line, which an append moves behind the new entries.
constexpr std::string_view CLOSING = "\n]";
constexpr std::string_view SEPARATOR = ",\n";

}  // namespace

JournalFileMirror::JournalFileMirror(fs::path path)
    : path_(std::move(path)),
      spare_path_(hidden_beside(path_, ".spare")),
      kept_path_(hidden_beside(path_, ".spare.kept")) {
    remove_stale_temporaries();
}

void JournalFileMirror::remove_stale_temporaries() const {
    if (path_.filename().empty()) return;
    const fs::path folder = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    const std::string file = path_.filename().string();
    const std::string spare = spare_path_.filename().string();
    (void)core::remove_stale_temporaries(folder, core::temp_names::hidden_unique(),
                                         [&](std::string_view of) { return of == file || of == spare; });
    // The published file's second name, linked while the spare replaced it.
    const core::TempNameScheme kept_link(
        [kept = kept_path_](const fs::path&) { return kept; },
        [kept = kept_path_.filename().string(), file](std::string_view name) -> std::optional<core::TempFileOrigin> {
            if (name != kept) return std::nullopt;
            return core::TempFileOrigin{file, std::nullopt};
        });
    (void)core::remove_stale_temporaries_of(path_, kept_link);
}

std::string JournalFileMirror::entry_text(const JournalEntry& entry) {
    // Dumped as the only member of an array, so the indentation is the file's:
    // "[\n" + member + "\n]".
    core::Json single = core::Json::array();
    single.push_back(entry.to_json());
    const std::string text = core::dump_json(single, file_style());
    return text.substr(2, text.size() - 2 - CLOSING.size());
}

std::string JournalFileMirror::file_text(std::span<const JournalEntry> entries) {
    if (entries.empty()) return "[]";
    std::string out = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += SEPARATOR;
        out += entry_text(entries[i]);
    }
    out += CLOSING;
    return out;
}

std::optional<JournalFileMirror::Stamp> JournalFileMirror::stamp_of(const fs::path& path) noexcept {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                 static_cast<std::uint64_t>(status.st_size),
                 static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

bool JournalFileMirror::still_as_left(const std::optional<Version>& version, const fs::path& path) const noexcept {
    return version && stamp_of(path) == version->stamp;
}

void JournalFileMirror::forget() noexcept {
    published_.reset();
    spare_.reset();
    missing_from_spare_.clear();
}

void JournalFileMirror::write_all(std::span<const JournalEntry> entries) {
    const std::string text = file_text(entries);
    forget();
    // The spare first: failing there only costs the next append its speed.
    std::error_code ignored;
    bool spare_written = false;
    if (!entries.empty()) {
        try {
            core::publish_text_atomically(spare_path_, text);
            spare_written = true;
        } catch (const std::exception&) {
            fs::remove(spare_path_, ignored);
        }
    } else {
        fs::remove(spare_path_, ignored);
    }
    core::publish_text_atomically(path_, text);
    if (const auto stamp = stamp_of(path_)) published_ = Version{entries.size(), *stamp};
    if (const auto stamp = spare_written ? stamp_of(spare_path_) : std::nullopt) {
        spare_ = Version{entries.size(), *stamp};
    }
}

void JournalFileMirror::write_appended(std::span<const JournalEntry> entries) {
    if (!append_through_spare(entries)) write_all(entries);
}

bool JournalFileMirror::append_through_spare(std::span<const JournalEntry> entries) {
    // The spare must be an earlier version this mirror published, with at
    // least one entry (an empty array has no closing line to move).
    if (!published_ || !spare_ || published_->count + 1 != entries.size() || spare_->count == 0 ||
        spare_->count > published_->count || missing_from_spare_.size() != published_->count - spare_->count ||
        spare_->stamp.size < CLOSING.size() || !still_as_left(published_, path_) ||
        !still_as_left(spare_, spare_path_)) {
        return false;
    }
    std::string tail;
    for (const std::string& text : missing_from_spare_) {
        tail += SEPARATOR;
        tail += text;
    }
    std::string added = entry_text(entries.back());
    tail += SEPARATOR;
    tail += added;
    tail += CLOSING;

    const Version previous = *published_;
    const std::uint64_t offset = spare_->stamp.size - CLOSING.size();
    // From here on the spare is being changed: whatever fails leaves it unknown.
    spare_.reset();
    missing_from_spare_.clear();
    std::error_code error;
    fs::remove(kept_path_, error);
    try {
        core::AtomicFile file(path_, core::AtomicFileOptions{}
                                         .with_temp_name([spare = spare_path_](const fs::path&) { return spare; })
                                         .with_kept_temp_contents(true));
        file.writer().write_at(offset, tail.data(), tail.size());
        // The published file stays linked under another hidden name, to become the next spare.
        fs::create_hard_link(path_, kept_path_, error);
        if (error) return false;  // no hard links here: whole writes only
        file.commit();
    } catch (const std::exception&) {
        fs::remove(kept_path_, error);
        return false;
    }
    published_.reset();
    if (const auto stamp = stamp_of(path_)) published_ = Version{entries.size(), *stamp};
    fs::rename(kept_path_, spare_path_, error);
    if (error) {
        fs::remove(kept_path_, error);
        return true;
    }
    if (const auto stamp = stamp_of(spare_path_); stamp && *stamp == previous.stamp) {
        spare_ = previous;
        missing_from_spare_.push_back(std::move(added));
    }
    return true;
}

}  // namespace tav::journal
