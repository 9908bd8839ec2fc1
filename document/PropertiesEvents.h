#pragma once
// Events of the job's properties and of the print run. None carries a payload.
#include "common/Events.h"

/// The Properties sheet ended with OK (also when nothing was changed).
class PropertiesChangeEvent : public Event
{
};

/// The default primary image switched between a subject's first and last image.
class PrimaryImageIsFirstChangeEvent : public Event
{
};

/// Raised before printing or a report, so that views and editors commit their open edits.
class PrePrintEvent : public Event
{
};

/// A print run has ended and the print-quality caches have been emptied.
class PostPrintEvent : public Event
{
};
