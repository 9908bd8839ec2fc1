#pragma once
// What the Images screen takes from the application: the options store, the subject-field
// chooser, the store of the chroma-key tool's last solid colour and the LUT list editor. The frame gets one value
// and hands it to its view and bars; a test builds its own with doubles.
//
// UI thread only.

#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesOptions.h"

#include <QString>

#include <functional>
#include <memory>

class CDetailsFields;
class ILUTListEditor;

/// Chooses the subject field a mask or background comes from: the field list, the caption,
/// and in and out the chosen name; false on Cancel. The application answers with the
/// "Select field" dialog of the Details screen (a sibling this screen may not include).
using ImagesFieldChooser = std::function<bool(const CDetailsFields &fields, const QString &caption, QString &chosen)>;

struct ImagesScreenServices
{
    /// Where the options and the image filter live; never null.
    std::shared_ptr<CImagesOptionsStore> options;
    /// Empty: every choice is Cancel.
    ImagesFieldChooser chooseField;
    /// Where the last solid colour is kept across runs; empty: only the tool state keeps it.
    SolidColourStore lastSolidColour;
    /// The LUT list editor the imports' setups and the export's setup offer; null: their LUT
    /// buttons are off.
    std::shared_ptr<ILUTListEditor> lutEditor;
};
