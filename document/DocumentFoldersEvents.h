#pragma once
// Events of the job's folders and subjects. Each is built on the raiser's stack and fired
// through the document; sinks compare the exact class (IsEventOf), so a derived event never
// stands for its base: the generic ItemFolderEvent and ItemRelationshipEvent are fired on
// their own after the derived ones.
#include "common/Events.h"

#include <QString>

// ---- Folders ----

class AddFolderEvent : public Event
{
public:
    explicit AddFolderEvent(QString folder) : id(std::move(folder)) {}
    QString id;
};

class RemoveFolderEvent : public Event
{
public:
    explicit RemoveFolderEvent(QString folder) : id(std::move(folder)) {}
    QString id;
};

class MoveFolderEvent : public Event
{
public:
    MoveFolderEvent(QString folder, QString from, QString to)
        : id(std::move(folder)), oldParent(std::move(from)), newParent(std::move(to))
    {
    }
    QString id;
    QString oldParent;
    QString newParent;
};

class RenameFolderEvent : public Event
{
public:
    explicit RenameFolderEvent(QString folder) : id(std::move(folder)) {}
    QString id;
};

/// A folder's values were replaced; fired without FolderEvent.
class FolderChangedEvent : public Event
{
public:
    explicit FolderChangedEvent(QString folder) : id(std::move(folder)) {}
    QString id;
};

/// Something about folders or filing changed.
class FolderEvent : public Event
{
};

/// Around a change of many folders at once, so that views refresh once.
class FolderMultipleBeginEvent : public Event
{
};
class FolderMultipleEndEvent : public Event
{
};

// ---- Subjects ----

class AddItemEvent : public Event
{
public:
    explicit AddItemEvent(QString item) : id(std::move(item)) {}
    QString id;
};

class RemoveItemEvent : public Event
{
public:
    explicit RemoveItemEvent(QString item) : id(std::move(item)) {}
    QString id;
};

class ChangeItemEvent : public Event
{
public:
    explicit ChangeItemEvent(QString item) : id(std::move(item)) {}
    QString id;
};

class ItemRetouchChangeEvent : public Event
{
public:
    explicit ItemRetouchChangeEvent(QString item) : id(std::move(item)) {}
    QString id;
};

/// A subject's filing, home folder or labels changed; folder is the folder id (or the
/// relationship name, empty for all of them).
class ItemFolderEvent : public Event
{
public:
    ItemFolderEvent(QString item, QString folderId) : id(std::move(item)), folder(std::move(folderId)) {}
    QString id;
    QString folder;
};

class ItemAddFolderEvent : public ItemFolderEvent
{
public:
    using ItemFolderEvent::ItemFolderEvent;
};

class ItemRemoveFolderEvent : public ItemFolderEvent
{
public:
    using ItemFolderEvent::ItemFolderEvent;
};

class ItemRelationshipEvent : public Event
{
public:
    ItemRelationshipEvent(QString item, QString relationship) : id(std::move(item)), name(std::move(relationship)) {}
    QString id;
    QString name;
};

class ItemAddRelationshipEvent : public ItemRelationshipEvent
{
public:
    using ItemRelationshipEvent::ItemRelationshipEvent;
};

class ItemSetRelationshipEvent : public ItemRelationshipEvent
{
public:
    using ItemRelationshipEvent::ItemRelationshipEvent;
};

class ItemRemoveRelationshipEvent : public ItemRelationshipEvent
{
public:
    using ItemRelationshipEvent::ItemRelationshipEvent;
};

/// Something about subjects changed.
class ItemEvent : public Event
{
};

/// Around a change of many subjects at once.
class ItemMultipleBeginEvent : public Event
{
};
class ItemMultipleEndEvent : public Event
{
};
