// providers/imports/HistDataImportAdapter.hpp
//
// HistData's headerless tick and bar files (any symbol it publishes), selected
// as one CSV file, one ZIP archive, or a folder holding them (also inside
// archives, at any depth). Each member runs through a CSVImportAdapter with
// fixed options (forex, ticks or bars of the timeframe its name gives, New York
// local time unless the user chose a zone, stored as UTC); the members of one
// symbol and timeframe are merged into one dataset, the records held once.
//
// Archive entries are never extracted under their own names: each is streamed
// into a generated file of a private temporary folder, removed when the call
// ends. Copies are bounded by the entry's declared size, a hard limit and the
// free space; entry names that are absolute, climb with "..", carry a drive
// letter (with "\" read as a separator too), and entries that are symbolic
// links refuse the whole archive, as do archives of too many entries, whose
// members declare too many bytes in all, or that expand too many times their
// size (a compressed bomb).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportAdapter.hpp"

namespace tav::providers::imports {

//! What a HistData file name says: "DAT_ASCII_<SYMBOL>_<T|Mn|Hn|D>_<yyyymm|yyyy>".
struct HistDataName {
    std::string symbol;
    //! "Tick", "M1", "H1", "D1", ...
    std::string timeframe;
    std::string period;

    [[nodiscard]] bool is_tick() const noexcept { return timeframe == "Tick"; }
    bool operator==(const HistDataName&) const = default;
};

//! A member file: a file on disk, or an entry of an archive.
struct HistDataMember {
    std::filesystem::path path;
    //! The entry's name inside the archive at `path`; empty for a file on disk.
    std::string entry;

    //! "path", or "archive|entry".
    [[nodiscard]] std::string reference() const { return entry.empty() ? path.string() : path.string() + "|" + entry; }
    //! The symbol and timeframe of the member's own name.
    [[nodiscard]] std::optional<HistDataName> name() const;
    bool operator==(const HistDataMember&) const = default;
};

//! What one archive may hold, judged from its directory before any member is read.
struct HistDataArchiveLimits {
    std::size_t max_entries = 100000;
    //! The members' declared sizes together: the import holds them in memory.
    std::uintmax_t max_member_total_bytes = std::uintmax_t{8} << 30;
    //! How many times its compressed size a member, and the archive as a
    //! whole, may expand to; text rows of prices compress about five to ten
    //! times, a crafted archive a thousand.
    std::uintmax_t max_expansion_ratio = 100;
    //! Expansions below this many bytes are never refused for their ratio.
    std::uintmax_t ratio_floor_bytes = std::uintmax_t{16} << 20;
};

class HistDataImportAdapter : public ImportAdapter {
public:
    static constexpr const char* ADAPTER_ID = "histdata";
    static constexpr const char* DISPLAY_NAME = "HistData Import Adapter";
    static constexpr int ADAPTER_PRIORITY = 50;
    static constexpr std::uintmax_t MAX_MEMBER_BYTES = std::uintmax_t{8} << 30;

    //! `max_member_bytes` bounds one archive member's copy.
    explicit HistDataImportAdapter(std::uintmax_t max_member_bytes = MAX_MEMBER_BYTES)
        : max_member_bytes_(max_member_bytes) {}

    [[nodiscard]] std::string adapter_id() const override { return ADAPTER_ID; }
    [[nodiscard]] std::string display_name() const override { return DISPLAY_NAME; }
    [[nodiscard]] std::vector<ImportFormat> supported_formats() const override {
        return {ImportFormat::CSV, ImportFormat::ZIP, ImportFormat::FOLDER};
    }

    //! Nothing for a source without members; ImportWorkflowError for an
    //! archive or folder of the wrong kind (unreadable, unsafe, no members).
    [[nodiscard]] std::optional<ImportFormatDetection> detect(const ImportSource& source) const override;
    [[nodiscard]] ImportPreview preview(const ImportSource& source, const ImportOptions& options) const override;
    //! Copies and previews the members one at a time, reporting each before
    //! it is read and checking `cancellation` between members and while copying.
    [[nodiscard]] ImportPreview preview_with_progress(const ImportSource& source, const ImportOptions& options,
                                                      const ImportProgressCallback& progress,
                                                      const core::CancellationToken* cancellation) const override;
    [[nodiscard]] ImportAdapterResult import_data(const ImportSource& source, const ImportOptions& options,
                                                  const ImportProgressCallback& progress,
                                                  const core::CancellationToken* cancellation) const override;

    //! The members of a selection, sorted by reference.
    [[nodiscard]] static std::vector<HistDataMember> members(const ImportSource& source);
    //! Whether a file name's stem holds "DAT_ASCII_<symbol>_<T|Mn|Hn|D>_<yyyymm|yyyy>" (any case).
    [[nodiscard]] static bool is_histdata_csv(std::string_view file_name);
    //! The symbol, timeframe and period of such a name (its last path component).
    [[nodiscard]] static std::optional<HistDataName> histdata_name(std::string_view file_name);
    //! The archive's member entry names, sorted; throws as detection does.
    [[nodiscard]] static std::vector<std::string> zip_members(const std::filesystem::path& archive,
                                                              const HistDataArchiveLimits& limits = {});
    //! Throws ImportWorkflowError (file_unreadable) for an unsafe entry name.
    static void validate_member(std::string_view entry_name);
    [[nodiscard]] static ImportFormat format_for(const ImportSource& source);
    //! Streams an archive member into `target`, at most its declared size and
    //! `max_bytes`; ImportWorkflowError (file_unreadable) otherwise, ImportCancelled
    //! once `cancellation` is set.
    static void copy_archive_member(const HistDataMember& member, const std::filesystem::path& target,
                                    std::uintmax_t max_bytes, const core::CancellationToken* cancellation = nullptr);
    //! The caller's options with HistData's fixed choices for files of `name`:
    //! headerless ticks or bars, forex, New York local time unless the caller chose a zone.
    [[nodiscard]] static ImportOptions histdata_options(const ImportOptions& options, const HistDataName& name);

private:
    template <typename Record>
    [[nodiscard]] ImportAdapterResult merge_members(const ImportSource& source,
                                                    const std::vector<HistDataMember>& found,
                                                    const ImportOptions& options, const ImportOptions& member_options,
                                                    const ImportProgressCallback& progress,
                                                    const core::CancellationToken* cancellation) const;

    std::uintmax_t max_member_bytes_;
    CSVImportAdapter csv_;
};

}  // namespace tav::providers::imports
