// The ForexFactory export parser, normaliser and provider: the three export
// forms, local times and zones, identifiers, and failures of whole exports.
#include <gtest/gtest.h>

#include <fstream>

#include "core/IsoTime.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "news/NewsFixtures.hpp"
#include "news/NewsNormalization.hpp"

namespace tav::news {
namespace {

using test::ScratchFolder;

ProviderNormalizationContext context() {
    ProviderNormalizationContext c;
    c.provider_key = "forex_factory";
    c.provider_version = "1.0";
    c.generated_utc = core::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 1 / 1}};
    return c;
}

NormalizedNewsEvent one_event(std::string_view payload, std::string_view format) {
    const auto raw = ForexFactoryExportParser().parse_payload(payload, format);
    EXPECT_EQ(raw.size(), 1U);
    return ForexFactoryNormalizer().normalize(raw.at(0), context());
}

std::string utc_text(const std::optional<core::UtcTime>& instant) {
    return instant ? core::format_iso_utc(*instant) : "none";
}

DownloadResult download_payload(std::string payload, std::string format) {
    DownloadRequest request;
    request.provider = "ForexFactory";
    request.settings = {{"payload", std::move(payload)}, {"source_format", std::move(format)}};
    return ForexFactoryProvider().download(request);
}

TEST(ForexFactoryExport, JsonRecordWithOffsetIsExact) {
    const auto event = one_event(R"([{"title":"CPI m/m","country":"USD","date":"2025-01-15T08:30:00-05:00",
        "impact":"High","forecast":"0.3%","previous":"0.3%"}])",
                                 "json");
    EXPECT_EQ(format_date(event->local_date), "2025-01-15");
    EXPECT_EQ(event->local_time, "08:30");
    EXPECT_EQ(event->source_timezone, "UTC-05:00");
    EXPECT_EQ(event->time_status, NewsTimeStatus::SCHEDULED);
    EXPECT_EQ(utc_text(event->scheduled_utc), "2025-01-15T13:30:00+00:00");
    EXPECT_EQ(event->utc_offset_minutes, -300);
    EXPECT_EQ(event->timezone_confidence, "exact");
    EXPECT_EQ(event->impact, NormalizedImpact::HIGH);
    EXPECT_EQ(event->event_type, NewsEventType::ECONOMIC);
    EXPECT_EQ(event->values.at("actual").value_status, NewsValueStatus::PENDING);
    EXPECT_EQ(event->values.at("forecast").value_status, NewsValueStatus::AVAILABLE);
    EXPECT_EQ(event->currency, "USD");
    EXPECT_EQ(event->country, "");
    EXPECT_EQ(event->source.provider_raw.at("format"), "json");
    EXPECT_FALSE(event->source.provider_raw.contains("actual"));
}

TEST(ForexFactoryExport, JsonValuesAndTheExactDateMember) {
    // "Date" is not the ISO member: it goes through the date formats and, without a time, is UNKNOWN.
    const auto event = one_event(
        R"([{" Title ":"GDP","COUNTRY":"eur","Date":"01-15-2025","forecast":0.30,"previous":null,"actual":true}])",
        "JSON ");
    EXPECT_EQ(event->time_status, NewsTimeStatus::UNKNOWN);
    EXPECT_FALSE(event->scheduled_utc);
    EXPECT_EQ(format_date(event->local_date), "2025-01-15");
    EXPECT_EQ(event->currency, "EUR");
    EXPECT_EQ(event->values.at("forecast").raw, "0.3");
    EXPECT_EQ(event->values.at("previous").value_status, NewsValueStatus::MISSING);
    EXPECT_EQ(event->values.at("actual").raw, "true");
    // A date without an offset is placed in the source zone (UTC unless named); "Z" is UTC.
    const auto naive = one_event(R"([{"title":"A","country":"USD","date":"2025-07-15T08:30:00"}])", "json");
    EXPECT_EQ(naive->source_timezone, "UTC+00:00");
    EXPECT_EQ(utc_text(naive->scheduled_utc), "2025-07-15T08:30:00+00:00");
    const auto named = ForexFactoryNormalizer().normalize(
        ForexFactoryExportParser()
            .parse_json(R"([{"title":"A","country":"USD","date":"2025-07-15T08:30:00"}])", "America/New_York")
            .at(0),
        context());
    EXPECT_EQ(named->source_timezone, "UTC-04:00");
    EXPECT_EQ(utc_text(named->scheduled_utc), "2025-07-15T12:30:00+00:00");
    const auto zulu = one_event(R"([{"title":"A","country":"USD","date":"2025-07-15T08:30:00Z"}])", "json");
    EXPECT_EQ(zulu->source_timezone, "UTC+00:00");
    EXPECT_EQ(zulu->utc_offset_minutes, 0);
}

TEST(ForexFactoryExport, CsvTimesAreGmtUnlessAZoneIsNamed) {
    struct Case {
        std::string date;
        std::string time;
        std::string zone;  // empty: the export's own GMT
        std::string local_time;
        std::string utc;
        int offset;
    };
    const std::vector<Case> cases = {
        {"01-15-2025", "1:30pm", "", "13:30", "2025-01-15T13:30:00+00:00", 0},
        {"07-15-2025", "12:30pm", "", "12:30", "2025-07-15T12:30:00+00:00", 0},
        {"2025-01-15", "12:00am", "", "00:00", "2025-01-15T00:00:00+00:00", 0},
        {"1/5/2025", "12:00 PM", "", "12:00", "2025-01-05T12:00:00+00:00", 0},
        {"01-15-2025", "8am", "", "08:00", "2025-01-15T08:00:00+00:00", 0},
        {"01-15-2025", "13:30", "", "13:30", "2025-01-15T13:30:00+00:00", 0},
        // A file the user says was made in New York: its zone, with the autumn overlap read as
        // the first (daylight) occurrence and the spring gap with the offset before the change.
        {"01-15-2025", "8:30am", "America/New_York", "08:30", "2025-01-15T13:30:00+00:00", -300},
        {"07-15-2025", "8:30am", "America/New_York", "08:30", "2025-07-15T12:30:00+00:00", -240},
        {"11-02-2025", "1:30am", "America/New_York", "01:30", "2025-11-02T05:30:00+00:00", -240},
        {"03-09-2025", "2:30am", "America/New_York", "02:30", "2025-03-09T07:30:00+00:00", -300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date + " " + c.time + " " + c.zone);
        const std::string csv = "Title,Country,Date,Time,Impact\nCPI,USD," + c.date + ",\"" + c.time + "\",High\n";
        const auto raw = c.zone.empty() ? ForexFactoryExportParser().parse_csv(csv)
                                        : ForexFactoryExportParser().parse_csv(csv, c.zone);
        ASSERT_EQ(raw.size(), 1U);
        const auto event = ForexFactoryNormalizer().normalize(raw[0], context());
        EXPECT_EQ(event->local_time, c.local_time);
        EXPECT_EQ(utc_text(event->scheduled_utc), c.utc);
        EXPECT_EQ(event->utc_offset_minutes, c.offset);
        EXPECT_EQ(event->timezone_confidence, "provider_default");
    }
}

// One week as the weekly export serves it in its three forms: XML and CSV in GMT with
// am/pm times, JSON in New York time with its offset. Every form gives the same instants,
// the one late-evening New York release landing on the next GMT day.
TEST(ForexFactoryExport, TheThreeFormsOfOneWeekGiveTheSameInstants) {
    struct WeekRow {
        const char* title;
        const char* country;
        const char* gmt_date;  // mm-dd-yyyy
        const char* gmt_time;  // as the XML and CSV forms write it
        const char* json_date;
        const char* impact;
        const char* utc;
    };
    const std::vector<WeekRow> week = {
        {"Unemployment Claims", "USD", "07-10-2025", "12:30pm", "2025-07-10T08:30:00-04:00", "High",
         "2025-07-10T12:30:00+00:00"},
        {"Philly Fed Manufacturing Index", "USD", "07-10-2025", "12:30pm", "2025-07-10T08:30:00-04:00", "Medium",
         "2025-07-10T12:30:00+00:00"},
        {"FOMC Meeting Minutes", "USD", "07-09-2025", "6:00pm", "2025-07-09T14:00:00-04:00", "High",
         "2025-07-09T18:00:00+00:00"},
        {"Employment Change", "AUD", "07-10-2025", "1:30am", "2025-07-09T21:30:00-04:00", "High",
         "2025-07-10T01:30:00+00:00"},
        {"German Final CPI m/m", "EUR", "07-10-2025", "6:00am", "2025-07-10T02:00:00-04:00", "Low",
         "2025-07-10T06:00:00+00:00"},
        {"Natural Gas Storage", "USD", "07-10-2025", "2:30pm", "2025-07-10T10:30:00-04:00", "Low",
         "2025-07-10T14:30:00+00:00"},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    std::string csv = "Title,Country,Date,Time,Impact,Forecast,Previous,URL\n";
    std::string json = "[";
    for (const WeekRow& row : week) {
        const std::string url = std::string("https://www.forexfactory.com/calendar/") + row.country + "-" + row.gmt_date;
        xml += std::string("\t<event>\n\t\t<title>") + row.title + "</title>\n\t\t<country>" + row.country +
               "</country>\n\t\t<date><![CDATA[" + row.gmt_date + "]]></date>\n\t\t<time><![CDATA[" +
               row.gmt_time + "]]></time>\n\t\t<impact><![CDATA[" + row.impact +
               "]]></impact>\n\t\t<forecast><![CDATA[0.3%]]></forecast>\n\t\t<previous><![CDATA[0.2%]]></previous>"
               "\n\t\t<url><![CDATA[" + url + "]]></url>\n\t</event>\n";
        csv += std::string(row.title) + "," + row.country + "," + row.gmt_date + "," + row.gmt_time + "," +
               row.impact + ",0.3%,0.2%," + url + "\n";
        json += std::string(json.size() > 1 ? "," : "") + "{\"title\":\"" + row.title + "\",\"country\":\"" +
                row.country + "\",\"date\":\"" + row.json_date + "\",\"impact\":\"" + row.impact +
                "\",\"forecast\":\"0.3%\",\"previous\":\"0.2%\"}";
    }
    xml += "</weeklyevents>\n";
    json += "]";
    for (const auto& [format, payload] : std::vector<std::pair<std::string, std::string>>{
             {"xml", xml}, {"csv", csv}, {"json", json}}) {
        SCOPED_TRACE(format);
        const auto raw = ForexFactoryExportParser().parse_payload(payload, format);
        ASSERT_EQ(raw.size(), week.size());
        for (std::size_t i = 0; i < week.size(); ++i) {
            const auto event = ForexFactoryNormalizer().normalize(raw[i], context());
            EXPECT_EQ(event->title, week[i].title);
            EXPECT_EQ(utc_text(event->scheduled_utc), week[i].utc) << week[i].title;
        }
    }
}

TEST(ForexFactoryExport, StatusesImpactsAndZones) {
    const auto holiday = one_event("Title,Country,Date,Time,Impact\nBank Holiday,GBP,05-26-2025,All Day,Holiday\n", "csv");
    EXPECT_EQ(format_date(holiday->local_date), "2025-05-26");
    EXPECT_EQ(holiday->time_status, NewsTimeStatus::ALL_DAY);
    EXPECT_EQ(holiday->local_time, "All Day");
    EXPECT_FALSE(holiday->scheduled_utc);
    EXPECT_FALSE(holiday->utc_offset_minutes);
    EXPECT_EQ(holiday->timezone_confidence, "unknown");
    EXPECT_EQ(holiday->impact, NormalizedImpact::HOLIDAY);
    EXPECT_EQ(holiday->event_type, NewsEventType::HOLIDAY);

    const auto tentative = one_event("title,country,date,time,impact\nSpeech,USD,01-15-2025,Tentative,Non-Economic\n", "csv");
    EXPECT_EQ(tentative->time_status, NewsTimeStatus::TENTATIVE);
    EXPECT_FALSE(tentative->scheduled_utc);
    EXPECT_EQ(tentative->impact, NormalizedImpact::NON_ECONOMIC);

    const auto unknown = one_event("title,country,date,time,impact\nSpeech,USD,01-15-2025,,\n", "csv");
    EXPECT_EQ(unknown->time_status, NewsTimeStatus::UNKNOWN);
    EXPECT_FALSE(unknown->local_time);
    EXPECT_EQ(unknown->impact, NormalizedImpact::UNKNOWN);

    // A zone the database does not know reads as UTC with confidence "unknown".
    const auto raw = ForexFactoryExportParser().parse_csv("title,country,date,time\nA,USD,01-15-2025,8:30am\n",
                                                          "Mars/Olympus");
    const auto mars = ForexFactoryNormalizer().normalize(raw.at(0), context());
    EXPECT_EQ(utc_text(mars->scheduled_utc), "2025-01-15T08:30:00+00:00");
    EXPECT_EQ(mars->timezone_confidence, "unknown");
}

TEST(ForexFactoryExport, XmlEventNodes) {
    const auto parser = ForexFactoryExportParser();
    const auto events = parser.parse_xml(R"(<?xml version="1.0" encoding="windows-1252"?>
        <weeklyevents><event><title><![CDATA[CPI & Core]]></title><Country> USD </Country><date>01-15-2025</date>
        <time>8:30am</time><impact>High</impact></event><group><event><title>GDP</title><country>EUR</country>
        <date>01-16-2025</date></event></group></weeklyevents>)");
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].title, "CPI & Core");
    EXPECT_EQ(events[0].country, "USD");
    EXPECT_EQ(events[0].time_text, "8:30am");
    EXPECT_EQ(events[0].source_format, "xml");
    EXPECT_EQ(events[1].title, "GDP");
    EXPECT_EQ(parser.parse_xml("<Event><title>A</title><country>USD</country></Event>").size(), 1U);
}

TEST(ForexFactoryExport, FaultsFailTheWholeExport) {
    struct Case {
        std::string format;
        std::string payload;
        std::string message;
    };
    const std::string deep(100'000, '[');
    const std::vector<Case> cases = {
        {"txt", "", "Unsupported Forex Factory export format: txt"},
        {"json", "{", "Invalid Forex Factory JSON export: "},
        {"json", deep, "Invalid Forex Factory JSON export: "},
        {"json", R"({"title":"A"})", "Forex Factory JSON export must be a list of event objects."},
        {"json", R"([{"title":"A","country":"USD"}, 3])", "JSON record 1 is not an object."},
        {"json", R"([{"title":"A","country":"USD","date":"soon"}])", "JSON record 0 has invalid date: soon"},
        {"json", R"([{"title":"A","country":"USD"},{"title":"B"}])",
         "Forex Factory record 1 is missing required field: country"},
        {"csv", "", "Forex Factory CSV export is missing a header row."},
        {"csv", "title,country\n  ,USD\n", "Forex Factory record 0 is missing required field: title"},
        {"csv", "title,country\n\"A,USD\n", "Invalid Forex Factory CSV export: "},
        {"xml", "<a><b></a>", "Invalid Forex Factory XML export: mismatched tag"},
        {"xml", "<root><Event><title>A</title></Event></root>", "Forex Factory XML export contains no event nodes."},
        {"csv", "title,country,date,time\nA,USD,01-15-2025,Day 1\n", "Unsupported Forex Factory time: Day 1"},
        {"csv", "title,country,date,time\nA,USD,15.01.2025,8am\n", "Unsupported Forex Factory date: 15.01.2025"},
        {"csv", "title,country,time\nA,USD,8am\n", "Forex Factory event is missing date: A"},
        {"csv", "title,country,date,time\nA,USD,01-15-2025,8:30am\nA,USD,01-15-2025,8:30am\n",
         "Forex Factory normalized events failed validation: duplicate-internal-event-id, duplicate-release-id, "
         "duplicate-provider-release-id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 60));
        const DownloadResult result = download_payload(c.payload, c.format);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.provider, "ForexFactory");
        EXPECT_TRUE(result.normalized_events.empty());
        EXPECT_EQ(result.message.substr(0, c.message.size()), c.message) << result.message;
    }
}

TEST(ForexFactoryExport, XmlDocumentTypesAreRefused) {
    const std::string refused = "Invalid Forex Factory XML export: document type declarations are not accepted";
    // Nine levels of ten references each: about 10 GB once expanded.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    std::string previous = "a";
    for (int level = 0; level < 9; ++level) {
        const std::string name = "e" + std::to_string(level);
        bomb += "<!ENTITY " + name + " \"";
        for (int i = 0; i < 10; ++i) {
            bomb += "&" + previous + ";";
        }
        bomb += "\">";
        previous = name;
    }
    bomb += "]><r><event><title>&" + previous + ";</title><country>USD</country></event></r>";
    // One flat entity of 1 KiB referenced from 4 MiB of events: a few hundred times larger expanded.
    std::string flat = "<?xml version=\"1.0\"?><!DOCTYPE weeklyevents [<!ENTITY big \"" + std::string(1024, 'x') +
                       "\">]><weeklyevents>";
    const std::string row = "<event><title>&big;&big;&big;&big;</title><country>USD</country></event>";
    while (flat.size() < 4U * 1024U * 1024U) {
        flat += row;
    }
    flat += "</weeklyevents>";
    const std::string external = R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/hostname">]>)"
                                 "<r><event><title>&x;</title><country>USD</country></event></r>";
    const std::string bare = "<!DOCTYPE weeklyevents><weeklyevents><event><title>A</title><country>USD</country>"
                             "</event></weeklyevents>";
    for (const std::string* payload : std::initializer_list<const std::string*>{&bomb, &flat, &external, &bare}) {
        const DownloadResult result = download_payload(*payload, "xml");
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, refused);
    }
}

TEST(ForexFactoryExport, IdentifiersAreStable) {
    const std::string header = "title,country,date,time,forecast,url\n";
    const auto with_url = one_event(header + "CPI,USD,01-15-2025,8:30am,0.3%,https://x.test/calendar/123-us-cpi/\n", "csv");
    EXPECT_EQ(with_url->provider_event_id, "123-us-cpi");
    EXPECT_EQ(with_url->release_id.substr(0, 16), "doza:release:v1:");
    EXPECT_EQ(with_url->internal_event_id.substr(0, 14), "doza:event:v1:");
    EXPECT_EQ(with_url->source.raw_payload_ref, "raw:sha256:" + *with_url->source.raw_payload_hash);
    // The same release read from the JSON form lands on the same event id.
    const auto json = one_event(R"([{"title":"CPI","country":"USD","date":"2025-01-15T08:30:00-05:00",
        "forecast":"0.3%","url":"https://x.test/calendar/123-us-cpi/"}])",
                                "json");
    EXPECT_EQ(json->internal_event_id, with_url->internal_event_id);
    EXPECT_EQ(json->provider_release_id, with_url->provider_release_id);
    const auto other_forecast = one_event(header + "CPI,USD,01-15-2025,8:30am,0.4%,\n", "csv");
    EXPECT_EQ(other_forecast->internal_event_id, with_url->internal_event_id);
    EXPECT_NE(other_forecast->provider_release_id, with_url->provider_release_id);
}

TEST(ForexFactoryProvider, DownloadsFromPayloadsAndFiles) {
    const DownloadResult empty = download_payload("Title,Country,Date,Time\n", "csv");
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.message, "Parsed 0 Forex Factory export events.");

    ScratchFolder folder;
    const auto file = folder.path() / "week.CSV";
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBFTitle,Country,Date,Time\nCPI,USD,01-15-2025,8:30am\n"
                                             "PPI,USD,01-16-2025,8:30am\n";
    DownloadRequest request;
    request.settings = {{"source_path", file.string()}, {"source_format", "csv"}};
    const DownloadResult read = ForexFactoryProvider().download(request);
    ASSERT_TRUE(read.success) << read.message;
    EXPECT_EQ(read.message, "Parsed 2 Forex Factory export events.");
    EXPECT_EQ(read.normalized_events[0]->created_utc, read.normalized_events[1]->created_utc);

    const auto bad = folder.path() / "bad.csv";
    std::ofstream(bad, std::ios::binary) << "Title,Country\n\xC3\x28,USD\n";
    request.settings = {{"source_path", bad.string()}};
    EXPECT_EQ(ForexFactoryProvider().download(request).message, "News export file bad.csv is not valid UTF-8 text.");
    std::filesystem::resize_file(bad, MAX_NEWS_EXPORT_BYTES + 1);
    EXPECT_EQ(ForexFactoryProvider().download(request).message,
              "Unable to read news export file bad.csv: file exceeds 16 MiB");
    request.settings = {{"source_path", (folder.path() / "missing.json").string()}};
    EXPECT_FALSE(ForexFactoryProvider().download(request).success);
    request.settings = core::Json::object();
    EXPECT_EQ(ForexFactoryProvider().download(request).message,
              "ForexFactoryProvider requires request.settings['payload'] or ['source_path']; no network download is "
              "implemented.");
}

TEST(ForexFactoryProvider, DescriptionEndpointsAndRegistration) {
    const ForexFactoryProvider provider(nullptr, nullptr, nullptr, "127.0.0.1:8443");
    EXPECT_EQ(provider.official_export_endpoints().at("json"), "https://127.0.0.1:8443/ff_calendar_thisweek.json");
    EXPECT_EQ(provider.official_export_endpoints().at("csv"), "https://127.0.0.1:8443/ff_calendar_thisweek.csv");
    EXPECT_EQ(provider.official_export_endpoints().at("xml"), "https://127.0.0.1:8443/ff_calendar_thisweek.xml");
    for (const std::string host : {"", "  ", "http://news.example.com", "ftp://news.example.com"}) {
        EXPECT_TRUE(forex_factory_export_endpoints(host).empty()) << host;
    }
    EXPECT_EQ(forex_factory_export_endpoints("https://news.example.com/").at("xml"),
              "https://news.example.com/ff_calendar_thisweek.xml");

    const ProviderInfo info = provider.provider_info();
    EXPECT_EQ(info.name, "ForexFactory");
    EXPECT_EQ(info.version, "1.0");
    EXPECT_EQ(info.capabilities, (std::vector<std::string>{"official-weekly-export", "json-export", "csv-export",
                                                           "xml-export", "normalization-fixture", "offline-file"}));
    EXPECT_TRUE(info.supports_verification);

    ProviderRegistry registry;
    const ProviderConfiguration configuration = register_forex_factory_provider(registry);
    EXPECT_TRUE(configuration.enabled);
    EXPECT_EQ(configuration.priority, 100);
    EXPECT_TRUE(registry.contains("forexfactory"));
    EXPECT_TRUE(registry.validate_provider_compatibility("ForexFactory").compatible);
}

TEST(ForexFactoryProvider, FixturesRunThroughTheHarness) {
    const ForexFactoryProvider provider;
    NormalizationFixture cpi{"cpi",
                             {{"source_format", "csv"}, {"payload", "title,country,date,time\nCPI,USD,01-15-2025,8:30am\n"}},
                             {{"scheduled_utc.isoformat", "2025-01-15T08:30:00+00:00"}, {"provider_key", "forex_factory"}},
                             true};
    NormalizationFixture two{"two",
                             {{"source_format", "csv"},
                              {"payload", "title,country,date\nA,USD,01-15-2025\nB,USD,01-15-2025\n"}},
                             {},
                             true};
    const HarnessReport report = provider.validate_fixtures({cpi, two});
    EXPECT_FALSE(report.passed);
    EXPECT_TRUE(report.results[0].passed) << (report.results[0].comparison_errors.empty()
                                                  ? report.results[0].exception.value_or("")
                                                  : report.results[0].comparison_errors[0]);
    ASSERT_TRUE(report.results[1].exception);
    EXPECT_NE(report.results[1].exception->find("Forex Factory fixture must contain exactly one event, got 2."),
              std::string::npos);
}

}  // namespace
}  // namespace tav::news
