#pragma once
// Events the job document raises about the job file and its settings. Each is built on the
// raiser's stack and fired through the document; sinks compare the exact class (IsEventOf),
// so the intermediate bases below are never delivered by themselves.

#include "common/Events.h"

#include <QString>

/// Base of the job file's life-cycle events.
class FileEvent : public Event
{
};

class FileNewEvent : public FileEvent
{
};
class FileOpenEvent : public FileEvent
{
};
/// Before a save writes anything.
class FileSavingEvent : public FileEvent
{
};
/// After a save has been committed.
class FileSavedEvent : public FileEvent
{
};
/// Save as under a new path: fired before writing and again after.
class FileSavingAsEvent : public FileEvent
{
};
/// Close, before the job is cleared.
class FileClosingEvent : public FileEvent
{
};
/// Close, after the job is cleared.
class FileCloseEvent : public FileEvent
{
};
/// The outermost file-operation guard was engaged.
class FileFreezeEvent : public FileEvent
{
};
/// The outermost file-operation guard was released.
class FileUnfreezeEvent : public FileEvent
{
};

/// Base of the print-queue selection events.
class QueuesEvent : public Event
{
};

class QueuesSelectedEvent : public QueuesEvent
{
public:
    explicit QueuesSelectedEvent(QString queues) : queues(std::move(queues)) {}
    QString queues;
};

class PackSetSelectedEvent : public Event
{
public:
    explicit PackSetSelectedEvent(QString name) : packSet(std::move(name)) {}
    QString packSet;
};

class TemplateFolderEvent : public Event
{
public:
    explicit TemplateFolderEvent(QString folder) : templateFolder(std::move(folder)) {}
    QString templateFolder;
};

/// The job's aspect-ratio and head-guide settings were edited.
class AspectRatiosChangeEvent : public Event
{
};
