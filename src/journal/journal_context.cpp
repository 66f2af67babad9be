// journal/journal_context.cpp
#include "journal/journal_context.hpp"

#include <string>
#include <vector>

namespace tav::journal {

namespace {

std::string file_for(const ScreenshotFiles& files, std::string_view key) {
    const auto it = files.find(std::string(key));
    return it == files.end() ? std::string() : it->second;
}

// Plain members may hold any JSON value; they are read as text.
std::string member_text(const core::Json& object, std::string_view name) {
    const core::Json* value = core::find_key(object, name);
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    return core::dump_json(*value);
}

void complete(ScreenshotMetadata& record, std::string_view key, const ScreenshotFiles& files) {
    if (record.role.empty()) record.role = std::string(*screenshot_role(key));
    if (record.timeframe.empty()) record.timeframe = std::string(UNKNOWN_TIMEFRAME);
    if (record.image.empty()) record.image = file_for(files, key);
}

std::optional<ScreenshotMetadata> synthesised(std::string_view key, const ScreenshotFiles& files) {
    std::string path = file_for(files, key);
    if (path.empty()) return std::nullopt;
    return ScreenshotMetadata{std::string(*screenshot_role(key)), std::string(UNKNOWN_TIMEFRAME), std::move(path), {},
                              {}};
}

std::vector<std::string_view> components(std::string_view reference) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= reference.size(); ++i) {
        if (i == reference.size() || reference[i] == '/' || reference[i] == '\\') {
            parts.push_back(reference.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool ends_with_png(std::string_view name) noexcept {
    if (name.size() <= 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(tail[0]) == '.' && lower(tail[1]) == 'p' && lower(tail[2]) == 'n' && lower(tail[3]) == 'g';
}

}  // namespace

ScreenshotMetadataMap normalize_screenshot_metadata(const core::Json& value, const ScreenshotFiles& screenshot_files) {
    ScreenshotMetadataMap result;
    for (const std::string_view key : SCREENSHOT_KEYS) {
        std::optional<ScreenshotMetadata> record;
        const core::Json* entry = value.is_object() ? core::find_key(value, key) : nullptr;
        if (entry != nullptr && entry->is_object()) {
            record = ScreenshotMetadata{member_text(*entry, "role"), member_text(*entry, "timeframe"),
                                        member_text(*entry, "image"), member_text(*entry, "captured_at"),
                                        member_text(*entry, "symbol")};
        } else {
            record = synthesised(key, screenshot_files);
        }
        if (!record) continue;
        complete(*record, key, screenshot_files);
        result.emplace(std::string(key), std::move(*record));
    }
    return result;
}

ScreenshotMetadataMap normalize_screenshot_metadata(const ScreenshotMetadataMap& value,
                                                    const ScreenshotFiles& screenshot_files) {
    ScreenshotMetadataMap result;
    for (const std::string_view key : SCREENSHOT_KEYS) {
        std::optional<ScreenshotMetadata> record;
        if (const auto it = value.find(std::string(key)); it != value.end()) {
            record = it->second;
        } else {
            record = synthesised(key, screenshot_files);
        }
        if (!record) continue;
        complete(*record, key, screenshot_files);
        result.emplace(std::string(key), std::move(*record));
    }
    return result;
}

bool is_relative_screenshot_reference(std::string_view reference) noexcept {
    if (reference.empty()) return true;
    if (reference.front() == '/' || reference.front() == '\\') return false;
    if (reference.size() >= 2 && reference[1] == ':') return false;
    for (const std::string_view part : components(reference)) {
        if (part == "..") return false;
    }
    return true;
}

std::optional<std::filesystem::path> resolve_journal_screenshot(const std::filesystem::path& journal_folder,
                                                                std::string_view reference) {
    if (reference.empty() || !is_relative_screenshot_reference(reference)) return std::nullopt;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(journal_folder.empty() ? "." : journal_folder, error);
    if (error) return std::nullopt;
    std::string portable(reference);
    for (char& c : portable) {
        if (c == '\\') c = '/';
    }
    const std::filesystem::path file = std::filesystem::canonical(folder / portable, error);
    if (error || !std::filesystem::is_regular_file(file, error)) return std::nullopt;
    // Inside means below: every component of the folder comes first.
    auto f = folder.begin();
    auto p = file.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (p == file.end() || *f != *p) return std::nullopt;
    }
    if (p == file.end()) return std::nullopt;
    return file;
}

bool is_journal_screenshot_reference(std::string_view reference, std::optional<std::string_view> journal_stem) {
    if (reference.empty() || !is_relative_screenshot_reference(reference)) return false;
    const std::vector<std::string_view> parts = components(reference);
    if (parts.size() < 2) return false;
    for (const std::string_view part : parts) {
        if (part.empty() || part == ".") return false;
    }
    constexpr std::string_view SUFFIX = "_Screenshots";
    const std::string_view folder = parts.front();
    if (folder.size() <= SUFFIX.size() || folder.substr(folder.size() - SUFFIX.size()) != SUFFIX) return false;
    if (journal_stem && folder.substr(0, folder.size() - SUFFIX.size()) != *journal_stem) return false;
    return ends_with_png(parts.back());
}

std::string screenshot_metadata_text(const ScreenshotMetadataMap& metadata) {
    core::Json object = core::Json::object();
    for (const auto& [key, record] : metadata) object[key] = record.to_json();
    core::JsonStyle style = core::JsonStyle::python_default();
    style.sort_keys = true;
    return core::dump_json(object, style);
}

}  // namespace tav::journal
