#pragma once
// A compact choice control used in dialogs in place of a drop-down list: a framed box shows the current
// item's text; a click opens a popup menu of every item with the current one checked, and choosing an entry
// makes it current and notifies the parent with code 1 (even when the entry was current already).
// Items are {key, text} pairs looked up by key, first match first. UI thread only.

#include "controls/ControlCommon.h"

#include <QString>
#include <QWidget>

#include <vector>

class CMenuListCtl : public QWidget, public NotifySender
{
public:
    static constexpr const char *ClassName = "vmrMenuListCtl";
    static constexpr int NM_CHOSEN = 1;

    explicit CMenuListCtl(QWidget *parent = nullptr);
    ~CMenuListCtl() override;

    static bool RegisterWindowClass();

    void AddItem(int key, const QString &text, bool makeCurrent);
    void RemoveAllItems();
    /// The current item's key; -1 when there is none (what message 0x400 answered).
    int GetCurrentKey() const;
    /// -1 clears the current item; otherwise the first item with the key becomes current, an unknown key
    /// changing nothing (message 0x401, which answered its argument).
    void SelectKey(int key);
    QString GetItemText(int key) const;
    int GetItemCount() const { return int(m_items.size()); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void changeEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    struct Item
    {
        int key;
        QString text;
    };
    std::vector<Item> m_items;
    int m_current = -1; // index into m_items
};

/// Dialog data exchange: saving reads the current key of dialog's menu list with the control id, loading
/// selects key in it. Nothing happens when the dialog has no such control.
void DDX_MenuList(bool saveAndValidate, QWidget *dialog, int controlId, int &key);

/// Dialog data exchange of a whole number in the dialog's edit with the control id. Saving sets value to
/// blank and then reads the edit's leading decimal integer into it, so an empty or unreadable text gives
/// blank; there is no message. Loading shows an empty text when showBlank is set and the value equals
/// blank, else the value in decimal. Nothing happens when the dialog has no such edit.
void DDX_IntOrBlank(bool saveAndValidate, QWidget *dialog, int controlId, int &value, int blank, bool showBlank);
