/*
 * Runs one worker thread that waits for folder changes and turns each report into a queued window
 * event and a direct callback. Start stops any earlier worker, copies the notification target,
 * launches the worker and blocks until its watches are set; Stop signals, joins and rearms. The
 * mutex guards just the folder list, while the target needs none because it is written before the
 * thread exists.
 */
#include "common/FileChangeNotification.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

class CFileChangeNotificationTask::Worker : public jvq::thread
{
public:
    explicit Worker(CFileChangeNotificationTask *owner) : m_owner(owner) {}
    // Joins here, while the overridden Work and OnStart can still be called by the thread.
    ~Worker() override { Join(); }

protected:
    void OnStart() override
    {
        // Below normal, best effort: a busy folder must not take time from the user interface.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    }
    std::int32_t Work() override { return m_owner->Work(); }

private:
    CFileChangeNotificationTask *m_owner;
};

CFileChangeNotificationTask::CFileChangeNotificationTask(Callback cb, std::int32_t data)
    : callback(cb), userData(data)
{
}

CFileChangeNotificationTask::~CFileChangeNotificationTask()
{
    // The worker uses this object's members, so it must end before they are destroyed.
    Stop();
}

void CFileChangeNotificationTask::ClearFolders()
{
    std::lock_guard<std::mutex> lock(m_section);
    m_folders.clear();
}

void CFileChangeNotificationTask::AddFolder(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_section);
    m_folders.push_back(path);
}

void CFileChangeNotificationTask::Start()
{
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_section);
        if (m_folders.empty())
            return;
    }
    m_target = Target{window, message, callback, userData};
    // The event is manual-reset and still set from an earlier run; left so, the wait below would
    // end at once.
    m_watching.Reset();
    m_worker = std::make_unique<Worker>(this);
    if (!m_worker->Start(qvsync::INFINITE, false)) {
        m_worker.reset();
        return;
    }
    // Either the watches are in place or the worker has already ended.
    auto done = m_worker->GetDoneEvent();
    while (!m_watching.Wait(10) && !done->IsSet()) {
    }
}

void CFileChangeNotificationTask::Stop()
{
    if (!m_worker)
        return;
    // The signal must precede Join, or the worker would go on waiting; it is reset afterwards so
    // that the next worker does not stop at once.
    m_stopEvent.Set();
    m_worker->Join();
    m_stopEvent.Reset();
    m_worker.reset();
}

std::int32_t CFileChangeNotificationTask::Work()
{
    std::vector<QString> folders;
    {
        std::lock_guard<std::mutex> lock(m_section);
        folders = m_folders;
    }
    fswatch::FolderWatcher watcher;
    for (const QString &folder : folders)
        watcher.AddTree(folder); // a folder that cannot be watched is left out
    m_watching.Set();
    for (;;) {
        switch (watcher.Wait(m_stopEvent)) {
        case fswatch::FolderWatcher::Changed:
            Notify();
            break;
        case fswatch::FolderWatcher::Stopped:
            return 0;
        case fswatch::FolderWatcher::Failed:
            return -1;
        }
    }
}

void CFileChangeNotificationTask::Notify()
{
    if (QObject *target = m_target.window.data()) {
        // The lambda runs later, perhaps after this task is gone, so it holds copies and does not
        // touch the members.
        QPointer<QObject> guarded(target);
        const int type = m_target.message;
        QMetaObject::invokeMethod(
            target,
            [guarded, type] {
                if (guarded) {
                    QEvent event(static_cast<QEvent::Type>(type));
                    QCoreApplication::sendEvent(guarded.data(), &event);
                }
            },
            Qt::QueuedConnection);
    }
    if (m_target.callback)
        m_target.callback(m_target.userData);
}
