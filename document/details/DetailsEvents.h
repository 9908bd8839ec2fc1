#pragma once
// Events of the job's detail definition: one per changed field list or tag setting, then
// one for all field changes and one for all tag changes. No payload.
#include "common/Events.h"

class DetailFileFieldsChangedEvent : public Event
{
};
class DetailFoldersFieldsChangedEvent : public Event
{
};
class DetailItemsFieldsChangedEvent : public Event
{
};
class DetailImagesFieldsChangedEvent : public Event
{
};
class DetailFoldersTagsChangedEvent : public Event
{
};
class DetailItemsTagsChangedEvent : public Event
{
};
class DetailImagesTagsChangedEvent : public Event
{
};
class DetailFieldsChangedEvent : public Event
{
};
class DetailTagsChangedEvent : public Event
{
};
