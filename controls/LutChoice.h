#pragma once
// The LUT drop list of the setup dialogs that apply a look-up table (the images export, the
// imports): "[none]" first, then each entry's description with its name as item data, and
// the LUT list editor behind the button next to it. UI thread only.

#include <QString>

class LUTList;
class QComboBox;
class QWidget;

/// The LUT list editor: edits the list in place and gives the name of the entry chosen in
/// it. False when cancelled (the list unchanged).
class ILUTListEditor
{
public:
    virtual ~ILUTListEditor() = default;
    virtual bool Edit(LUTList &list, bool flag, QString &name, QWidget *parent) = 0;
};

/// Fills the drop list; the entry whose name equals current exactly is selected, else
/// "[none]". The selected item's data is the LUT's name, empty for "[none]".
void FillLutChoice(QComboBox &choice, const LUTList &luts, const QString &current);

/// Runs the editor on the list with the selected LUT's name and, after OK, fills the drop
/// list again with the name the editor gives selected. Nothing happens without an editor.
void EditLutChoice(ILUTListEditor *editor, QComboBox &choice, LUTList &luts, QWidget *parent);
