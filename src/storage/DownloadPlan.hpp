// storage/DownloadPlan.hpp
//
// The ranges of a requested period that a download still has to fetch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "storage/CoverageRange.hpp"

namespace tav::storage {

struct DownloadPlan {
    //! Trimmed, upper case.
    std::string symbol;
    std::string provider;
    CoverageRange requested;
    //! What the library already holds inside the request, merged.
    std::vector<CoverageRange> existing;
    //! What is still to fetch, ascending.
    std::vector<CoverageRange> missing;

    [[nodiscard]] bool complete() const noexcept { return missing.empty(); }
    [[nodiscard]] std::size_t planned_request_count() const noexcept { return missing.size(); }

    //! "symbol", "provider", "requested", "existing", "missing", "complete".
    [[nodiscard]] core::Json to_dict() const {
        core::Json out = core::Json::object();
        out["symbol"] = symbol;
        out["provider"] = provider;
        out["requested"] = requested.to_dict();
        out["existing"] = ranges_to_list(existing);
        out["missing"] = ranges_to_list(missing);
        out["complete"] = complete();
        return out;
    }

    friend bool operator==(const DownloadPlan&, const DownloadPlan&) = default;
};

}  // namespace tav::storage
