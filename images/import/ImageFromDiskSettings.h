#pragma once
// What the import from disk remembers between runs: the last folder, the file-name mask,
// the corrections applied to every imported image, how images are kept (preview linked to
// its file, full path or name only) and the order files are listed in.
//
// One instance, made on first use by Get; loaded at start-up and saved at exit with every
// feature's settings (section "Image From Disk", the LUT list under "LUTs"/"ImportFromDisk"
// and the sharpen profile "Sharpen\ImportFromDisk"). The dialogs change only the instance.
// UI thread only; the import worker reads a copy taken when it starts.

#include "engine/components/ImportAdjust.h"
#include "engine/components/Lut.h"
#include "common/Sharpen.h"

#include <QString>

class CImageFromDiskSettings
{
public:
    static CImageFromDiskSettings &Get();

    /// Reads every stored value; a missing value or one of the wrong type reads as its
    /// default, a rotation outside 0-3 as 0.
    void Load();
    void Save() const;

    /// The LUT entry named by LUT, or an identity entry when the name is empty or no
    /// entry of the list carries it.
    ::LUT FindLUT() const;
    /// The corrections every imported image gets: turns, flips, the LUT entry and the
    /// sharpen values.
    IMPORT_ADJUST GetImportAdjust() const;

    QString Path;             // last folder imported from
    int FromNumber = 0;       // lower image-number limit of the mask dialog, 0 = none; not stored
    int ToNumber = 0;         // upper image-number limit of the mask dialog, 0 = none; not stored
    QString FilenamePre;      // mask: text before the number
    int FilenameWidth = 1;    // mask: digits of the number; 0 = names carry no number
    QString FilenamePost;     // mask: text after the number
    QString FilenameExt;      // mask: extension without the dot
    int Rotate = 0;           // quarter turns: 0 none, 1 90°, 2 180°, 3 270°
    bool FlipVertical = false;
    bool FlipHorizontal = false;
    QString LUT;              // name of the LUT applied after import; empty = none
    LUTList LUTs;             // the LUTs offered for import
    SharpenValues Sharpen;    // on 0, kernel 3, strength 100 in a new instance
    bool Reference = true;    // import a preview, keeping the image linked to its file
    bool KeepPath = true;     // remember each image's full path, else only its name
    int Order = 0;            // order of added files: 0 numeric, 1 alphabetic
};
