/*
 * Fills a combo box from the LUT list and refills it after an accepted edit, carrying the chosen
 * entry across by name.
 */
#include "controls/LutChoice.h"

#include "engine/components/Lut.h"

#include <QComboBox>

void FillLutChoice(QComboBox &choice, const LUTList &luts, const QString &current)
{
    choice.clear();
    choice.addItem(QStringLiteral("[none]"), QString());
    int selected = 0;
    for (int i = 0; i < luts.GetCount(); ++i) {
        const LUT entry = luts.GetAt(i);
        choice.addItem(entry.description, entry.name);
        // Row 0 is "[none]", so list index 2 becomes row 3; the first of several equal names wins.
        if (selected == 0 && !current.isEmpty() && entry.name == current)
            selected = i + 1;
    }
    choice.setCurrentIndex(selected);
}

void EditLutChoice(ILUTListEditor *editor, QComboBox &choice, LUTList &luts, QWidget *parent)
{
    if (!editor)
        return;
    QString name = choice.currentData().toString();
    if (editor->Edit(luts, true, name, parent))
        FillLutChoice(choice, luts, name);
}
