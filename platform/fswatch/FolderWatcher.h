#pragma once
// Change notification for folder trees on inotify: every watched folder and all of its
// subfolders, with watches added for subfolders that appear later. One FolderWatcher is
// made and used by one thread (the watching worker); only StopSignal is shared.
#include <QString>

#include <map>
#include <vector>

namespace fswatch {

/// A manual-reset stop flag that a poll() can wait on (an eventfd). Set, Reset and IsSet
/// may be called from any thread.
class StopSignal
{
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    bool IsValid() const { return m_fd >= 0; }
    void Set();
    void Reset();
    bool IsSet() const;
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

class FolderWatcher
{
public:
    enum WaitResult { Stopped, Changed, Failed };

    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    bool IsValid() const { return m_fd >= 0; }

    /// Watches the folder and its whole subtree for creation, deletion, moves, writes and
    /// attribute changes. False when the folder itself cannot be watched (missing, not a
    /// folder, no access); subfolders that cannot be watched are skipped.
    bool AddTree(const QString &folder);

    /// Number of folders being watched.
    int WatchCount() const { return static_cast<int>(m_paths.size()); }

    /// Blocks until `stop` is set (Stopped) or something changes below a watched folder
    /// (Changed). A Changed result has consumed the whole batch of pending change records,
    /// and watches for new subfolders in it are already in place. With nothing watched it
    /// still waits for `stop`.
    WaitResult Wait(const StopSignal &stop);

private:
    void AddOne(const QString &folder, bool recurse);
    void Drain();

    int m_fd = -1;
    std::map<int, QString> m_paths; // watch descriptor -> folder
};

} // namespace fswatch
