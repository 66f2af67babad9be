// The update check's model: strict versions, approved URLs, manifest
// validation order and the decoding of the manifest response.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/update_service.hpp"

namespace tav::app {
namespace {

constexpr std::string_view UPDATE_SERVICE_TEST_HOST = "tavrello.example";

core::Json valid_manifest(std::string_view version = "1.0.10") {
    return core::Json{{"schema_version", 1},
                      {"product", "Tavrello"},
                      {"version", std::string(version)},
                      {"release_date", "2026-05-01"},
                      {"download_url", "https://tavrello.example/download/windows"},
                      {"release_notes_url", "https://tavrello.example/releases/1.0.10"},
                      {"download_available", true}};
}

UpdateResult check_payload(const core::Json& payload, std::string_view installed = "1.0.1") {
    return check_for_updates(installed, [&] { return payload; }, UPDATE_SERVICE_TEST_HOST);
}

TEST(SemanticVersion, ParsesStrictTriplesAndComparesNumerically) {
    EXPECT_EQ(parse_semantic_version(" 1.2.3 "), (SemanticVersion{1, 2, 3}));
    EXPECT_EQ(parse_semantic_version("0.0.0"), (SemanticVersion{0, 0, 0}));
    EXPECT_EQ(compare_semantic_versions("1.0.1", "1.0.10"), -1);
    EXPECT_EQ(compare_semantic_versions("1.0.1", "1.0.1"), 0);
    EXPECT_EQ(compare_semantic_versions("1.0.1", "1.0.0"), 1);
    EXPECT_EQ(compare_semantic_versions("1.9.9", "2.0.0"), -1);
    for (const std::string bad : {"1.0", "1.0.1-beta", "01.0.1", "1.00.1", "1.0.1.0", "1..1", "", "a.b.c", "+1.0.1",
                                  "1.0.-1", "1. 0.1", "99999999999999999999.0.0", "1.0.1\n2"}) {
        SCOPED_TRACE(bad);
        try {
            (void)parse_semantic_version(bad);
            ADD_FAILURE() << "accepted";
        } catch (const UpdateCheckError& error) {
            EXPECT_EQ(error.state(), UpdateState::INVALID_MANIFEST);
            EXPECT_EQ(std::string(error.what()), VERSION_FORMAT_ERROR);
        }
    }
}

TEST(TrustedUrl, AcceptsOnlyTheApprovedHostUnderThePrefix) {
    struct Case {
        std::string url;
        std::string approved;  // empty: refused
    };
    const std::vector<Case> cases = {
        {"https://tavrello.example/download", "https://tavrello.example/download"},
        {"https://tavrello.example/download/", "https://tavrello.example/download/"},
        {"https://tavrello.example/download/1.0.10/setup", "https://tavrello.example/download/1.0.10/setup"},
        {"HTTPS://Tavrello.EXAMPLE:443/download/x", "https://tavrello.example/download/x"},
        {"https://tavrello.example/download?os=win", ""},
        {"https://tavrello.example/download?", ""},
        {"https://tavrello.example/download#top", ""},
        {"https://user@tavrello.example/download", ""},
        {"https://user:secret@tavrello.example/download", ""},
        {"https://tavrello.example:8443/download", ""},
        {"https://tavrello.example:0443/download", ""},
        {"https://tavrello.example:/download", ""},
        {"https://tavrello.example:https/download", ""},
        {"http://tavrello.example/download", ""},
        {"ftp://tavrello.example/download", ""},
        {"//tavrello.example/download", ""},
        {"https://www.tavrello.example/download", ""},
        {"https://tavrello.example.evil.example/download", ""},
        {"https://evil.example/download", ""},
        {"https://tavrello.example\\@evil.example/download", ""},
        {"https://[::1]/download", ""},
        {"https://tavrello.example", ""},
        {"https://tavrello.example/", ""},
        {"https://tavrello.example/downloads-x", ""},
        {"https://tavrello.example/releases/1.0.10", ""},
        {"https://tavrello.example/download/../admin", ""},
        {"https://tavrello.example/download/%2E%2e/admin", ""},
        {"https://tavrello.example/download/./x", ""},
        {"https://tavrello.example/download/a b", ""},
        {"https://tavrello.example/download/%zz", ""},
        {" https://tavrello.example/download", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.approved.empty()) {
            EXPECT_THROW((void)trusted_tavrello_url(c.url, DOWNLOAD_PATH_PREFIX, UPDATE_SERVICE_TEST_HOST), UpdateCheckError);
        } else {
            EXPECT_EQ(trusted_tavrello_url(c.url, DOWNLOAD_PATH_PREFIX, UPDATE_SERVICE_TEST_HOST), c.approved);
        }
    }
    EXPECT_THROW((void)trusted_tavrello_url("https://tavrello.example/download", DOWNLOAD_PATH_PREFIX, ""),
                 UpdateCheckError);
}

TEST(OpenReleaseUrl, OpensApprovedPagesAndNeverCallsTheOpenerOtherwise) {
    std::vector<std::string> opened;
    const auto opener = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    EXPECT_TRUE(open_release_url("https://TAVRELLO.example:443/releases/1.0.10", opener, UPDATE_SERVICE_TEST_HOST));
    EXPECT_TRUE(open_release_url("https://tavrello.example/download", opener, UPDATE_SERVICE_TEST_HOST));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://tavrello.example/releases/1.0.10",
                                                "https://tavrello.example/download"}));
    opened.clear();
    for (const std::string refused :
         {"https://tavrello.example/support", "https://tavrello.example/", "https://evil.example/download",
          "https://tavrello.example/download?x=1", "not a url", "https://tavrello.example/releasesX"}) {
        EXPECT_FALSE(open_release_url(refused, opener, UPDATE_SERVICE_TEST_HOST)) << refused;
    }
    EXPECT_FALSE(open_release_url("https://tavrello.example/download", opener, ""));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(open_release_url("https://tavrello.example/download", [](const std::string&) { return false; }, UPDATE_SERVICE_TEST_HOST));
    EXPECT_FALSE(open_release_url(
        "https://tavrello.example/download", [](const std::string&) -> bool { throw std::runtime_error("boom"); },
        UPDATE_SERVICE_TEST_HOST));
}

TEST(ReleaseManifest, ValidManifestIsParsedTrimmedAndCompared) {
    auto payload = valid_manifest(" 1.0.10 ");
    payload["product"] = " Tavrello ";
    payload["minimum_supported_version"] = "1.0.0";
    payload["unknown_field"] = {1, 2, 3};
    const auto result = check_payload(payload);
    ASSERT_EQ(result.state, UpdateState::UPDATE_AVAILABLE);
    EXPECT_EQ(result.installed_version, "1.0.1");
    EXPECT_EQ(result.latest_version, "1.0.10");
    ASSERT_TRUE(result.manifest);
    EXPECT_EQ(result.manifest->product, "Tavrello");
    EXPECT_EQ(result.manifest->release_date, "2026-05-01");
    EXPECT_EQ(result.manifest->download_url, "https://tavrello.example/download/windows");
    EXPECT_EQ(result.manifest->release_notes_url, "https://tavrello.example/releases/1.0.10");
    EXPECT_TRUE(result.manifest->download_available);
    EXPECT_EQ(result.manifest->minimum_supported_version, "1.0.0");

    EXPECT_EQ(check_payload(valid_manifest("1.0.1")).state, UpdateState::UP_TO_DATE);
    EXPECT_EQ(check_payload(valid_manifest("1.0.0")).state, UpdateState::UP_TO_DATE);
    EXPECT_EQ(check_payload(valid_manifest("1.0.10"), "1.0").state, UpdateState::INVALID_MANIFEST);
}

TEST(ReleaseManifest, EachRefusalEndsInItsState) {
    struct Case {
        const char* name;
        std::function<void(core::Json&)> change;
        UpdateState state;
    };
    using S = UpdateState;
    const std::vector<Case> cases = {
        {"schema 2 with other faults", [](core::Json& m) { m["schema_version"] = 2; m["product"] = "Other"; m["version"] = "x"; },
         S::UNSUPPORTED_RESPONSE},
        {"schema missing", [](core::Json& m) { m.erase("schema_version"); }, S::UNSUPPORTED_RESPONSE},
        {"schema as text", [](core::Json& m) { m["schema_version"] = "1"; }, S::UNSUPPORTED_RESPONSE},
        {"schema true", [](core::Json& m) { m["schema_version"] = true; }, S::UNSUPPORTED_RESPONSE},
        {"other product", [](core::Json& m) { m["product"] = "tavrello"; }, S::INVALID_MANIFEST},
        {"product missing", [](core::Json& m) { m.erase("product"); }, S::INVALID_MANIFEST},
        {"version 1.0", [](core::Json& m) { m["version"] = "1.0"; }, S::INVALID_MANIFEST},
        {"version beta", [](core::Json& m) { m["version"] = "1.0.1-beta"; }, S::INVALID_MANIFEST},
        {"version leading zero", [](core::Json& m) { m["version"] = "01.0.1"; }, S::INVALID_MANIFEST},
        {"version as number", [](core::Json& m) { m["version"] = 1; }, S::INVALID_MANIFEST},
        {"date 2026-1-5", [](core::Json& m) { m["release_date"] = "2026-1-5"; }, S::INVALID_MANIFEST},
        {"date as number", [](core::Json& m) { m["release_date"] = 20260501; }, S::INVALID_MANIFEST},
        {"download url on http", [](core::Json& m) { m["download_url"] = "http://tavrello.example/download"; }, S::INVALID_MANIFEST},
        {"download url missing", [](core::Json& m) { m.erase("download_url"); }, S::INVALID_MANIFEST},
        {"download url under releases", [](core::Json& m) { m["download_url"] = "https://tavrello.example/releases/x"; }, S::INVALID_MANIFEST},
        {"notes url elsewhere", [](core::Json& m) { m["release_notes_url"] = "https://tavrello.example/download/x"; }, S::INVALID_MANIFEST},
        {"available as text", [](core::Json& m) { m["download_available"] = "true"; }, S::INVALID_MANIFEST},
        {"available as number", [](core::Json& m) { m["download_available"] = 1; }, S::INVALID_MANIFEST},
        {"available missing", [](core::Json& m) { m.erase("download_available"); }, S::INVALID_MANIFEST},
        {"minimum version malformed", [](core::Json& m) { m["minimum_supported_version"] = "1.0"; }, S::INVALID_MANIFEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto payload = valid_manifest();
        c.change(payload);
        const auto result = check_payload(payload);
        EXPECT_EQ(update_state_name(result.state), update_state_name(c.state));
        EXPECT_EQ(result.installed_version, "1.0.1");
        EXPECT_FALSE(result.manifest);
        EXPECT_FALSE(result.latest_version);
    }

    auto relaxed = valid_manifest();
    relaxed["release_date"] = "2026-13-45";  // the form only, no calendar
    relaxed["release_notes_url"] = "";
    relaxed["minimum_supported_version"] = nullptr;
    const auto result = check_payload(relaxed);
    ASSERT_EQ(result.state, UpdateState::UPDATE_AVAILABLE);
    EXPECT_EQ(result.manifest->release_date, "2026-13-45");
    EXPECT_FALSE(result.manifest->release_notes_url);
    EXPECT_FALSE(result.manifest->minimum_supported_version);
    EXPECT_EQ(check_payload(core::Json::array({1})).state, UpdateState::INVALID_MANIFEST);
}

TEST(ManifestResponse, StatusTypeSizeAndEncodingDecideTheState) {
    const std::string manifest = core::dump_json(valid_manifest());
    std::string exact = manifest;
    exact.resize(MAX_MANIFEST_BYTES, ' ');
    std::string over = manifest;
    over.resize(MAX_MANIFEST_BYTES + 1, ' ');
    struct Case {
        const char* name;
        ManifestResponse response;
        UpdateState state;
    };
    using S = UpdateState;
    const std::vector<Case> cases = {
        {"plain", {200, "application/json", manifest}, S::UPDATE_AVAILABLE},
        {"charset", {200, "Application/JSON; charset=utf-8", manifest}, S::UPDATE_AVAILABLE},
        {"exactly the limit", {200, "application/json", exact}, S::UPDATE_AVAILABLE},
        {"one byte over", {200, "application/json", over}, S::UNSUPPORTED_RESPONSE},
        {"text/plain", {200, "text/plain", manifest}, S::UNSUPPORTED_RESPONSE},
        {"no content type", {200, "", manifest}, S::UNSUPPORTED_RESPONSE},
        {"status 204", {204, "application/json", ""}, S::SERVER_ERROR},
        {"status 500 beats the type", {500, "text/html", "oops"}, S::SERVER_ERROR},
        {"byte-order mark", {200, "application/json", "\xEF\xBB\xBF" + manifest}, S::INVALID_MANIFEST},
        {"invalid UTF-8", {200, "application/json", "{\"product\": \"\xC3\x28\"}"}, S::INVALID_MANIFEST},
        {"overlong UTF-8", {200, "application/json", "{\"a\": \"\xC0\xAF\"}"}, S::INVALID_MANIFEST},
        {"not JSON", {200, "application/json", "{"}, S::INVALID_MANIFEST},
        {"array root", {200, "application/json", "[]"}, S::INVALID_MANIFEST},
        {"empty body", {200, "application/json", ""}, S::INVALID_MANIFEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            check_for_updates("1.0.1", [&] { return decode_manifest_response(c.response); }, UPDATE_SERVICE_TEST_HOST);
        EXPECT_EQ(update_state_name(result.state), update_state_name(c.state));
    }
    const auto broken = check_for_updates("1.0.1", []() -> core::Json { throw std::runtime_error("reset"); }, UPDATE_SERVICE_TEST_HOST);
    EXPECT_EQ(broken.state, UpdateState::CHECK_FAILED);
    EXPECT_EQ(check_for_updates("1.0.1", ManifestFetcher{}, UPDATE_SERVICE_TEST_HOST).state, UpdateState::NETWORK_UNAVAILABLE);
}

}  // namespace
}  // namespace tav::app
