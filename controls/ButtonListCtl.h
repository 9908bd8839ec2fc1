#pragma once
/// CButtonListCtl: a one-column list of captioned entries, each carrying a text key, that behaves like a
/// column of buttons: one entry at a time is selected, and selection, click and double click go to an
/// owner object. It is a grid set up once in a fixed way; the grid's notifications are swallowed (the
/// owner gets the three callbacks instead). UI thread only.

#include "controls/GridCtrl.h"

#include <map>

class CButtonListCtl;

class CButtonListCtlOwner {
public:
    virtual ~CButtonListCtlOwner() = default;
    /// The row selection changed; key of the row the grid names, empty when it names none.
    virtual void OnButtonSelected(CButtonListCtl *ctl, const QString &key)
    {
        (void)ctl;
        (void)key;
    }
    virtual void OnButtonClick(CButtonListCtl *ctl) { (void)ctl; }
    virtual void OnButtonDoubleClick(CButtonListCtl *ctl) { (void)ctl; }
};

class CButtonListCtl : public CGridCtrl {
    Q_OBJECT
public:
    explicit CButtonListCtl(CButtonListCtlOwner *owner = nullptr, QWidget *parent = nullptr);

    static constexpr const char *kWindowClass = "jvqButtonListCtl";
    /// Registers "jvqButtonListCtl" as a copy of the grid's class: false while "vmrGridCtl" is not
    /// registered.
    static bool RegisterWindowClass();

    /// Caption font height and row height for a dialog base height b.
    static int CaptionFontHeight(int baseHeight);
    static int RowHeightFor(int baseHeight);

    int AddButton(const QString &caption, const QString &key, bool select);
    void RemoveAllButtons();
    void DeselectAll();
    /// The row recorded for key; -1 when none.
    int RowOfKey(const QString &key) const;
    bool IsSetUp() const { return m_setUp != 0; }

    void PreSubclassWindow() override;

protected:
    bool FilterNotify(GRIDNOTIFY *notify, LRESULT *result) override;

private:
    void setUp();

    CButtonListCtlOwner *m_owner;
    std::uint8_t m_setUp = 0;
    std::map<QString, int> m_keys;
};
