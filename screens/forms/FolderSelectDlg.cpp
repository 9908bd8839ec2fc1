/*
 * Runs the folder choice for new pages: a tick model holds the chosen folders, the tree displays
 * it, and each click goes through the model before the tree is updated. "Next >" is enabled only
 * while a folder is chosen. The copy settings reach their members only on accept, whereas
 * Folders() reads the model directly and so follows every tick at once.
 */
#include "screens/forms/FolderSelectDlg.h"

#include "controls/MyTreeCtrl.h"
#include "document/Document.h"
#include "platform/ui/DialogLayout.h"
#include "screens/forms/SubjectsIncludeDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

// The clamp comes before the narrowing cast, which would otherwise wrap: 70000 is kept as 65535
// instead of becoming 4464, and -1 becomes 0.
CCompositeFoldersSelectDlg::CCompositeFoldersSelectDlg(CTheDocument &doc, const CFolderTicks::FolderSet &folders,
                                                       bool copiesFromOrder, int extraCopies, QWidget *parent)
    : QDialog(parent), m_copiesFromOrder(copiesFromOrder),
      m_extraCopies(std::uint16_t(std::clamp(extraCopies, 0, 65535)))
{
    setWindowTitle(QStringLiteral("Folders To Create Pages For"));
    Build();
    m_ticks.Build(doc);
    m_ticks.SetChosen(ID_LIST(std::vector<QString>(folders.begin(), folders.end())));
    FillFolderTicksTree(m_tree, m_ticks);
    m_copiesBox->setChecked(m_copiesFromOrder);
    m_extraEdit->setText(QString::number(extraCopies));
    m_next->setEnabled(!m_ticks.Chosen().empty());
}

void CCompositeFoldersSelectDlg::Build()
{
    const ui::DialogLayout place(this);
    place.Label(QStringLiteral("&Folders"), 7, 7, 157);
    m_tree = place(new CMyTreeCtrl(this), IDC_TREE, 7, 17, 157, 128);
    m_tree->SetTickHandler([this](QTreeWidgetItem *node) { Toggle(node); });
    m_copiesBox = place.Check(QStringLiteral("Set number of copies from subject's &order"), IDC_COPIES_FROM_ORDER, 7,
                              151, 157);
    auto *extraLabel = place(new QLabel(QStringLiteral("E&xtra Copies:"), this), IDC_EXTRA_COPIES_LABEL, 7, 166, 50, 8);
    m_extraEdit = place.Edit(IDC_EXTRA_COPIES, 60, 164, 40);
    extraLabel->setBuddy(m_extraEdit);
    const ui::DialogLayout::OkCancelButtons buttons = place.OkCancel(59, 178, 114, 178);
    m_next = buttons.ok;
    m_next->setText(QStringLiteral("Next >"));
    place.FixedSize(171, 198);
}

void CCompositeFoldersSelectDlg::Toggle(QTreeWidgetItem *node)
{
    const std::optional<QString> folder = m_tree->NodeFolder(node);
    // A node that stands for no folder has nothing to toggle.
    if (!folder)
        return;
    ShowFolderTicks(m_tree, m_ticks, m_ticks.Toggle(*folder));
    m_next->setEnabled(!m_ticks.Chosen().empty());
}

void CCompositeFoldersSelectDlg::accept()
{
    // Guards calls that do not come through the button, which is disabled in this state.
    if (m_ticks.Chosen().empty())
        return;
    // Read into a local first: if the field is refused, the dialog stays open and neither copy
    // setting has changed.
    std::uint16_t extra = 0;
    if (!ReadExtraCopiesField(m_extraEdit, extra, this))
        return;
    m_extraCopies = extra;
    m_copiesFromOrder = m_copiesBox->isChecked();
    QDialog::accept();
}
