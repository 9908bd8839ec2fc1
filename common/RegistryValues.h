#pragma once
// Settings blocks kept as binary values: a record is written to a growable memory archive
// (block size 4000) and the bytes written are stored as one binary value; reading runs the
// record's reader over a memory archive of the value's bytes. Readers never throw: any
// failure is reported to the caller, who keeps or rebuilds its defaults.

#include <QString>

#include <functional>

class SettingsStore;

namespace jvq {
class Archive;
}

using RecordWriter = std::function<void(jvq::Archive &)>;
using RecordReader = std::function<void(jvq::Archive &)>;

/// Writes the record and stores the bytes written as the binary value, also when the
/// writer threw (the value then holds what was written before the failure, as the readers
/// of these blocks expect). True when the writer completed and the value was stored.
bool WriteProfileRecord(SettingsStore &store, const QString &section, const QString &entry, const RecordWriter &write);
bool WriteProfileRecord(const QString &section, const QString &entry, const RecordWriter &write);

enum class ProfileRecordRead {
    Missing, // no value, an empty one, or one that is not binary: the reader did not run
    Done,    // the reader completed
    Failed,  // the reader threw; what it read before the failure stays with the caller
};

/// Runs the reader over the stored bytes, catching every exception.
ProfileRecordRead ReadProfileRecord(const SettingsStore &store, const QString &section, const QString &entry,
                                    const RecordReader &read);
ProfileRecordRead ReadProfileRecord(const QString &section, const QString &entry, const RecordReader &read);
