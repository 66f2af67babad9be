// fuzz/news/CalendarExportSeeds.hpp
//
// The weekly calendar export in each of its three forms, as the feed sends
// it: the seeds of the export's parser and of the whole download road.
#pragma once

#include <filesystem>

#include "fuzz/support/FuzzInput.hpp"

namespace tav::fuzz {

//! week.json, week.csv and week.xml in `folder`.
inline void write_calendar_export_seeds(const std::filesystem::path& folder) {
    write_seed(folder / "week.json",
               R"([{"title":"CPI m/m","country":"USD","date":"2024-03-12T08:30:00-04:00",)"
               R"("impact":"High","forecast":"0.3%","previous":"0.3%"}])");
    write_seed(folder / "week.csv",
               "Title,Country,Date,Time,Impact,Forecast,Previous\n"
               "CPI m/m,USD,03-12-2024,8:30am,High,0.3%,0.3%\n");
    write_seed(folder / "week.xml",
               "<?xml version=\"1.0\" encoding=\"windows-1252\"?><weeklyevents><event>"
               "<title>CPI m/m</title><country>USD</country><date><![CDATA[03-12-2024]]></date>"
               "<time><![CDATA[8:30am]]></time><impact><![CDATA[High]]></impact>"
               "<forecast><![CDATA[0.3%]]></forecast><previous><![CDATA[0.3%]]></previous>"
               "</event></weeklyevents>");
}

}  // namespace tav::fuzz
