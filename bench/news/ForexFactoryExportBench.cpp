// Reading a 600-event weekly calendar export, several times a real week's size,
// in each of its three forms: parse, normalise and validate the whole export,
// beside the bare read of the same text (the JSON reader, one CSV pass, expat
// with no handlers). Aim: the whole road under 20 ms per form.
#include <benchmark/benchmark.h>

#include <expat.h>

#include "core/CsvReader.hpp"
#include "core/Json.hpp"
#include "news/ForexFactoryProvider.hpp"

namespace {

using namespace tav::news;

constexpr int FOREX_FACTORY_EXPORT_BENCH_EVENTS = 600;

struct Row {
    std::string title, country, date, time, impact, forecast, previous;
};

std::vector<Row> rows() {
    static const char* const COUNTRIES[] = {"USD", "EUR", "GBP", "JPY", "AUD", "NZD", "CAD", "CHF"};
    static const char* const IMPACTS[] = {"High", "Medium", "Low", "Holiday"};
    std::vector<Row> out;
    for (int i = 0; i < FOREX_FACTORY_EXPORT_BENCH_EVENTS; ++i) {
        const int day = 13 + i % 5;
        const int hour = 1 + i % 12;
        out.push_back({"Indicator " + std::to_string(i) + " m/m", COUNTRIES[i % 8], "01-" + std::to_string(day) + "-2025",
                       std::to_string(hour) + ":30" + (i % 2 != 0 ? "pm" : "am"), IMPACTS[i % 4],
                       std::to_string(i % 7) + ".2%", std::to_string(i % 5) + ".1%"});
    }
    return out;
}

std::string csv_export() {
    std::string out = "Title,Country,Date,Time,Impact,Forecast,Previous\n";
    for (const Row& r : rows()) {
        out += r.title + "," + r.country + "," + r.date + "," + r.time + "," + r.impact + "," + r.forecast + "," +
               r.previous + "\n";
    }
    return out;
}

std::string json_export() {
    tav::core::Json list = tav::core::Json::array();
    int i = 0;
    for (const Row& r : rows()) {
        const int day = 13 + i % 5;
        const int hour = 1 + i % 23;
        ++i;
        list.push_back({{"title", r.title},
                        {"country", r.country},
                        {"date", "2025-01-" + std::to_string(day) + "T" + (hour < 10 ? "0" : "") + std::to_string(hour) +
                                     ":30:00-05:00"},
                        {"impact", r.impact},
                        {"forecast", r.forecast},
                        {"previous", r.previous}});
    }
    return tav::core::dump_json(list);
}

std::string xml_export() {
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><weeklyevents>";
    for (const Row& r : rows()) {
        out += "<event><title>" + r.title + "</title><country>" + r.country + "</country><date><![CDATA[" + r.date +
               "]]></date><time>" + r.time + "</time><impact>" + r.impact + "</impact><forecast>" + r.forecast +
               "</forecast><previous>" + r.previous + "</previous></event>";
    }
    return out + "</weeklyevents>";
}

std::string export_of(int form) {
    return form == 0 ? json_export() : form == 1 ? csv_export() : xml_export();
}
const char* const FORMS[] = {"json", "csv", "xml"};

void BM_ForexFactoryExport(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    const std::string payload = export_of(form);
    const ForexFactoryProvider provider;
    const ForexFactoryExportParser parser;
    if (provider.normalize_and_validate(parser.parse_payload(payload, FORMS[form])).size() != FOREX_FACTORY_EXPORT_BENCH_EVENTS) {
        state.SkipWithError("the export does not read whole");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(provider.normalize_and_validate(parser.parse_payload(payload, FORMS[form])));
    }
    state.SetLabel(FORMS[form]);
    state.SetItemsProcessed(state.iterations() * FOREX_FACTORY_EXPORT_BENCH_EVENTS);
}
BENCHMARK(BM_ForexFactoryExport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BareExportRead(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    const std::string payload = export_of(form);
    for (auto _ : state) {
        if (form == 0) {
            benchmark::DoNotOptimize(tav::core::parse_json(payload));
        } else if (form == 1) {
            tav::core::CsvReader reader(payload);
            std::size_t fields = 0;
            while (reader.next()) {
                fields += reader.size();
            }
            benchmark::DoNotOptimize(fields);
        } else {
            XML_Parser xml = XML_ParserCreate("UTF-8");
            benchmark::DoNotOptimize(XML_Parse(xml, payload.data(), static_cast<int>(payload.size()), XML_TRUE));
            XML_ParserFree(xml);
        }
    }
    state.SetLabel(FORMS[form]);
    state.SetItemsProcessed(state.iterations() * FOREX_FACTORY_EXPORT_BENCH_EVENTS);
}
BENCHMARK(BM_BareExportRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A 4 MiB document whose events repeat one 1 KiB entity: the refusal of its document type
// must come before any expansion. Aim: well under 100 ms.
void BM_XmlDocumentTypeRefused(benchmark::State& state) {
    std::string payload = "<?xml version=\"1.0\"?><!DOCTYPE weeklyevents [<!ENTITY big \"" + std::string(1024, 'x') +
                          "\">]><weeklyevents>";
    while (payload.size() < 4U * 1024U * 1024U) {
        payload += "<event><title>&big;&big;&big;&big;</title><country>USD</country></event>";
    }
    payload += "</weeklyevents>";
    const ForexFactoryExportParser parser;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(parser.parse_xml(payload));
            state.SkipWithError("the document type was accepted");
            return;
        } catch (const ForexFactoryParseError&) {
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_XmlDocumentTypeRefused)->Unit(benchmark::kMillisecond);

}  // namespace
