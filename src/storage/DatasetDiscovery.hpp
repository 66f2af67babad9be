// storage/DatasetDiscovery.hpp
//
// Finds the VAZA containers below a folder and turns each into a catalogue
// record from its header, metadata and chunk index alone; ticks are never
// read, so a large library costs one small read per container.
//
// A damaged container never stops discovery: it becomes a corrupt record
// carrying the failure's message. A container that vanishes between the
// listing and its inspection (a merge renaming its "<stem>.merge_tmp.vaza"
// away, a user deleting a file) is skipped: it is no longer part of the
// library, and ending the whole listing over it would hide every other file.
// Discovery takes no read lease: containers are published by atomic rename,
// so it sees either the old or the new file.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "storage/DatasetCatalogue.hpp"
#include "storage/DatasetRecord.hpp"

namespace tav::storage {

class DatasetDiscovery {
public:
    explicit DatasetDiscovery(std::filesystem::path root) : root_(std::move(root)) {}

    [[nodiscard]] const std::filesystem::path& root() const noexcept { return root_; }

    //! Every container found below the root, in listing order.
    [[nodiscard]] DatasetCatalogue discover() const;
    //! Calls `visit` with each container's record, one by one, in listing
    //! order: every file at any depth whose name ends in ".vaza" (any case),
    //! paths compared component by component without regard to case. Nothing
    //! when the root does not exist.
    void iter_records(const std::function<void(DatasetRecord)>& visit) const;
    //! The container files iter_records inspects, in its order.
    [[nodiscard]] std::vector<std::filesystem::path> container_paths() const;

    //! The record of the container at `path`; a damaged container gives a
    //! corrupt record, never an error. A file that does not exist (or stops
    //! existing before it is opened) raises core::FileNotFoundError; other
    //! failures to read its size and time raise core::OsError.
    [[nodiscard]] static DatasetRecord inspect_vaza(const std::filesystem::path& path);

private:
    std::filesystem::path root_;
};

}  // namespace tav::storage
