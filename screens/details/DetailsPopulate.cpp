/*
 * Gives the items of a job generated values for one field, each different from the others. One
 * static settings object links the parts: loading fills it from the profile, the dialog starts
 * from it and replaces it on OK, and saving writes it out. The dialog does the range checks, using
 * a minimum length worked out from the number of subjects; the run takes its settings as given.
 * The run first collects the values to avoid, then draws candidates for each item in sorted order
 * until one is new, and stores it under a run guard.
 */
#include "screens/details/DetailsPopulate.h"

#include "screens/details/DetailsMetrics.h"
#include "screens/details/DetailsRunGuard.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "document/SubjectOrder.h"
#include "platform/registry/Profile.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <random>
#include <set>

namespace {

const QString kPopulateSection = QStringLiteral("Details Populate");

// Used values: numbers by value, texts by the locale's case-sensitive comparison.
struct PopulateValueLess {
    bool operator()(const Variant &a, const Variant &b) const
    {
        const bool aNumber = a.Type() == VT_I4;
        const bool bNumber = b.Type() == VT_I4;
        // Numbers sort before everything else, which gives a mixed set the consistent order
        // std::set needs.
        if (aNumber != bNumber)
            return aNumber;
        if (aNumber)
            return a.lVal() < b.lVal();
        // Texts the locale ranks as equal count as the same value, so a code that only collates
        // equal to a used one is drawn again.
        return QString::localeAwareCompare(VariantToText(a), VariantToText(b)) < 0;
    }
};

// Numbers the characters without gaps: 0 to 9 are digits, 10 to 35 capitals, 36 to 61 small
// letters. An alphabet is therefore just a start and a size; 10 gives 'A' and 36 gives 'a'.
QChar PopulateCharacter(int number)
{
    if (number < 10)
        return QChar(u'0' + number);
    if (number < 36)
        return QChar(u'A' + number - 10);
    return QChar(u'a' + number - 36);
}

} // namespace

POPULATE_SETTINGS &GetDetailsPopulateSettings()
{
    static POPULATE_SETTINGS settings;
    return settings;
}

// Each read passes the current value as its fallback, so the defaults in the struct serve for
// entries not yet written.
void LoadDetailsPopulateSettings()
{
    POPULATE_SETTINGS &s = GetDetailsPopulateSettings();
    auto readInt = [](const char *name, int fallback) {
        return GetProfileInt(kPopulateSection, QString::fromLatin1(name), fallback);
    };
    s.field = GetProfileString(kPopulateSection, QStringLiteral("Field"), s.field);
    s.type = readInt("Type", s.type);
    // The dialog calls button() with this number and uses the result directly; QButtonGroup
    // returns null for an unknown id, so type and random must be in range.
    if (s.type < 0 || s.type > 1)
        s.type = 0;
    s.random = readInt("Random", s.random);
    if (s.random < 0 || s.random > 2)
        s.random = 0;
    s.leadingZeros = readInt("LeadingZeros", s.leadingZeros ? 1 : 0) != 0;
    s.mixedCase = readInt("MixedCase", s.mixedCase ? 1 : 0) != 0;
    s.startNumber = readInt("StartNumber", s.startNumber);
    s.length = readInt("Length", s.length);
    s.prefix = GetProfileString(kPopulateSection, QStringLiteral("Prefix"), s.prefix);
    s.overwrite = readInt("Overwrite", s.overwrite ? 1 : 0) != 0;
}

void SaveDetailsPopulateSettings()
{
    const POPULATE_SETTINGS &s = GetDetailsPopulateSettings();
    WriteProfileString(kPopulateSection, QStringLiteral("Field"), s.field);
    WriteProfileInt(kPopulateSection, QStringLiteral("Type"), s.type);
    WriteProfileInt(kPopulateSection, QStringLiteral("Random"), s.random);
    WriteProfileInt(kPopulateSection, QStringLiteral("LeadingZeros"), s.leadingZeros ? 1 : 0);
    WriteProfileInt(kPopulateSection, QStringLiteral("MixedCase"), s.mixedCase ? 1 : 0);
    WriteProfileInt(kPopulateSection, QStringLiteral("StartNumber"), s.startNumber);
    WriteProfileInt(kPopulateSection, QStringLiteral("Length"), s.length);
    WriteProfileString(kPopulateSection, QStringLiteral("Prefix"), s.prefix);
    WriteProfileInt(kPopulateSection, QStringLiteral("Overwrite"), s.overwrite ? 1 : 0);
}

DetailsRandomSource MakeDetailsRandomSource()
{
    // Copying a std::function copies its target, so the engine is held by shared pointer: copies
    // of the source then continue one sequence instead of repeating it.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] { return std::uniform_int_distribution<int>(0, 32767)(*engine); };
}

// Counts the characters before the run leaves out look-alikes, so a mixture really uses slightly
// fewer: 34 of 36, or 58 of 62 with both cases.
int PopulateAlphabetSize(const POPULATE_SETTINGS &s)
{
    switch (s.random) {
    case POPULATE_SETTINGS::LettersOnly: return s.mixedCase ? 52 : 26;
    case POPULATE_SETTINGS::NumbersOnly: return 10;
    default: return s.mixedCase ? 62 : 36;
    }
}

int PopulateMinimumLength(const POPULATE_SETTINGS &s, int subjects)
{
    if (s.type == POPULATE_SETTINGS::Sequential || subjects <= 0)
        return 1;
    // Asks for about 1000 possible codes per subject, so that a random draw seldom meets a used
    // one. For 50 subjects and 36 characters, ln(50000) / ln(36) is about 3.02, giving length 4.
    const double exact = std::log(1000.0 * subjects) / std::log(double(PopulateAlphabetSize(s)));
    // The small subtraction stops rounding noise from adding a character to an exact result: 100
    // subjects with digits only need exactly 5, not 6.
    return std::max(1, int(std::ceil(exact - 1e-9)));
}

int PopulateMaximumLength(std::int32_t fieldType)
{
    // Nine digits always fit a 32-bit integer, whose largest value is 2147483647; ten might not.
    return fieldType == DetailFieldInteger ? 9 : 32;
}

void RunDetailsPopulate(CTheDocument &doc, const CItemsSort &order, const POPULATE_SETTINGS &s,
                        const DetailsRandomSource &random)
{
    const CDetailsFields::FIELD field = doc.GetItemFields().GetByName(s.field);
    const std::int32_t fieldType = field.type;
    ID_SET all;
    for (const QString &id : std::vector<QString>(doc.GetItemIds().Items()))
        all.ids.insert(id);
    const ID_LIST ordered = doc.SortItems(all, order);

    std::set<Variant, PopulateValueLess> used;
    // Values that will be kept are reserved before anything is generated, so an early item can't
    // be given a value that a later one already holds. With overwrite on, every old value is
    // replaced and none needs reserving.
    if (!s.overwrite) {
        for (const QString &item : ordered.Items()) {
            // Candidates go through the same conversion, so both sides compare as the same type.
            const Variant value = VariantToFieldType(doc.GetItemValue(item, field.id), fieldType);
            if (!value.IsEmpty())
                used.insert(value);
        }
    }

    // The part of PopulateCharacter's numbering to draw from: digits by default, while letters
    // only starts at 10 to pass over them.
    int first = 0;
    int size = 10;
    if (s.random == POPULATE_SETTINGS::Mixture) {
        size = s.mixedCase ? 62 : 36;
    } else if (s.random == POPULATE_SETTINGS::LettersOnly) {
        first = 10;
        size = s.mixedCase ? 52 : 26;
    }
    std::int64_t counter = s.startNumber;
    auto candidate = [&]() -> Variant {
        if (s.type == POPULATE_SETTINGS::Sequential) {
            // The counter moves on even if the number is then rejected as used: starting at 5 with
            // 6 already taken, two empty items get 5 and 7.
            const std::int64_t number = counter++;
            if (fieldType == DetailFieldInteger)
                return Variant(std::int32_t(number));
            QString text = QString::number(number);
            // Only the digits are padded, before the prefix is added: 42 with length 5 and prefix
            // AB becomes AB00042. A longer number is kept whole.
            if (s.leadingZeros && text.size() < s.length)
                text = QString(s.length - text.size(), QLatin1Char('0')) + text;
            return Variant(s.prefix + text);
        }
        QString text;
        int added = 0;
        while (added < s.length) {
            // The mask bounds the draw to 0 to 32767, so the scaled index stays below size: with
            // size 36, a draw of 16384 gives 18, which is 'I'.
            const int r = random() & 0x7FFF;
            const QChar c = PopulateCharacter(first + int((std::int64_t(size) * r) / 32768));
            // Skips characters that are easily confused. A skipped draw doesn't count towards the
            // length, so the code still comes out full.
            if (s.random == POPULATE_SETTINGS::Mixture
                && (c == u'O' || c == u'0' || (s.mixedCase && (c == u'l' || c == u'1'))))
                continue;
            // A leading zero would vanish in an integer field and leave the number shorter than
            // asked for; digit codes in text fields follow the same rule.
            if (s.random == POPULATE_SETTINGS::NumbersOnly && added == 0 && c == u'0')
                continue;
            text += c;
            ++added;
        }
        // Needs digits only, as toLongLong gives 0 for a text with letters; the dialog forces the
        // numbers-only kind for random integers.
        if (fieldType == DetailFieldInteger)
            return Variant(std::int32_t(text.toLongLong()));
        return Variant(fieldType == DetailFieldText ? s.prefix + text : text);
    };

    CDetailsRunGuard guard(doc, {true, nullptr, nullptr});
    for (const QString &item : ordered.Items()) {
        const Variant current = doc.GetItemValue(item, field.id);
        if (!s.overwrite && !current.IsEmpty() && !VariantToText(current).isEmpty())
            continue;
        Variant value;
        // Ends only when a value is new, so unused values must remain; for random codes the
        // dialog's minimum length provides for that.
        do {
            value = VariantToFieldType(candidate(), fieldType);
        } while (used.count(value) != 0);
        // Recorded at once, so that no later item of this run gets the same value.
        used.insert(value);
        doc.SetItemValue(item, field.id, value);
    }
}

// ---- the dialog --------------------------------------------------------------------------------------

CDetailsPopulateDlg::CDetailsPopulateDlg(CTheDocument &doc, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_subjects(int(doc.GetItemIds().size()))
{
    setWindowTitle(QStringLiteral("Populate field"));
    setFont(DetailsTemplateFont());
    ui::DialogLayout layout(this);
    layout.Group(QStringLiteral("Populate this field"), 0, 7, 7, 145, 38);
    m_list = layout(new CMenuListCtl(this), IDC_FIELD, 14, 19, 80, 14);
    m_typeLabel = layout.Label(QString(), 100, 22, 48);
    m_typeLabel->setObjectName(QString::number(IDC_FIELD_TYPE));
    layout.Group(QStringLiteral("With"), 0, 7, 50, 145, 170);
    m_with = new QButtonGroup(this);
    // The button ids match the With and RandomKind values, so checkedId goes straight into the
    // settings.
    layout.Radio(m_with, QStringLiteral("&Sequential number"), IDC_SEQUENTIAL, 0, 14, 62, 130);
    // Labels carry their control number as object name because UpdateControls looks controls up by
    // it.
    layout.Label(QStringLiteral("starting at"), 24, 76, 40)->setObjectName(QString::number(IDC_STARTING_AT_LABEL));
    m_start = layout.Edit(IDC_START, 66, 74, 50);
    m_zeros = layout.Check(QStringLiteral("with leading &zeros"), IDC_LEADING_ZEROS, 24, 90, 120);
    layout.Radio(m_with, QStringLiteral("&Random number/text"), IDC_RANDOM, 1, 14, 104, 130);
    m_random = new QButtonGroup(this);
    layout.Radio(m_random, QStringLiteral("&mixture of letters and numbers"), IDC_MIXTURE, 0, 24, 116, 120);
    layout.Radio(m_random, QStringLiteral("&letters only"), IDC_LETTERS_ONLY, 1, 24, 128, 120);
    layout.Radio(m_random, QStringLiteral("&numbers only"), IDC_NUMBERS_ONLY, 2, 24, 140, 120);
    m_both = layout.Check(QStringLiteral("use &both uppercase and lowercase letters"), IDC_BOTH_CASES, 24, 152, 125);
    layout.Label(QStringLiteral("L&ength of"), 14, 170, 36)->setObjectName(QString::number(IDC_LENGTH_LABEL));
    m_length = layout.Edit(IDC_LENGTH, 52, 168, 30);
    layout.Label(QStringLiteral("characters"), 86, 170, 40)->setObjectName(QString::number(IDC_CHARACTERS_LABEL));
    layout.Label(QStringLiteral("&Prefix with"), 14, 188, 36)->setObjectName(QString::number(IDC_PREFIX_LABEL));
    m_prefix = layout.Edit(IDC_PREFIX, 52, 186, 60);
    m_overwrite = layout.Check(QStringLiteral("&Overwrite all existing values (use this option with care)"), IDC_OVERWRITE, 7,
                               226, 145);
    const auto buttons = layout.OkCancel(40, 252, 102, 252);
    m_ok = buttons.ok;
    layout.FixedSize(159, 276);

    const POPULATE_SETTINGS &s = GetDetailsPopulateSettings();
    // Must exist before the first UpdateControls, which asks it for the current field type.
    m_picker = std::make_unique<CDetailsFieldPicker>(m_list, m_typeLabel, doc.GetItemFields());
    m_picker->Fill(s.field);
    m_with->button(s.type)->setChecked(true);
    m_random->button(s.random)->setChecked(true);
    m_start->setText(QString::number(s.startNumber));
    m_zeros->setChecked(s.leadingZeros);
    m_both->setChecked(s.mixedCase);
    m_length->setText(QString::number(s.length));
    m_prefix->setText(s.prefix);
    m_overwrite->setChecked(s.overwrite);
    m_list->SetNotifyHandler([this](QWidget *, int, void *) -> LRESULT {
        UpdateControls();
        return 0;
    });
    // These signals are not raised by setChecked, so UpdateControls can check a button itself
    // without being called again.
    connect(m_with, &QButtonGroup::idClicked, this, [this] { UpdateControls(); });
    connect(m_random, &QButtonGroup::idClicked, this, [this] { UpdateControls(); });
    connect(m_zeros, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    UpdateControls();
}

CDetailsPopulateDlg::~CDetailsPopulateDlg() = default;

void CDetailsPopulateDlg::UpdateControls()
{
    m_picker->UpdateTypeLabel();
    const std::int32_t t = m_picker->CurrentType();
    // checkedId is -1 when nothing is checked, which counts as the first choice.
    const int with = std::max(0, m_with->checkedId());
    // An integer can't hold letters. This comes before kind is read, since kind decides below
    // whether OK is enabled.
    if (t == DetailFieldInteger && with == 1)
        m_random->button(POPULATE_SETTINGS::NumbersOnly)->setChecked(true);
    const int kind = std::max(0, m_random->checkedId());
    const bool usable = t == DetailFieldText || t == DetailFieldInteger;
    const bool text = t == DetailFieldText;
    auto enable = [this](int id, bool on) {
        if (QWidget *w = findChild<QWidget *>(QString::number(id)))
            w->setEnabled(on);
    };
    // The literals are the header's IDC_ values and must change together with them.
    enable(3712, usable);
    enable(3713, usable);
    enable(3722, usable && with == 0);
    enable(3717, usable && with == 0);
    enable(3718, text && with == 0);
    enable(3714, text && with == 1);
    enable(3715, text && with == 1);
    enable(3716, usable && with == 1);
    enable(3719, text && with == 1 && kind != 2);
    // Length matters only for zero-padded sequential texts and for random values.
    const bool length = (text && with == 0 && m_zeros->isChecked()) || (usable && with == 1);
    enable(3723, length);
    enable(3724, length);
    enable(3721, length);
    enable(3725, usable);
    enable(3728, usable);
    m_ok->setEnabled(text || (t == DetailFieldInteger && (with == 0 || kind == 2)));
}

// Starts from the remembered settings because start number and length are not read here; accept
// reads those two itself, as their input can be refused.
POPULATE_SETTINGS CDetailsPopulateDlg::FromControls() const
{
    POPULATE_SETTINGS s = GetDetailsPopulateSettings();
    const CDetailsFields::FIELD *field = m_picker->Current();
    s.field = field ? field->name.toUpper() : QString();
    s.type = std::max(0, m_with->checkedId());
    s.random = std::max(0, m_random->checkedId());
    s.leadingZeros = m_zeros->isChecked();
    s.mixedCase = m_both->isChecked();
    s.prefix = m_prefix->text();
    s.overwrite = m_overwrite->isChecked();
    return s;
}

void CDetailsPopulateDlg::accept()
{
    const CDetailsFields::FIELD *field = m_picker->Current();
    if (!field || !m_ok->isEnabled())
        return;
    // Works on a copy, so refused input leaves the remembered settings untouched.
    POPULATE_SETTINGS s = FromControls();
    if (!ui::ReadIntegerField(m_start, s.startNumber, this) || !ui::ReadIntegerField(m_length, s.length, this))
        return;
    const int minimum = PopulateMinimumLength(s, m_subjects);
    const int maximum = PopulateMaximumLength(field->type);
    if (s.length < minimum || s.length > maximum) {
        ShowMessageBox(QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum), QString(),
                       MB_OK | MB_ICONEXCLAMATION, this);
        m_length->setFocus();
        m_length->selectAll();
        return;
    }
    // Only remembers the settings; neither the run nor the write to the profile starts here.
    GetDetailsPopulateSettings() = s;
    QDialog::accept();
}
