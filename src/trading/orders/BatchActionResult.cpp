// trading/orders/BatchActionResult.cpp
#include "trading/orders/BatchActionResult.hpp"

#include <exception>
#include <set>

#include "trading/orders/order_values.hpp"

namespace tav::trading {

std::string BatchActionResult::summary() const {
    return "Succeeded: " + std::to_string(succeeded.size()) + "\nFailed: " + std::to_string(failed.size()) +
           "\nSkipped: " + std::to_string(skipped.size());
}

std::vector<std::string> unique_identities(const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    for (const auto& id : ids) {
        if (!id.empty() && seen.insert(id).second) {
            out.push_back(id);
        }
    }
    return out;
}

void record_batch_command(BatchActionResult& result, const std::string& identity,
                          const std::function<bool(std::string_view)>& command, std::string_view rejected_reason) {
    try {
        if (command(identity)) {
            result.succeeded.push_back(identity);
        } else {
            result.failed.emplace_back(identity, std::string(rejected_reason));
        }
    } catch (const std::exception& error) {
        std::string reason = error.what();
        if (reason.empty()) {
            reason = order_values::error_kind_name(error);
        }
        result.failed.emplace_back(identity, std::move(reason));
    } catch (...) {
        result.failed.emplace_back(identity, "Unknown error");
    }
}

}  // namespace tav::trading
