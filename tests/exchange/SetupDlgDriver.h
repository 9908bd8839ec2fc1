#pragma once
// Drives the details exchange setup dialogs in tests: a menu list's choice made as the list
// reports it, and the job's subject fields set up first (controls: support/DialogControls.h).
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "support/DialogControls.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace setupdlg {

/// Selects the entry of the key and reports the choice, as a pick in the list's menu does.
inline void ChooseKey(CMenuListCtl *list, int key)
{
    list->SelectKey(key);
    NMHDR hdr;
    list->SendNotifyRecord(list, CMenuListCtl::NM_CHOSEN, &hdr);
}

/// The job's subject fields become text fields of these names (ids "F-" and the name).
inline void SetItemFields(CTheDocument &doc, const std::vector<const char *> &names)
{
    DETAILSDEF def = doc.GetDetailsDef();
    def.itemFields.RemoveAll();
    for (const char *name : names)
        def.itemFields.Add(
            {QStringLiteral("F-") + QString::fromLatin1(name), QString::fromLatin1(name), DetailFieldText, {}, {}, 0});
    doc.SetDetailsDef(def);
}

} // namespace setupdlg
