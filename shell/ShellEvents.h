#pragma once
// Events the application raises on its own source (AppEventSource): the exit query, the
// command-line switches and the options change; and the subject selection the screens raise
// on the document. Idle time and the barcode scans are common/AppEvents.h's, so that layers
// below the shell hear them too.

#include "common/AppEvents.h"
#include "common/Events.h"
#include "common/SharedContainers.h"

#include <QString>

#include <cstdint>

/// Raised when the main window is asked to close; a listener sets veto to refuse.
class ExitingEvent : public Event
{
public:
    bool veto = false;
};

/// Raised once for every switch on the command line, without its leading "/" or "-".
class CmdLineParamEvent : public Event
{
public:
    explicit CmdLineParamEvent(QString text) : param(std::move(text)) {}
    QString param;
};

/// Fired on the application's source after the Options dialog was accepted.
class OptionsChange : public Event
{
};

/// The screens that show subjects select the named ones: form 0 names one subject by id,
/// form 1 a list of them. Fired on the document.
class ItemSelectEvent : public Event
{
public:
    enum : std::int32_t { Single = 0, List = 1 };
    ItemSelectEvent(std::int32_t selectForm, const QString &itemId, const ID_LIST &itemIds)
        : form(selectForm), id(itemId), ids(itemIds)
    {
    }
    std::int32_t form;
    QString id;
    ID_LIST ids;
};

/// Raises ExitingEvent on the application's source; true when nobody vetoed.
bool QueryExit();

