#pragma once
// How a compound file's changes reach the disk, so that a crash at any moment leaves the old
// state or the new one (CommitJournal.cpp, with CompoundFile's members):
// - a new file's empty state is written without a name, or under a staging name, and given
//   its name once it is on disk (with the folder synced);
// - stream data collects in the write buffer and reaches the file in large writes, always in
//   sectors that the committed state does not use;
// - a commit stages the sectors of its tables and directory, writes them after the buffered
//   data, syncs, and only then writes the header in one 512-byte write and syncs again.

#include "platform/storage/Storage.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qv::cfb {

// One sector of a commit's tables or directory, to be written at offset before the header.
struct StagedWrite {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
};
using StagedWrites = std::vector<StagedWrite>;

// The name a new file's empty state is written under beside `path` when the folder cannot
// hold a file without a name; the process id is part of it, so a name whose process is gone
// is known to be left over.
QString StagingNameOf(const QString &path, long pid, int attempt);

// Whether new files are first written without a name where the folder allows it (on by
// default; tests turn it off to run the staging-name path a folder without it takes).
void SetUnnamedNewFiles(bool allowed);

// Removes the staging files of `path` that processes no longer running left behind (a kill
// between naming the empty state and renaming it) once they are a minute old; they only ever
// hold an empty file.
void RemoveLeftStagingFiles(const QString &path);

// Makes the names in a folder durable (a new file's name, a rename into it).
void SyncFolder(const QString &folderPath);

// Installs the hook that SetCommitWriteHook (Storage.h) describes.
void SetCommitWriteHookImpl(CommitWriteHook hook);
// Installs the hook that SetStorageFaultHook (Storage.h) describes.
void SetStorageFaultHookImpl(StorageFaultHook hook);

} // namespace qv::cfb
