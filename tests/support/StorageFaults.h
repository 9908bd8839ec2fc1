#pragma once
// A full disk or a failing device for the compound file store, one call at a time: while a
// StorageFaults lives, the calls of one kind (writes or syncs) to files of the store are
// counted, and the one numbered `at` fails with `err`.
#include "platform/storage/Storage.h"

namespace storagefaults {

class StorageFaults
{
public:
    /// at counts from 1; 0 fails nothing and only counts.
    StorageFaults(StorageFileCall kind, int at, int err) : m_kind(kind), m_at(at), m_err(err)
    {
        SetStorageFaultHook([this](StorageFileCall call, std::uint64_t, std::size_t) {
            if (call != m_kind)
                return 0;
            ++m_calls;
            if (m_calls != m_at)
                return 0;
            m_fired = true;
            return m_err;
        });
    }
    ~StorageFaults() { SetStorageFaultHook(nullptr); }
    StorageFaults(const StorageFaults &) = delete;
    StorageFaults &operator=(const StorageFaults &) = delete;

    /// Calls of the kind seen so far.
    int Calls() const { return m_calls; }
    /// Whether the call numbered `at` came and failed.
    bool Fired() const { return m_fired; }
    /// No call fails from now on (the count goes on).
    void Stop() { m_at = 0; }

private:
    StorageFileCall m_kind;
    int m_at;
    int m_err;
    int m_calls = 0;
    bool m_fired = false;
};

} // namespace storagefaults
