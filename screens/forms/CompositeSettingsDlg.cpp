/*
 * Edits the sort keys and the unmatched-subjects choice of several composites at once. Build makes
 * the controls, then Init compares the entries and shows what they share. From then on the choices
 * live in m_rows and m_unmatchedValue, where -1 means not set, and the menu and button handlers
 * change them. StoreInto carries that state into a record and leaves out what is not set: accept
 * runs it over the caller's vector, OnSaveAsDefault over a fresh record that becomes the default.
 */
#include "screens/forms/CompositeSettingsDlg.h"

#include "controls/MenuListCtl.h"
#include "document/Document.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QStringList>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The four controls of a row have consecutive ids, so three derive from the type list's: row 0 has
// 3219 for the type, 3220 for the field, 3221 for ascending and 3222 for descending.
const int kSettingsTypeIds[3] = {CCompositeSettingsDlg::IDC_SORT1_TYPE, CCompositeSettingsDlg::IDC_SORT2_TYPE,
                                 CCompositeSettingsDlg::IDC_SORT3_TYPE};

// The menu lists sit in a layout that knows nothing of their items: each is given room for
// its widest text (a very long field name is cut at about forty characters).
void FitMenuListTo(CMenuListCtl *list, const QStringList &texts)
{
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    widest = std::min(widest, metrics.averageCharWidth() * 40);
    // The frame and the white inside take three pixels; a few more keep the text off the edge.
    list->setMinimumWidth(widest + 3 + 2 * metrics.averageCharWidth());
}

} // namespace

// m_settings refers to the caller's vector, which has to outlive the dialog. Build must run before
// Init, which fills the controls that Build makes.
CCompositeSettingsDlg::CCompositeSettingsDlg(CTheDocument &doc, std::vector<COMPOSITE_SETTINGS> &settings,
                                             QWidget *parent)
    : QDialog(parent), m_settings(settings), m_itemFields(doc.GetItemFields()), m_folderFields(doc.GetFolderFields())
{
    setWindowTitle(QStringLiteral("Composite Page Settings"));
    Build();
    Init();
}

void CCompositeSettingsDlg::Build()
{
    auto *layout = new QVBoxLayout(this);
    QStringList fieldTexts{QStringLiteral("[name]")};
    // Both field lists count towards the width, because a row's field list is refilled when its
    // type switches between Subject and Folder.
    for (const CDetailsFields *fields : {&m_itemFields, &m_folderFields})
        for (std::int32_t i = 0; i < fields->GetCount(); ++i)
            fieldTexts << fields->GetAt(i).name;
    auto *sortGroup = new QGroupBox(QStringLiteral("Sort order"), this);
    auto *grid = new QGridLayout(sortGroup);
    const char *labels[3] = {"&1st", "&2nd", "&3rd"};
    for (int r = 0; r < 3; ++r) {
        Row &row = m_rows[std::size_t(r)];
        row.type = new CMenuListCtl(sortGroup);
        row.type->setObjectName(QString::number(kSettingsTypeIds[r]));
        row.field = new CMenuListCtl(sortGroup);
        row.field->setObjectName(QString::number(kSettingsTypeIds[r] + 1));
        row.ascending = new QRadioButton(QStringLiteral("ascending"), sortGroup);
        row.ascending->setObjectName(QString::number(kSettingsTypeIds[r] + 2));
        row.descending = new QRadioButton(QStringLiteral("descending"), sortGroup);
        row.descending->setObjectName(QString::number(kSettingsTypeIds[r] + 3));
        // Not set is a state of its own: the pair is kept exclusive by hand.
        row.ascending->setAutoExclusive(false);
        row.descending->setAutoExclusive(false);
        auto *label = new QLabel(QString::fromLatin1(labels[r]), sortGroup);
        label->setBuddy(row.type);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.type, r, 1);
        grid->addWidget(row.field, r, 2);
        grid->addWidget(row.ascending, r, 3);
        grid->addWidget(row.descending, r, 4);
        row.type->AddItem(TypeNone, QStringLiteral("[none]"), false);
        row.type->AddItem(TypeSubject, QStringLiteral("Subject"), false);
        row.type->AddItem(TypeFolder, QStringLiteral("Folder"), false);
        FitMenuListTo(row.type, {QStringLiteral("[none]"), QStringLiteral("Subject"), QStringLiteral("Folder")});
        FitMenuListTo(row.field, fieldTexts);
        row.type->SetNotifyHandler([this, r](QWidget *, int code, void *) -> LRESULT {
            if (code == CMenuListCtl::NM_CHOSEN)
                ChooseType(r, m_rows[std::size_t(r)].type->GetCurrentKey());
            return 0;
        });
        row.field->SetNotifyHandler([this, r](QWidget *, int code, void *) -> LRESULT {
            if (code == CMenuListCtl::NM_CHOSEN)
                m_rows[std::size_t(r)].fieldKey = m_rows[std::size_t(r)].field->GetCurrentKey();
            return 0;
        });
        // Without auto-exclusion, a click on the checked button would uncheck it. SetDirection
        // sets both buttons again, so a click cannot leave the pair empty; setChecked raises no
        // clicked signal, so this does not loop.
        connect(row.ascending, &QRadioButton::clicked, this, [this, r] { SetDirection(r, 0); });
        connect(row.descending, &QRadioButton::clicked, this, [this, r] { SetDirection(r, 1); });
    }
    layout->addWidget(sortGroup);

    auto *unmatchedGroup = new QGroupBox(QStringLiteral("Unmatched subjects"), this);
    auto *unmatchedLayout = new QVBoxLayout(unmatchedGroup);
    const char *texts[3] = {"Show in unfeatured &list", "Leave on the &page", "&Ignore"};
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(texts[i]), unmatchedGroup);
        radio->setObjectName(QString::number(3231 + i));
        radio->setAutoExclusive(false);
        // Exclusive by hand too, so that no button need be checked while the composites differ.
        // The index, 0 to 2, is the value stored in `unmatched`.
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            m_unmatchedValue = i;
            for (int j = 0; j < 3; ++j)
                m_unmatched[std::size_t(j)]->setChecked(j == i);
        });
        m_unmatched[std::size_t(i)] = radio;
        unmatchedLayout->addWidget(radio);
    }
    layout->addWidget(unmatchedGroup);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *saveDefault = buttons->addButton(QStringLiteral("Save as &Default"), QDialogButtonBox::ActionRole);
    saveDefault->setObjectName(QString::number(IDC_SAVE_DEFAULT));
    connect(saveDefault, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Direction -1 equals neither 0 nor 1 and so clears both buttons.
void CCompositeSettingsDlg::SetDirection(int r, int direction)
{
    Row &row = m_rows[std::size_t(r)];
    row.direction = direction;
    row.ascending->setChecked(direction == 0);
    row.descending->setChecked(direction == 1);
}

// A field's key is its index plus one, as key 0 is [name], which StoreInto writes as an empty
// field. Nothing is selected here: the callers pick the key afterwards. A type other than Subject
// or Folder leaves the list empty.
void CCompositeSettingsDlg::FillFields(int r, int type)
{
    CMenuListCtl *field = m_rows[std::size_t(r)].field;
    field->RemoveAllItems();
    if (type != TypeSubject && type != TypeFolder)
        return;
    field->AddItem(0, QStringLiteral("[name]"), false);
    const CDetailsFields &fields = Fields(type);
    for (std::int32_t i = 0; i < fields.GetCount(); ++i)
        field->AddItem(i + 1, fields.GetAt(i).name, false);
}

void CCompositeSettingsDlg::EnableRow(int r, bool typeOn, bool restOn)
{
    Row &row = m_rows[std::size_t(r)];
    row.type->setEnabled(typeOn);
    row.field->setEnabled(restOn);
    row.ascending->setEnabled(restOn);
    row.descending->setEnabled(restOn);
}

// Goes through the rows from the top and compares each key of the first entry with the same key of
// the others. A row mixed in type, field or direction closes the rows below it; their typeKey
// stays -1, so StoreInto skips them and each composite keeps its own lower keys.
void CCompositeSettingsDlg::Init()
{
    if (m_settings.empty()) {
        for (int r = 0; r < 3; ++r)
            EnableRow(r, false, false);
        return;
    }
    const COMPOSITE_SETTINGS &first = m_settings.front();
    bool mixedAbove = false;
    for (int r = 0; r < 3; ++r) {
        Row &row = m_rows[std::size_t(r)];
        if (mixedAbove) {
            EnableRow(r, false, false);
            continue;
        }
        const CItemsSort::KEY &key = first.sort.keys[std::size_t(r)];
        bool sameType = true, sameField = true, sameDirection = true;
        for (const COMPOSITE_SETTINGS &other : m_settings) {
            const CItemsSort::KEY &k = other.sort.keys[std::size_t(r)];
            sameType = sameType && k.type == key.type;
            sameField = sameField && k.field.toUpper() == key.field.toUpper();
            sameDirection = sameDirection && k.ascending == key.ascending;
        }
        bool mixed = !sameType;
        if (sameType) {
            row.typeKey = (key.type == TypeSubject || key.type == TypeFolder) ? key.type : TypeNone;
            row.type->SelectKey(row.typeKey);
        }
        // Keys are filled from the top: below a row set to [none] the type list stays closed until
        // ChooseType gives that row a type.
        const bool aboveNone = r > 0 && m_rows[std::size_t(r - 1)].typeKey == TypeNone;
        row.type->setEnabled(!aboveNone);
        if (!mixed && row.typeKey != TypeNone) {
            FillFields(r, row.typeKey);
            if (sameField) {
                row.fieldKey = 0;
                const CDetailsFields &fields = Fields(row.typeKey);
                // Names match without regard to case. With the fields Grade and Teacher, a stored
                // TEACHER matches at i = 1 and gives key 2, which StoreInto turns back into
                // TEACHER. An empty or unknown name keeps key 0, [name].
                for (std::int32_t i = 0; !key.field.isEmpty() && i < fields.GetCount(); ++i)
                    if (fields.GetAt(i).name.toUpper() == key.field.toUpper()) {
                        row.fieldKey = i + 1;
                        break;
                    }
                row.field->SelectKey(row.fieldKey);
            } else {
                mixed = true;
            }
            if (sameDirection)
                SetDirection(r, key.ascending ? 0 : 1);
            else
                mixed = true;
        }
        // A mixed row shows what it can but sets nothing: its field and direction stay
        // each composite's own.
        if (mixed) {
            // Two composites sorted by Subject, one on GRADE and one on TEACHER, end up here:
            // StoreInto then writes the common type and leaves field and direction alone. A new
            // choice in the type list makes the row count again, for all composites alike.
            row.fieldKey = -1;
            row.direction = -1;
        }
        const bool restOn = !mixed && row.typeKey != TypeNone && row.typeKey != -1;
        row.field->setEnabled(restOn);
        row.ascending->setEnabled(restOn);
        row.descending->setEnabled(restOn);
        mixedAbove = mixed;
    }
    bool sameUnmatched = true;
    for (const COMPOSITE_SETTINGS &other : m_settings)
        sameUnmatched = sameUnmatched && other.unmatched == first.unmatched;
    // The bound also guards the index into m_unmatched. With differing values, or one of 3 or
    // more, m_unmatchedValue stays -1 and each record keeps its own.
    if (sameUnmatched && first.unmatched < 3) {
        m_unmatchedValue = int(first.unmatched);
        m_unmatched[first.unmatched]->setChecked(true);
    }
}

void CCompositeSettingsDlg::ChooseType(int r, int type)
{
    Row &row = m_rows[std::size_t(r)];
    row.typeKey = type;
    row.type->SelectKey(type);
    if (type == TypeSubject || type == TypeFolder) {
        FillFields(r, type);
        row.fieldKey = 0;
        row.field->SelectKey(0);
        if (row.direction == -1)
            SetDirection(r, 0);
        EnableRow(r, true, true);
        // Opens the next row without touching its typeKey: below a row that was mixed it is still
        // -1, so that key stays each composite's own until a type is chosen there.
        if (r < 2)
            m_rows[std::size_t(r + 1)].type->setEnabled(true);
        return;
    }
    // No key can follow an absent one. Choosing [none] in row 0 turns rows 1 and 2 to [none] as
    // well and closes them, so StoreInto clears all three keys; the chosen row's type list alone
    // stays open.
    for (int later = r; later < 3; ++later) {
        Row &l = m_rows[std::size_t(later)];
        if (later > r) {
            l.typeKey = TypeNone;
            l.type->SelectKey(TypeNone);
        }
        l.fieldKey = -1;
        l.field->RemoveAllItems();
        SetDirection(later, -1);
        l.direction = -1;
        EnableRow(later, later == r, false);
    }
}

// A typeKey of -1 skips the whole row, while -1 in fieldKey or direction keeps just that part of
// the record's key.
void CCompositeSettingsDlg::StoreInto(COMPOSITE_SETTINGS &settings) const
{
    for (int r = 0; r < 3; ++r) {
        const Row &row = m_rows[std::size_t(r)];
        CItemsSort::KEY &key = settings.sort.keys[std::size_t(r)];
        if (row.typeKey == -1)
            continue;
        if (row.typeKey == TypeNone) {
            key.type = CItemsSort::KeyNone;
            key.field.clear();
            key.ascending = 1;
            continue;
        }
        key.type = row.typeKey;
        if (row.fieldKey == 0)
            key.field.clear();
        else if (row.fieldKey > 0)
            key.field = row.field->GetItemText(row.fieldKey).toUpper();
        if (row.direction != -1)
            key.ascending = row.direction == 0 ? 1 : 0;
    }
    if (m_unmatchedValue != -1)
        settings.unmatched = std::uint32_t(m_unmatchedValue);
}

// The caller's vector is written here and nowhere else in the dialog, so Cancel leaves the entries
// as they were.
void CCompositeSettingsDlg::accept()
{
    for (COMPOSITE_SETTINGS &entry : m_settings)
        StoreInto(entry);
    QDialog::accept();
}

// Values not set in the dialog become those of a fresh record, not those of the former default.
// The new default holds at once, and a later Cancel does not undo it.
void CCompositeSettingsDlg::OnSaveAsDefault()
{
    COMPOSITE_SETTINGS fresh;
    StoreInto(fresh);
    PageDefaults().settings = fresh;
}
