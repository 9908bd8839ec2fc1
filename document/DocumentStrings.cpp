/*
 * Maps a numeric string id to the English text the job document uses for it: prompts, error
 * messages, busy texts and file type names. A single switch does the lookup and keeps no state, so
 * calls need no setup and no order. Texts that depend on a detail, such as the code of a missing
 * workspace, come back with a %1 marker still to be filled in.
 */
#include "document/DocumentStrings.h"

QString DocumentString(int id)
{
    // The id is a plain int, so the compiler accepts numbers outside DocStr; they end in the
    // default branch.
    switch (id) {
    // Ids 101 and 57344 share one text, so a change here alters both.
    case DocStr::ProductName:
    case DocStr::ApplicationTitle:
        return QStringLiteral("Quorvantelle");
    case DocStr::NewFile:
        return QStringLiteral("New file");
    case DocStr::OpenFile:
        return QStringLiteral("Open file");
    case DocStr::ReadOnlyNotice:
        return QStringLiteral("This file is read only. You can perform any function except import or edit "
                              "images.\nAny changes that you make, however, cannot be saved.");
    case DocStr::SavePrompt:
        return QStringLiteral("Job file has not been saved. Save it now?");
    case DocStr::CannotCreateFile:
        return QStringLiteral("Cannot create file.");
    case DocStr::CannotSaveFile:
        return QStringLiteral("Cannot save file.");
    case DocStr::CannotOpenFile:
        return QStringLiteral("Cannot open file.");
    case DocStr::FileInUse:
        return QStringLiteral("Cannot open file as it is in use.");
    case DocStr::FileInvalid:
        return QStringLiteral("Cannot open file as it is invalid.");
    case DocStr::FileTooNew:
        return QStringLiteral("Cannot open file as it was created in a more recent version of the application.");
    case DocStr::MergeFile:
        return QStringLiteral("Merge file");
    case DocStr::CompactingBusy:
        return QStringLiteral("Compacting file ... please wait.");
    case DocStr::SavingBusy:
        return QStringLiteral("Saving file ... please wait.");
    case DocStr::MergingBusy:
        return QStringLiteral("Merging file ... please wait.");
    case DocStr::Error:
        return QStringLiteral("Error");
    case DocStr::Untitled:
        return QStringLiteral("<untitled>");
    case DocStr::DefaultColourSpaceSet:
        return QStringLiteral("Default color space has been set in job file.");
    case DocStr::ColourSpaceReadFailed:
        return QStringLiteral("Unable to read the color space information from this file. Color managagement "
                              "has been temporarily disabled. Please go to File - Color Management and set the "
                              "color space.");
    case DocStr::ColourSpaceDefaultFailed:
        return QStringLiteral("An error occurred reading the default color space information. Color "
                              "managagement has been temporarily disabled. Please go to File - Color Management "
                              "and set the color space.");
    case DocStr::DamagedReadOnly:
        // The %1 stands for what the file lacks. The caller has to replace it, for example with
        // QString::arg, or the marker itself is shown.
        return QStringLiteral("This job file is damaged: it lacks %1. It has been opened read only, so that no save "
                              "makes the loss permanent.");
    case DocStr::MissingWorkspace:
        return QStringLiteral("Job file uses a missing workspace with code %1. Default workspace has been set "
                              "for now.");
    case DocStr::JobFileType:
        return QStringLiteral("Harrowind Ostrane Job Files");
    case DocStr::AllFiles:
        return QStringLiteral("All Files");
    default:
        // A null QString, for which isEmpty() holds. ImportingBusy (904) has no case above and
        // ends here too.
        return {};
    }
}
