#pragma once
// Helpers shared by the grid tests: a notification recorder, a shown grid with a simple table, cell
// centres for real mouse events, and a beep counter.

#include "controls/GridCtrl.h"
#include "platform/com/ProcessWide.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <vector>

struct GridNote {
    int code;
    int row;
    int col;
    int otherRow;
    int otherCol;
    int key; // for the key notification
};

/// Records every notification a grid sends to its owner.
struct GridNoteRecorder {
    std::vector<GridNote> notes;
    QPointer<CGridCtrl> attached;

    ~GridNoteRecorder()
    {
        if (attached)
            attached->SetNotifyHandler(nullptr);
    }

    void Attach(CGridCtrl &grid)
    {
        attached = &grid;
        grid.SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
            GridNote n{code, -1, -1, -1, -1, 0};
            if (code == GRIDN_KEYDOWN) {
                n.key = static_cast<NMLVKEYDOWN *>(record)->wVKey;
            } else if (code == GRIDN_BUTTONDRAWN) {
                auto *d = static_cast<GRIDDRAWNOTIFY *>(record);
                n.row = d->row;
                n.col = d->col;
            } else {
                auto *g = static_cast<GRIDNOTIFY *>(record);
                n.row = g->row;
                n.col = g->col;
                n.otherRow = g->otherRow;
                n.otherCol = g->otherCol;
            }
            notes.push_back(n);
            return 0;
        });
    }
    std::vector<int> Codes() const
    {
        std::vector<int> c;
        for (const GridNote &n : notes)
            c.push_back(n.code);
        return c;
    }
    /// Codes other than key and button-drawn notifications.
    std::vector<int> CodesWithout(int skip) const
    {
        std::vector<int> c;
        for (const GridNote &n : notes)
            if (n.code != skip)
                c.push_back(n.code);
        return c;
    }
    int Count(int code) const
    {
        int k = 0;
        for (const GridNote &n : notes)
            k += n.code == code;
        return k;
    }
    void Clear() { notes.clear(); }
};

/// Counts beeps while alive.
struct BeepCounter {
    int beeps = 0;
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};
};

/// A top-level host with a grid inside, shown and active, so focus and key events behave as on screen.
struct GridHost {
    QWidget window;
    CGridCtrl *grid;

    explicit GridHost(CGridCtrl *g = nullptr, QSize size = QSize(400, 300))
    {
        grid = g ? g : new CGridCtrl;
        grid->Create(QRect(QPoint(0, 0), size), &window, 1234);
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
        grid->setFocus();
    }

    /// Rows x columns with one heading row and one heading column; body cells "r<row>c<col>".
    void Fill(int rows, int cols, int fixedRows = 1, int fixedCols = 1)
    {
        grid->SetColumnCount(cols);
        grid->SetRowCount(rows);
        grid->SetFixedRowCount(fixedRows);
        grid->SetFixedColumnCount(fixedCols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                grid->SetItemText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    }

    QPoint Centre(int row, int col) const
    {
        QRect r;
        grid->GetCellRect(row, col, &r);
        return r.center();
    }
    void Click(int row, int col, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, Centre(row, col));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
        QTest::keyClick(target, key, mods);
    }
};
