// storage/universal_data_schema.hpp
//
// The universal dataset and record schema in one include: record categories,
// field and schema descriptions with the two standard schemas, the records, and
// the dataset with its metadata.
#pragma once

#include "storage/RecordSchema.hpp"        // IWYU pragma: export
#include "storage/RecordTimestamp.hpp"     // IWYU pragma: export
#include "storage/UniversalDataset.hpp"    // IWYU pragma: export
#include "storage/UniversalRecord.hpp"     // IWYU pragma: export
