#pragma once
// When an object of a composite page template is used: which page property it depends on
// ("based on"), under which condition of it, and whether it is an overlaid watermark. The
// dialog works on indices into the list of choices it is given; the designer turns them into
// the object's attributes. OK is possible only with no condition at all (-1, -1) or with both
// a "based on" entry and one of its conditions chosen.

#include "common/SharedContainers.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;

struct IMAGE_USE_CHOICE {
    QString basedOn;
    TSharedVector<QString> conditions;

    friend bool operator==(const IMAGE_USE_CHOICE &a, const IMAGE_USE_CHOICE &b)
    {
        return a.basedOn == b.basedOn && a.conditions == b.conditions;
    }
};
using IMAGE_USE_CHOICES = TSharedVector<IMAGE_USE_CHOICE>;

class CImageUseDlg : public QDialog
{
public:
    enum : int { IDD = 646, IDC_BASED_ON = 3254, IDC_CONDITION = 3255, IDC_RESET = 3256, IDC_WATERMARK = 3257 };

    CImageUseDlg(const IMAGE_USE_CHOICES &choices, int basedOn, int condition, bool watermark,
                 QWidget *parent = nullptr);

    /// The results, read after OK.
    int BasedOn() const { return m_basedOn; }
    int Condition() const { return m_condition; }
    bool Watermark() const { return m_watermark; }

    void accept() override;

private:
    void Load();
    void Read();
    void FillConditions();
    void OnBasedOnChanged();
    void OnReset();
    void Enable();

    QComboBox *m_basedOnList = nullptr;
    QComboBox *m_conditionList = nullptr;
    QCheckBox *m_watermarkBox = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_ok = nullptr;
    int m_basedOn = -1;
    int m_condition = -1;
    bool m_watermark = false;
    IMAGE_USE_CHOICES m_choices;
    bool m_loading = false;
};
