#pragma once
// Folder-change watcher: tells its owner that something changed below one of a list of
// folders (the template catalogue watches its template folders with it). Start, Stop and
// the folder list are used on the user-interface thread; the watching runs on a worker.
#include "common/Thread.h"
#include "platform/fswatch/FolderWatcher.h"

#include <QPointer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CFileChangeNotificationTask
{
public:
    using Callback = void (*)(std::int32_t userData);

    /// Each batch of changes is one notification: first a queued call that delivers a
    /// QEvent of type `message` to `window` on the window's thread (when `window` is set),
    /// then `callback` (`userData`) on the worker thread (when `callback` is set). A callback
    /// that touches user-interface objects must itself post to the user-interface thread.
    explicit CFileChangeNotificationTask(Callback callback = nullptr, std::int32_t userData = 0);
    ~CFileChangeNotificationTask();

    CFileChangeNotificationTask(const CFileChangeNotificationTask &) = delete;
    CFileChangeNotificationTask &operator=(const CFileChangeNotificationTask &) = delete;

    /// Read by Start: changes take effect at the next Start.
    QPointer<QObject> window;
    int message = 0;
    Callback callback = nullptr;
    std::int32_t userData = 0;

    void ClearFolders();
    /// Takes effect at the next Start.
    void AddFolder(const QString &path);

    /// Starts watching every listed folder with its subtree, at a lowered priority. Does
    /// nothing when the list is empty. A running watcher is stopped first. Returns once the
    /// worker's watches are in place, so every change made after it is reported.
    void Start();
    /// Stops the worker and waits for it; no callback comes after Stop returns.
    void Stop();

    bool IsRunning() const { return m_worker != nullptr; }

private:
    class Worker;
    friend class Worker;
    std::int32_t Work();
    void Notify();

    // What the running worker notifies, copied at Start so that the worker never reads
    // members the user-interface thread may change meanwhile.
    struct Target
    {
        QPointer<QObject> window;
        int message = 0;
        Callback callback = nullptr;
        std::int32_t userData = 0;
    };
    Target m_target;

    std::mutex m_section;
    std::vector<QString> m_folders;
    std::unique_ptr<Worker> m_worker;
    fswatch::StopSignal m_stopEvent;
    qvsync::Event m_watching{qvsync::Event::ManualReset};
};
