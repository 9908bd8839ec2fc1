/*
 * Keeps one in-memory set of designer settings, moves it to and from the profile, and edits its
 * grid part in a modal dialog. Loading fills the shared struct and saving writes it out; the code
 * between them works on the struct alone, so a load has to come before the first use of stored
 * values. Numbers travel as text through one formatting and parsing pair, which the grid page also
 * uses for display. The dialog fills its controls from the struct and copies back a complete set
 * on OK.
 */
#include "screens/designer/DesignerSettings.h"

#include "platform/ui/WindowRegistry.h"

#include "platform/registry/Profile.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const QString kDesignerSection = QStringLiteral("Designer Settings");

// Any stored integer other than 0 counts as true; the missing argument is the answer when the
// profile has no such entry.
bool ReadFlag(const char *name, bool missing)
{
    return GetProfileInt(kDesignerSection, QLatin1String(name), missing ? 1 : 0) != 0;
}

// A spacing or step; text that is not finite reads as the value used when none is stored,
// since snapping and nudging would write it into template frames.
double ReadNumber(const char *name, const char *missing)
{
    const QString text = GetProfileString(kDesignerSection, QLatin1String(name), QString::fromLatin1(missing));
    double value = 0;
    // Only a refused text brings in the fallback: a stored "inf" with fallback "0.1" gives 0.1. A
    // stored "abc" parses successfully as 0, so it gives 0 and not the fallback.
    if (!ParseDesignerNumber(text, value))
        ParseDesignerNumber(QString::fromLatin1(missing), value);
    return value;
}

void WriteFlag(const char *name, bool value)
{
    WriteProfileInt(kDesignerSection, QLatin1String(name), value ? 1 : 0);
}

// The value is narrowed to float before formatting, so the nudge steps, held as double, keep about
// seven significant digits. It also makes 0.1 come out as "0.1", the shortest text for that float.
void WriteNumber(const char *name, double value)
{
    WriteProfileString(kDesignerSection, QLatin1String(name), FormatDesignerNumber(float(value)));
}

} // namespace

// The struct is created on the first call with its member defaults and lives until the program
// ends. Callers share the same object through the reference, so a change made by one is seen at
// once by the others.
DesignerSettings &GetDesignerSettings()
{
    static DesignerSettings settings;
    return settings;
}

// Tries one decimal first and checks it by reading it back. 1 gives "1.0", which reads as 1 and is
// kept; 0.04 gives "0.0", which reads as 0, so the longer form "0.04" is used.
QString FormatDesignerNumber(float value)
{
    char text[64];
    // Even the largest float needs 39 digits before the point, so the text with its sign, point
    // and decimal fits in 64 characters.
    std::snprintf(text, sizeof text, "%.1f", double(value));
    float back = 0;
    const auto read = std::from_chars(text, text + std::strlen(text), back);
    if (read.ec == std::errc() && back == value)
        return QString::fromLatin1(text);
    // Without a precision argument to_chars writes the fewest digits that restore the same float.
    // It adds no terminating zero, so the length is taken from the returned pointer.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return QString::fromLatin1(text, int(written.ptr - text));
}

// Reads the leading number and ignores what follows it: " -2.5cm" skips the blank, notes the
// minus, reads 2.5, stops at the c and gives -2.5. On false the value is left as it was.
bool ParseDesignerNumber(const QString &text, double &value)
{
    const QByteArray bytes = text.toLatin1();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    // from_chars skips no white space and accepts no plus sign, so both are consumed by hand
    // before it is called.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double read = 0;
    const auto result = std::from_chars(p, end, read);
    if (result.ec == std::errc::invalid_argument) {
        value = 0; // as the C library reads a text without a number
        return true;
    }
    // from_chars accepts the words for infinity and not-a-number, so a successful read still has
    // to be tested. Numbers beyond the range of a double are refused as well.
    if (result.ec == std::errc::result_out_of_range || !std::isfinite(read))
        return false;
    value = negative ? -read : read;
    return true;
}

// The fallbacks given here equal the member defaults of DesignerSettings, so an empty profile
// leaves a fresh struct unchanged. A default changed in one place must be changed in the other.
void LoadDesignerSettings()
{
    DesignerSettings &s = GetDesignerSettings();
    s.showRulers = ReadFlag("ShowRulers", true);
    s.showCutMarks = ReadFlag("ShowCutMarks", true);
    s.showGrid = ReadFlag("ShowGrid", false);
    s.snapToGrid = ReadFlag("SnapToGrid", true);
    s.gridAbstractAuto = ReadFlag("GridAbstractAuto", true);
    // The profile counts units from 1 and the struct from 0. Stored 1 becomes 0 ("Units"), and any
    // other stored number becomes 1 ("Percent").
    s.gridAbstractUnits = GetProfileInt(kDesignerSection, QStringLiteral("GridAbstractUnits"), 1) == 1 ? 0 : 1;
    s.gridAbstractSpacing = float(ReadNumber("GridAbstractSpacing", "1"));
    s.gridAbstractSubdivisions = GetProfileInt(kDesignerSection, QStringLiteral("GridAbstractSubdivisions"), 2);
    s.gridAbsoluteAuto = ReadFlag("GridAbsoluteAuto", true);
    const int absoluteUnits = GetProfileInt(kDesignerSection, QStringLiteral("GridAbsoluteUnits"), 1);
    // Stored 2 becomes 1 ("Cm") and 3 becomes 2 ("Percent"); 1 and anything unexpected fall back
    // to 0 ("Inche(s)").
    s.gridAbsoluteUnits = absoluteUnits == 2 ? 1 : absoluteUnits == 3 ? 2 : 0;
    s.gridAbsoluteSpacing = float(ReadNumber("GridAbsoluteSpacing", "1"));
    s.gridAbsoluteSubdivisions = GetProfileInt(kDesignerSection, QStringLiteral("GridAbsoluteSubdivisions"), 4);
    s.nudgeAbstractX = ReadNumber("NudgeAbstractX", "0.1");
    s.nudgeAbstractY = ReadNumber("NudgeAbstractY", "0.1");
    // The nudge units are stored without the offset of one that the grid units have; any number
    // but 0 is read as 1.
    s.nudgeAbsoluteUnits = GetProfileInt(kDesignerSection, QStringLiteral("NudgeAbsoluteUnits"), 0) != 0 ? 1 : 0;
    s.nudgeAbsoluteX = ReadNumber("NudgeAbsoluteX", "0.1");
    s.nudgeAbsoluteY = ReadNumber("NudgeAbsoluteY", "0.1");
}

// Entry names and encodings must mirror LoadDesignerSettings, since a name spelled differently
// would read as missing at the next load.
void SaveDesignerSettings()
{
    const DesignerSettings &s = GetDesignerSettings();
    WriteFlag("ShowRulers", s.showRulers);
    WriteFlag("ShowCutMarks", s.showCutMarks);
    WriteFlag("ShowGrid", s.showGrid);
    WriteFlag("SnapToGrid", s.snapToGrid);
    WriteFlag("GridAbstractAuto", s.gridAbstractAuto);
    // Reverses the mapping of the load: 0 is written as 1 and 1 as 2. An index outside the list is
    // written as 0, which the load turns into "Percent".
    WriteProfileInt(kDesignerSection, QStringLiteral("GridAbstractUnits"),
                    s.gridAbstractUnits == 0 ? 1 : s.gridAbstractUnits == 1 ? 2 : 0);
    WriteNumber("GridAbstractSpacing", s.gridAbstractSpacing);
    WriteProfileInt(kDesignerSection, QStringLiteral("GridAbstractSubdivisions"), s.gridAbstractSubdivisions);
    WriteFlag("GridAbsoluteAuto", s.gridAbsoluteAuto);
    // Index 1 ("Cm") is written as 2 and loads as 1 again. An index outside 0 to 2 is written as
    // 0, which loads as "Inche(s)".
    WriteProfileInt(kDesignerSection, QStringLiteral("GridAbsoluteUnits"),
                    s.gridAbsoluteUnits >= 0 && s.gridAbsoluteUnits <= 2 ? s.gridAbsoluteUnits + 1 : 0);
    WriteNumber("GridAbsoluteSpacing", s.gridAbsoluteSpacing);
    WriteProfileInt(kDesignerSection, QStringLiteral("GridAbsoluteSubdivisions"), s.gridAbsoluteSubdivisions);
    WriteNumber("NudgeAbstractX", s.nudgeAbstractX);
    WriteNumber("NudgeAbstractY", s.nudgeAbstractY);
    WriteProfileInt(kDesignerSection, QStringLiteral("NudgeAbsoluteUnits"), s.nudgeAbsoluteUnits);
    WriteNumber("NudgeAbsoluteX", s.nudgeAbsoluteX);
    WriteNumber("NudgeAbsoluteY", s.nudgeAbsoluteY);
}

// Copies the values as they are, without converting units; metric does not come from the struct
// and is supplied by the caller on each call.
canvas::GridOptions DesignerGridOptions(const DesignerSettings &s, bool metric)
{
    canvas::GridOptions o;
    o.abstractAuto = s.gridAbstractAuto;
    o.abstractUnits = s.gridAbstractUnits;
    o.abstractSpacing = s.gridAbstractSpacing;
    o.abstractSubdivisions = s.gridAbstractSubdivisions;
    o.absoluteAuto = s.gridAbsoluteAuto;
    o.absoluteUnits = s.gridAbsoluteUnits;
    o.absoluteSpacing = s.gridAbsoluteSpacing;
    o.absoluteSubdivisions = s.gridAbsoluteSubdivisions;
    o.metric = metric;
    return o;
}

// ---- the options dialog

namespace {

// The "Grid" page: two groups, each an automatic-spacing box that disables its group's three
// other controls.
class CDesignOptionsGridPpg : public QWidget
{
public:
    explicit CDesignOptionsGridPpg(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QString::number(IDD_DESIGN_OPTIONS_GRID));
        ui::DialogLayout place(this);
        place.Group(QStringLiteral("Layouts"), -1, 7, 7, 200, 74);
        m_absoluteAuto = place.Check(QStringLiteral("Automatic spacing"), IDC_ABSOLUTE_AUTO, 14, 20, 120);
        place.Label(QStringLiteral("Gridline every:"), 14, 38, 60);
        m_absoluteSpacing = place.Edit(IDC_ABSOLUTE_SPACING, 76, 36, 40);
        m_absoluteUnits = place(new QComboBox(this), IDC_ABSOLUTE_UNITS, 122, 36, 70, 60);
        // The order of the items is the meaning of gridAbsoluteUnits, because the combo box index
        // is stored directly. Reordering them would also change what saved settings mean.
        m_absoluteUnits->addItems({QStringLiteral("Inche(s)"), QStringLiteral("Cm"), QStringLiteral("Percent")});
        place.Label(QStringLiteral("Subdivisions:"), 14, 58, 60);
        m_absoluteSubdivisions = place.Edit(IDC_ABSOLUTE_SUBDIVISIONS, 76, 56, 40);

        place.Group(QStringLiteral("Designs/Items"), -1, 7, 88, 200, 74);
        m_abstractAuto = place.Check(QStringLiteral("Automatic spacing"), IDC_ABSTRACT_AUTO, 14, 101, 120);
        place.Label(QStringLiteral("Gridline every:"), 14, 119, 60);
        m_abstractSpacing = place.Edit(IDC_ABSTRACT_SPACING, 76, 117, 40);
        m_abstractUnits = place(new QComboBox(this), IDC_ABSTRACT_UNITS, 122, 117, 70, 60);
        // These positions are the values of gridAbstractUnits, 0 and 1, under the same rule.
        m_abstractUnits->addItems({QStringLiteral("Units"), QStringLiteral("Percent")});
        place.Label(QStringLiteral("Subdivisions:"), 14, 139, 60);
        m_abstractSubdivisions = place.Edit(IDC_ABSTRACT_SUBDIVISIONS, 76, 137, 40);
        setMinimumSize(place.Rect(0, 0, 214, 170).size());

        // clicked fires for the user's clicks and not for setChecked, which is why Show calls
        // Enable itself after filling the boxes.
        QObject::connect(m_absoluteAuto, &QCheckBox::clicked, this, [this] { Enable(); });
        QObject::connect(m_abstractAuto, &QCheckBox::clicked, this, [this] { Enable(); });
        Show(GetDesignerSettings());
    }

    /// False (after the message, with the field focused) when a field does not read.
    bool Take(DesignerSettings &s) const
    {
        // The four fields are read into locals first, so s stays unchanged if one fails. The chain
        // stops at the first failure, so the user gets one message at a time. Fields disabled by
        // automatic spacing are read too, which keeps their numbers for when it is turned off.
        double absoluteSpacing = 0, abstractSpacing = 0;
        int absoluteSubdivisions = 0, abstractSubdivisions = 0;
        if (!ReadFloat(m_absoluteSpacing, absoluteSpacing) ||
            !ui::ReadIntegerField(m_absoluteSubdivisions, absoluteSubdivisions, window()) ||
            !ReadFloat(m_abstractSpacing, abstractSpacing) ||
            !ui::ReadIntegerField(m_abstractSubdivisions, abstractSubdivisions, window()))
            return false;
        s.gridAbsoluteAuto = m_absoluteAuto->isChecked();
        s.gridAbsoluteSpacing = float(absoluteSpacing);
        s.gridAbsoluteUnits = m_absoluteUnits->currentIndex();
        s.gridAbsoluteSubdivisions = absoluteSubdivisions;
        s.gridAbstractAuto = m_abstractAuto->isChecked();
        s.gridAbstractSpacing = float(abstractSpacing);
        s.gridAbstractUnits = m_abstractUnits->currentIndex();
        s.gridAbstractSubdivisions = abstractSubdivisions;
        return true;
    }

private:
    void Show(const DesignerSettings &s)
    {
        m_absoluteAuto->setChecked(s.gridAbsoluteAuto);
        m_absoluteSpacing->setText(FormatDesignerNumber(s.gridAbsoluteSpacing));
        m_absoluteUnits->setCurrentIndex(s.gridAbsoluteUnits);
        m_absoluteSubdivisions->setText(QString::number(s.gridAbsoluteSubdivisions));
        m_abstractAuto->setChecked(s.gridAbstractAuto);
        m_abstractSpacing->setText(FormatDesignerNumber(s.gridAbstractSpacing));
        m_abstractUnits->setCurrentIndex(s.gridAbstractUnits);
        m_abstractSubdivisions->setText(QString::number(s.gridAbstractSubdivisions));
        Enable();
    }

    // Derives the state of both groups from their check boxes on each call, so it can be called at
    // any time after the controls exist.
    void Enable()
    {
        const bool absolute = !m_absoluteAuto->isChecked();
        m_absoluteSpacing->setEnabled(absolute);
        m_absoluteSubdivisions->setEnabled(absolute);
        m_absoluteUnits->setEnabled(absolute);
        const bool abstract = !m_abstractAuto->isChecked();
        m_abstractSpacing->setEnabled(abstract);
        m_abstractSubdivisions->setEnabled(abstract);
        m_abstractUnits->setEnabled(abstract);
    }

    // A finite number filling the whole field (blanks around it allowed); a spacing of
    // infinity would reach template frames through snapping.
    bool ReadFloat(QLineEdit *field, double &value) const
    {
        bool ok = false;
        // The C locale makes the point the decimal mark whatever the system's language, matching
        // the text that FormatDesignerNumber puts in the field.
        const double read = QLocale::c().toDouble(field->text().trimmed(), &ok);
        // The spacing ends up in a float, so the narrowed value is tested too: 1e39 is finite as a
        // double but beyond the largest float, about 3.4e38.
        if (!ok || !std::isfinite(read) || !std::isfinite(float(read))) {
            ShowMessageBox(QStringLiteral("Please enter a number."), QString(), MB_OK | MB_ICONEXCLAMATION, window());
            field->setFocus();
            field->selectAll();
            return false;
        }
        value = read;
        return true;
    }

    QCheckBox *m_absoluteAuto = nullptr;
    QLineEdit *m_absoluteSpacing = nullptr;
    QComboBox *m_absoluteUnits = nullptr;
    QLineEdit *m_absoluteSubdivisions = nullptr;
    QCheckBox *m_abstractAuto = nullptr;
    QLineEdit *m_abstractSpacing = nullptr;
    QComboBox *m_abstractUnits = nullptr;
    QLineEdit *m_abstractSubdivisions = nullptr;
};

// Frame around the grid page with OK and Cancel. The page checks and collects the values, while
// this class decides when they reach the shared settings.
class CDesignOptionsDlg : public QDialog
{
public:
    explicit CDesignOptionsDlg(QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Options"));
        auto *tabs = new QTabWidget(this);
        m_grid = new CDesignOptionsGridPpg(tabs);
        tabs->addTab(m_grid, QStringLiteral("Grid"));
        auto *ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("1"));
        ok->setDefault(true);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("2"));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addLayout(buttons);
        // accept is virtual, so this connection reaches the override below even though it names
        // QDialog's member. Cancel goes straight to reject and copies nothing.
        QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    void accept() override
    {
        // The settings change only when every field reads, so a refused field leaves
        // nothing half-copied.
        DesignerSettings taken = GetDesignerSettings();
        if (!m_grid->Take(taken))
            return;
        // The whole struct is assigned, yet the ruler, snap and nudge settings keep their values,
        // because taken started as a copy of the current set and the page overwrites only the grid
        // members.
        GetDesignerSettings() = taken;
        QDialog::accept();
    }

private:
    CDesignOptionsGridPpg *m_grid = nullptr;
};

} // namespace

// OK changes the settings in memory only; they reach the profile when SaveDesignerSettings runs.
bool RunDesignerOptionsDialog(QWidget *parent)
{
    CDesignOptionsDlg dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

// Registers a factory and not a window: the dialog is built when the registry calls the lambda,
// and shows the settings as they are at that moment.
void RegisterDesignerSettingsWindows()
{
    ui::RegisterWindow(QStringLiteral("Designer Options"), ui::WindowKind::Dialog,
                       [] { return ui::BuiltWindow{nullptr, std::make_unique<CDesignOptionsDlg>(nullptr)}; });
}
