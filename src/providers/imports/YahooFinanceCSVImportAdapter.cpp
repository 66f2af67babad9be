// providers/imports/YahooFinanceCSVImportAdapter.cpp
#include "providers/imports/YahooFinanceCSVImportAdapter.hpp"

#include <algorithm>

#include "core/IsoTime.hpp"
#include "providers/imports/CsvColumnMapping.hpp"
#include "providers/imports/ImportNameInference.hpp"
#include "providers/imports/ImportPreflight.hpp"

namespace tav::providers::imports {

namespace {

constexpr const char* DETECTED_SOURCE = "Yahoo Finance";
constexpr const char* MATURITY = "experimental";
constexpr const char* ADJUSTMENT = "raw";

bool is_indian(const ExchangeIdOrText& exchange) {
    return exchange == core::ExchangeId::NSE || exchange == core::ExchangeId::BSE;
}

std::string source_stem(const ImportSource& source) {
    return source.paths.empty() ? source.display_name : source.paths.front().stem().string();
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void add_provenance(core::Json& metadata) {
    metadata["detected_source"] = DETECTED_SOURCE;
    metadata["provider_maturity"] = MATURITY;
    metadata["adjustment_policy"] = ADJUSTMENT;
}

}  // namespace

bool YahooFinanceCSVImportAdapter::is_indian_offset(std::string_view zone_name) {
    return is_indian_offset_text(zone_name);
}

std::string YahooFinanceCSVImportAdapter::source_symbol_from_filename(const ImportSource& source) {
    std::string stem = ascii_upper(source_stem(source));
    for (const std::string_view suffix : {".NS", ".BO"}) {
        const std::size_t at = stem.find(suffix);
        if (at == std::string::npos) {
            continue;
        }
        stem.resize(at + suffix.size());
        if (const std::size_t underscore = stem.rfind('_'); underscore != std::string::npos) {
            stem.erase(0, underscore + 1);
        }
        if (const std::size_t dash = stem.rfind('-'); dash != std::string::npos) {
            stem.erase(0, dash + 1);
        }
        return stem;
    }
    stem = stem.substr(0, stem.find('_'));
    return stem.substr(0, stem.find('-'));
}

ImportOptions YahooFinanceCSVImportAdapter::yahoo_options(const ImportSource& source, const ImportOptions& options) {
    const std::string source_symbol =
        ascii_upper(options.imported_symbol.empty() ? source_symbol_from_filename(source) : options.imported_symbol);
    std::string normalized = source_symbol;
    ExchangeIdOrText exchange = options.exchange_id;
    MarketIdOrText market = options.market_id;
    for (const auto& [suffix, exchange_id, market_id] :
         {std::tuple{".NS", core::ExchangeId::NSE, core::MarketId::NSE},
          std::tuple{".BO", core::ExchangeId::BSE, core::MarketId::BSE}}) {
        if (ends_with(source_symbol, suffix)) {
            normalized = source_symbol.substr(0, source_symbol.size() - 3);
            if (exchange == core::ExchangeId::UNKNOWN) {
                exchange = exchange_id;
            }
            if (market == core::MarketId::UNKNOWN) {
                market = market_id;
            }
        }
    }
    // Yahoo writes indices with a caret ("^GSPC"): a US index is one of the US
    // stocks market, stored without the caret.
    if (const auto index_exchange = us_index_exchange(source_symbol);
        index_exchange && exchange == core::ExchangeId::UNKNOWN && market == core::MarketId::UNKNOWN) {
        exchange = *index_exchange;
        market = core::MarketId::US_STOCKS;
        normalized.erase(std::remove(normalized.begin(), normalized.end(), '^'), normalized.end());
    }
    ImportTimezoneResolution zone = options.timezone;
    if (is_indian(exchange)) {
        zone = options.timezone.mode == ImportTimezoneMode::UNKNOWN
                   ? ImportTimezoneResolution{ImportTimezoneMode::EXCHANGE_TIME, "Asia/Kolkata",
                                              "Yahoo Indian-market exchange timezone.",
                                              core::Json{{"offset_aware", true}}}
                   : normalize_import_timezone(options.timezone, "india");
    }
    ImportOptions yahoo = options;
    if (yahoo.symbol_id.empty()) {
        yahoo.symbol_id = ascii_upper(normalized);
    }
    yahoo.imported_symbol = source_symbol;
    yahoo.provider_id = YAHOO_FINANCE_PROVIDER_ID;
    yahoo.market_id = market;
    yahoo.exchange_id = exchange;
    yahoo.timezone = zone;
    if (!yahoo.metadata.is_object()) {
        yahoo.metadata = empty_metadata();
    }
    yahoo.metadata["source_symbol"] = source_symbol;
    yahoo.metadata["normalized_symbol"] = ascii_upper(normalized);
    yahoo.metadata["adjustment_policy"] = ADJUSTMENT;
    yahoo.metadata["provider_maturity"] = MATURITY;
    return yahoo;
}

std::optional<ImportFormatDetection> YahooFinanceCSVImportAdapter::detect(const ImportSource& source) const {
    std::optional<ImportFormatDetection> detection = CSVImportAdapter::detect(source);
    if (!detection) {
        return std::nullopt;
    }
    std::vector<std::string> headers;
    for (const auto& header : detection->metadata["headers"]) {
        headers.push_back(normalize_header(header.get<std::string>()));
    }
    const auto has = [&](std::string_view name) {
        return std::find(headers.begin(), headers.end(), name) != headers.end();
    };
    const std::string stem = ascii_upper(source_stem(source));
    const bool prices = has("open") && has("high") && has("low") && has("close");
    const bool dated = has("date") || has("datetime");
    const bool yahoo_columns = has("adj_close") || has("dividends") || has("stock_splits");
    const bool indian_name = stem.find(".NS") != std::string::npos || stem.find(".BO") != std::string::npos;
    if (!prices || !dated || !(yahoo_columns || indian_name)) {
        return std::nullopt;
    }
    detection->adapter_id = ADAPTER_ID;
    detection->confidence = 0.99;
    detection->matched_by.emplace_back("yahoo_columns");
    detection->metadata["adapter_priority"] = ADAPTER_PRIORITY;
    add_provenance(detection->metadata);
    // Yahoo's layout is known, so its columns need no confirmation.
    detection->metadata["mapping_required"] = false;
    return detection;
}

ImportPreview YahooFinanceCSVImportAdapter::preview(const ImportSource& source, const ImportOptions& options) const {
    ImportPreview preview = CSVImportAdapter::preview(source, yahoo_options(source, options));
    if (auto detection = detect(source)) {
        preview.detection = std::move(*detection);
    }
    const bool indian = is_indian(preview.exchange_id) || is_indian_offset(preview.timezone.timezone_name);
    preview.provider_id = YAHOO_FINANCE_PROVIDER_ID;
    if (indian) {
        preview.timezone = normalize_import_timezone(preview.timezone, "india");
    }
    add_provenance(preview.metadata);
    preview.metadata["market_identity"] = indian ? "india" : "";
    return preview;
}

ImportAdapterResult YahooFinanceCSVImportAdapter::import_data(const ImportSource& source,
                                                              const ImportOptions& options,
                                                              const ImportProgressCallback& progress,
                                                              const core::CancellationToken* cancellation) const {
    ImportOptions yahoo = yahoo_options(source, options);
    if (yahoo.timezone.mode == ImportTimezoneMode::UNKNOWN) {
        // An export whose times carry +05:30 is Indian even without a suffix.
        const ImportPreview look = CSVImportAdapter::preview(source, yahoo);
        if (is_indian_offset(look.timezone.timezone_name)) {
            yahoo.timezone = normalize_import_timezone(look.timezone, "india");
            yahoo.metadata["market_identity"] = "india";
        }
    }
    ImportAdapterResult result = CSVImportAdapter::import_data(source, yahoo, progress, cancellation);

    storage::MetadataMap provenance = result.dataset.source_metadata();
    provenance["provider_maturity"] = MATURITY;
    provenance["adjustment_policy"] = ADJUSTMENT;
    storage::MetadataMap extension = result.dataset.extension_metadata();
    core::Json optional_columns = core::Json::array();
    const auto mapped = result.dataset.metadata().metadata.find("mapped_optional_fields");
    for (const std::string_view field : {"adjusted_close", "dividends", "stock_splits"}) {
        if (mapped != result.dataset.metadata().metadata.end() && mapped->second.is_array() &&
            std::find(mapped->second.begin(), mapped->second.end(), field) != mapped->second.end()) {
            optional_columns.push_back(field);
        }
    }
    extension["optional_columns"] = std::move(optional_columns);
    result.dataset =
        result.dataset.with_source_metadata(std::move(provenance)).with_extension_metadata(std::move(extension));
    result.provider_id = YAHOO_FINANCE_PROVIDER_ID;
    add_provenance(result.metadata);
    return result;
}

}  // namespace tav::providers::imports
