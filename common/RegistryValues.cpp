/*
 * Passes one record between a caller's callback and a single binary value. The overloads that take
 * a store do the work; the shorter ones hand them AppSettings().
 */
#include "common/RegistryValues.h"

#include "common/Archive.h"

#include "platform/registry/SettingsStore.h"

bool WriteProfileRecord(SettingsStore &store, const QString &section, const QString &entry, const RecordWriter &write)
{
    jvq::TArchiveMemory archive(jvq::TArchiveMemory::RegistryBlockSize);
    bool completed = true;
    try {
        write(archive);
    } catch (...) {
        // Only noted, not rethrown, so the bytes written so far still go to the store; the result
        // is then false even when SetBinary succeeds.
        completed = false;
    }
    const bool stored = store.SetBinary(section, entry, archive.ToByteArray());
    return completed && stored;
}

bool WriteProfileRecord(const QString &section, const QString &entry, const RecordWriter &write)
{
    return WriteProfileRecord(AppSettings(), section, entry, write);
}

ProfileRecordRead ReadProfileRecord(const SettingsStore &store, const QString &section, const QString &entry,
                                    const RecordReader &read)
{
    const std::optional<QByteArray> bytes = store.Binary(section, entry);
    if (!bytes || bytes->isEmpty())
        return ProfileRecordRead::Missing;
    try {
        // Made inside the try, so an exception from setting up the archive over the bytes also
        // comes back as Failed.
        jvq::TArchiveMemory archive(*bytes);
        read(archive);
    } catch (...) {
        return ProfileRecordRead::Failed;
    }
    return ProfileRecordRead::Done;
}

ProfileRecordRead ReadProfileRecord(const QString &section, const QString &entry, const RecordReader &read)
{
    return ReadProfileRecord(AppSettings(), section, entry, read);
}
