#pragma once
// The job document's entries of the program's string table, keyed by their resource ids.

#include <QString>

namespace DocStr {
enum : int {
    ProductName = 101,
    NewFile = 561,
    OpenFile = 562,
    ReadOnlyNotice = 564,
    SavePrompt = 565,
    CannotCreateFile = 567,
    CannotSaveFile = 568,
    CannotOpenFile = 569,
    FileInUse = 570,
    FileInvalid = 572,
    FileTooNew = 573,
    MergeFile = 575,
    CompactingBusy = 899,
    SavingBusy = 900,
    MergingBusy = 902,
    ImportingBusy = 904, // its text is the busy message's own (BusyString)
    Error = 1346,
    Untitled = 1391,
    DefaultColourSpaceSet = 1808,
    ColourSpaceReadFailed = 1809,
    ColourSpaceDefaultFailed = 1810,
    MissingWorkspace = 1811,
    DamagedReadOnly = 1812,
    JobFileType = 560,
    AllFiles = 576,
    ApplicationTitle = 57344,
};
}

/// The text of one of the ids above; empty for an id the document does not own.
QString DocumentString(int id);
