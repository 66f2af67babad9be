// news/doza_canonical_read.hpp
//
// The reader's road for files in the writer's own layout, read without the
// whole tree, and the lookups both of the reader's roads use. Internal to the
// reader: DOZAReader.cpp and DOZACanonicalReader.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "news/DOZAReader.hpp"

namespace tav::news::doza_read {

using core::Json;

inline const Json* object_member(const Json& object, std::string_view key) {
    const Json* found = core::find_key(object, key);
    return found != nullptr && found->is_object() ? found : nullptr;
}

inline std::string_view text_member(const Json& object, std::string_view key) {
    const Json* found = core::find_key(object, key);
    return found != nullptr && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                  : std::string_view();
}

inline bool integer_equals(const Json& object, std::string_view key, std::int64_t expected) {
    const Json* found = core::find_key(object, key);
    return found != nullptr && found->is_number_integer() && found->get<std::int64_t>() == expected;
}

// What a read keeps besides the events' fields that a replay uses.
enum class DozaReadKeeps {
    EVERYTHING,   // the index tree and every record whole
    REPLAY_ONLY,  // neither the index nor the events' source records, which are checked all the same
};

// One member of the payload's top level as it stands in the file.
struct DozaReaderMemberText {
    std::string_view key;
    std::string_view value;
};

// The sections of a payload in the canonical layout whose checksum matches its bytes,
// with its four blocks parsed apart and checked as a read checks them. Nothing for any
// other payload, or one that fails a check (the parsed road then says why).
struct DozaCanonicalPayload {
    std::vector<DozaReaderMemberText> members;
    Json header;
    Json version;
    Json metadata;
    Json footer;

    [[nodiscard]] std::optional<std::string_view> section(std::string_view key) const {
        for (const DozaReaderMemberText& member : members) {
            if (member.key == key) {
                return member.value;
            }
        }
        return std::nullopt;
    }
};

// The four blocks are checked to be canonical here; a full read checks every other
// section too, while a status query (read_metadata) takes the records and the index as
// the checksum over their bytes vouches for them.
[[nodiscard]] std::optional<DozaCanonicalPayload> doza_reader_canonical_payload(std::string_view bytes);

// A full read of a canonical payload, in one pass over its text: each member of the
// payload is scanned by the reader of its section (the four blocks into trees, the records
// into events, the index for its release keys, the other sections only checked), and the
// checksum is taken over the bytes around the footer. Nothing where the parsed road must
// decide. Both ways of keeping check the same bytes and accept the same files.
[[nodiscard]] std::optional<DOZADatabase> doza_reader_read_canonical(const std::filesystem::path& source,
                                                                     std::string_view bytes, DozaReadKeeps keeps);

}  // namespace tav::news::doza_read
