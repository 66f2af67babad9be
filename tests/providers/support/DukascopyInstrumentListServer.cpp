// providers/support/DukascopyInstrumentListServer.cpp
#include "providers/support/DukascopyInstrumentListServer.hpp"

#include <algorithm>

namespace tav::providers::testing {

DukascopyInstrumentListServer::DukascopyInstrumentListServer() {
    routes().Get("/2.0/", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        std::string query;
        for (const auto& [key, value] : req.params) {
            query += (query.empty() ? "" : "&") + key + "=" + value;
        }
        queries_.push_back(query);
        if (answers_.empty()) {
            res.status = 404;
            return;
        }
        const InstrumentListAnswer& answer = answers_[std::min(served_, answers_.size() - 1)];
        ++served_;
        res.status = answer.status;
        if (answer.retry_after) {
            res.set_header("Retry-After", *answer.retry_after);
        }
        res.set_content(answer.body, "application/json");
    });
}

void DukascopyInstrumentListServer::script(std::vector<InstrumentListAnswer> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
    served_ = 0;
}

std::vector<std::string> DukascopyInstrumentListServer::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

}  // namespace tav::providers::testing
