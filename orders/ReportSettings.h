#pragma once
// REPORT_SETTINGS: the printer every report prints on and the texts the user adds under the
// title of two reports. One instance for the run, read at start-up and written at exit.
// An extra text keeps its lines separated by TAB characters.

#include "print/PrinterDevice.h"

#include <QString>

class REPORT_SETTINGS
{
public:
    PRINTERDEVICE printer;
    int GroupNamesRows = 4;
    int GroupNamesCols = 12;
    QString GroupNamesExtra;
    QString GroupNamesExtraCheck;
    QString OrdersExtra;
    QString CommentsExtra;
    QString CheckedDeliveredExtra;
    QString JobSendExtra;

    /// Reads the printer ("Report\Printer") and the values of "Report"; missing ones take the
    /// defaults above.
    void Load();
    /// Writes the printer and the values back ("OrdersExtra" is read only).
    void Save() const;
    /// Back to the defaults (tests).
    void Reset() { *this = REPORT_SETTINGS(); }
};

/// The run's report settings, made on first use.
REPORT_SETTINGS &GetReportSettings();
