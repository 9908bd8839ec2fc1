/*
 * Finds layout faults in a window and returns them as lines of text, each opening with the path of
 * the widget concerned. WindowFitProblems hands the window to a Checker, which walks down the
 * visible widgets, comparing their rectangles with parent, siblings and screen and their texts
 * with the room they have. MnemonicProblems is a separate walk that looks only at strings and
 * needs no geometry. Heading readers registered through AddHeadingReader before a check extend it
 * to widgets whose column headings are not kept in a QHeaderView.
 */
#include "support/WindowFit.h"

#include "platform/ui/DialogFit.h"
#include "platform/ui/LabelMnemonics.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTableView>

#include <optional>

namespace {

// The list lives inside the function so that it is built on first use; a reader registered while
// another file's globals are being initialised still finds it ready.
std::vector<HeadingReader> &HeadingReaders()
{
    static std::vector<HeadingReader> readers;
    return readers;
}

// Gives a widget as class, object name and text, for example QPushButton #ok "&OK". The text is
// the raw one, with its ampersands, cut to 60 characters; parts that are empty are left out.
QString Describe(const QWidget *w)
{
    QString text;
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (const auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (const auto *g = qobject_cast<const QGroupBox *>(w))
        text = g->title();
    else if (w->isWindow())
        text = w->windowTitle();
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        d += QStringLiteral(" #") + w->objectName();
    if (!text.isEmpty())
        d += QStringLiteral(" \"") + text.left(60) + QStringLiteral("\"");
    return d;
}

// Runs from the window down to the widget. The climb ends at the first window met, so a dialog's
// path does not go on into the window that owns it.
QString PathOf(const QWidget *w)
{
    QStringList parts;
    for (const QWidget *p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        parts.prepend(Describe(p));
    return parts.join(QStringLiteral(" > "));
}

QString Size(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Controls that the toolkit builds from parts of its own: their insides are not checked.
bool IsCompound(const QWidget *w)
{
    // Children stops at these, but Texts has already been called on them by then, so a button's or
    // a combo box's own size is still judged.
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QTabBar *>(w) || qobject_cast<const QScrollBar *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QHeaderView *>(w) ||
           qobject_cast<const QMenu *>(w) || qobject_cast<const QMenuBar *>(w) ||
           qobject_cast<const QAbstractButton *>(w);
}

// Frames drawn around other controls of the same parent, as the program's fitting takes them,
// and tab controls over an empty page, whose page shown is a sibling laid over them: their
// siblings may lie inside them.
bool Encloses(const QWidget *w)
{
    if (ui::EnclosesSiblings(w))
        return true;
    // A page with children of its own does not count: its controls belong inside it, and a sibling
    // laid over the tab control is then reported as an overlap.
    if (const auto *tabs = qobject_cast<const QTabWidget *>(w))
        return !tabs->currentWidget() || tabs->currentWidget()->children().isEmpty();
    return false;
}

// Child windows have a screen position of their own and are not laid out in the parent. Names
// beginning with "qt_" are those Qt gives to its internal widgets. Since isVisible also needs
// every ancestor to be shown, a window that is not shown has no children to check.
bool Ignored(const QWidget *w)
{
    return w->isWindow() || !w->isVisible() || qobject_cast<const QSizeGrip *>(w) ||
           w->objectName().startsWith(QLatin1String("qt_"));
}

// Holds the state of one walk. The problem list is the caller's and must outlive the checker;
// m_shown changes as the walk enters and leaves scroll areas.
class Checker
{
public:
    Checker(QStringList &problems, const QRect &screen) : m_problems(problems), m_screen(screen) {}

    void Window(QWidget *window)
    {
        // The frame includes the title bar and borders, so a window whose contents fit can still
        // be reported for its frame.
        const QRect frame = window->frameGeometry();
        if (!m_screen.contains(frame))
            Add(window, QStringLiteral("lies outside the screen ") + Size(m_screen) + QStringLiteral(": ") + Size(frame));
        const QString title = window->windowTitle();
        if (!title.isEmpty()) {
            const int needed = ui::CaptionWidth(title);
            if (window->width() < needed)
                Add(window, QStringLiteral("is %1 px wide, its caption needs %2").arg(window->width()).arg(needed));
        }
        Texts(window);
        Children(window);
    }

private:
    void Add(const QWidget *w, const QString &what) { m_problems << PathOf(w) + QStringLiteral(": ") + what; }

    // Checks the direct children against the parent, the screen, the group titles and each other,
    // then goes down into each of them. Positions within the parent use geometry(), while the
    // screen check needs global coordinates.
    void Children(QWidget *parent)
    {
        // Tab widgets are taken first because their pages must be made current one by one; a plain
        // walk would see only the page now shown.
        if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
            Tabs(tabs);
            return;
        }
        if (IsCompound(parent))
            return;
        QList<QWidget *> kids;
        if (auto *scroll = qobject_cast<QScrollArea *>(parent)) {
            // What scrolls may be larger than the view; its own controls are still checked,
            // and what the view shows of them must lie on the screen.
            if (scroll->widget() && scroll->widget()->isVisible()) {
                // Nested views narrow the visible part: an outer view at (0,0 400x300) and an
                // inner one at (350,100 200x100) leave (350,100 50x100). The old value is put back
                // afterwards, so that siblings of the scroll area are not judged by its view.
                const std::optional<QRect> outer = m_shown;
                const QRect view(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
                m_shown = outer ? *outer & view : view;
                Texts(scroll->widget());
                Children(scroll->widget());
                m_shown = outer;
            }
            return;
        }
        // Must come after the QScrollArea case, which is derived from this class. The insides of
        // lists, tables and text views are left alone.
        if (qobject_cast<QAbstractScrollArea *>(parent))
            return;
        for (QObject *o : parent->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && !Ignored(w))
                kids << w;
        for (QWidget *w : kids) {
            if (!parent->rect().contains(w->geometry()))
                Add(w, QStringLiteral("lies outside its parent ") + Size(parent->rect()) + QStringLiteral(": ") +
                           Size(w->geometry()));
            const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
            // Inside a scroll area only the part in view counts. A control scrolled wholly out of
            // view gives an empty rectangle and is not reported.
            const QRect shown = m_shown ? global & *m_shown : global;
            if ((!m_shown || !shown.isEmpty()) && !m_screen.contains(shown))
                Add(w, QStringLiteral("lies outside the screen: ") + Size(shown));
        }
        for (QWidget *g : kids) {
            auto *box = qobject_cast<QGroupBox *>(g);
            if (!box)
                continue;
            // Group boxes and the controls drawn in them may be siblings here, so the title is
            // compared with the other children of the same parent.
            for (QWidget *c : kids)
                if (ui::LiesUnderGroupTitle(box, c))
                    Add(c, QStringLiteral("lies under the title of ") + Describe(g) +
                               QStringLiteral(" (its top %1, the group's contents begin at %2)")
                                   .arg(c->y())
                                   .arg(g->y() + ui::GroupContentsTop(box)));
        }
        // Each pair is looked at once and the later child is the one reported. Edges that only
        // touch are no overlap: a control at x 0, 50 wide, covers 0 to 49, so a neighbour may
        // begin at 50.
        for (int i = 0; i < kids.size(); ++i)
            for (int j = i + 1; j < kids.size(); ++j) {
                const QRect a = kids[i]->geometry(), b = kids[j]->geometry();
                if (!a.intersects(b))
                    continue;
                // Only full containment is excused; a control that crosses the edge of the frame
                // around it is still reported.
                if ((Encloses(kids[i]) && a.contains(b)) || (Encloses(kids[j]) && b.contains(a)))
                    continue;
                // Pages of a stack share one rectangle by design.
                if (qobject_cast<QStackedWidget *>(parent))
                    continue;
                Add(kids[j], QStringLiteral("overlaps ") + Describe(kids[i]) + QStringLiteral(" ") + Size(a & b));
            }
        // Texts comes before Children because Children returns at once for compound controls and
        // would never look at their text.
        for (QWidget *w : kids) {
            Texts(w);
            Children(w);
        }
    }

    // Makes each visible, enabled tab current in turn, then restores the first choice. This emits
    // the tab widget's change signals, so the window's own handlers run during the check.
    void Tabs(QTabWidget *tabs)
    {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            // The page becomes visible and gets its layout only when pending events are handled;
            // measured earlier, it could still have an old size.
            QApplication::processEvents();
            QWidget *page = tabs->widget(i);
            const QRect area(page->mapTo(tabs, QPoint(0, 0)), page->size());
            if (!tabs->rect().contains(area))
                Add(page, QStringLiteral("lies outside its tab widget: ") + Size(area));
            Texts(page);
            Children(page);
        }
        tabs->setCurrentIndex(current);
        QApplication::processEvents();
    }

    // The first kind that matches decides how the widget is measured, and the function then
    // returns. Heading readers are asked last, so they never see labels, group boxes, combo boxes,
    // buttons, tables or trees.
    void Texts(QWidget *w)
    {
        const QFontMetrics fm(w->font());
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                return;
            // Wrapped text takes the width as given, so only the height can be too small;
            // unwrapped text is held to its size hint both ways.
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (label->height() < needed)
                    Add(w, QStringLiteral("cuts its text: %1 px high, the wrapped text needs %2")
                               .arg(label->height()).arg(needed));
            } else {
                const QSize needed = label->sizeHint();
                if (label->width() < needed.width() || label->height() < needed.height())
                    Add(w, QStringLiteral("cuts its text: %1x%2, the text needs %3x%4")
                               .arg(label->width()).arg(label->height()).arg(needed.width()).arg(needed.height()));
            }
            return;
        }
        if (auto *box = qobject_cast<QGroupBox *>(w)) {
            const int needed = ui::GroupTitleWidth(box);
            if (box->width() < needed)
                Add(w, QStringLiteral("cuts its title: the box is %1 px wide, the title needs %2")
                           .arg(box->width())
                           .arg(needed));
            return;
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Half as high again as the hint is allowed: with a hint of 24 px, 36 passes and 37 is
            // reported.
            const int line = combo->sizeHint().height();
            if (combo->height() > line * 3 / 2)
                Add(w, QStringLiteral("is drawn %1 px high, a drop-down list is %2").arg(combo->height()).arg(line));
            if (combo->height() < fm.height())
                Add(w, QStringLiteral("is %1 px high, lower than its text").arg(combo->height()));
            return;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            Button(button);
            return;
        }
        if (auto *view = qobject_cast<QTableView *>(w)) {
            Headings(view->horizontalHeader());
            return;
        }
        if (auto *tree = qobject_cast<QTreeView *>(w)) {
            Headings(tree->header());
            return;
        }
        // The first reader that answers true settles the widget. The vector is not cleared between
        // readers, so one that answers false should leave it as it was.
        std::vector<ColumnHeading> headings;
        for (const HeadingReader &read : HeadingReaders()) {
            if (!read(w, headings))
                continue;
            // Columns without text or with no width show nothing that could be cut.
            for (const ColumnHeading &heading : headings)
                if (!heading.text.isEmpty() && heading.width > 0 && heading.width < heading.needed)
                    Add(w, QStringLiteral("cuts its column heading \"%1\": %2 px, needs %3")
                               .arg(heading.text).arg(heading.width).arg(heading.needed));
            return;
        }
    }

    void Button(QAbstractButton *button)
    {
        const QString text = ui::MnemonicFreeText(button->text());
        if (text.isEmpty())
            return;
        if (auto *tool = qobject_cast<QToolButton *>(button)) {
            // With an icon, this style draws no text. Without one, the button goes on to the size
            // check.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return;
            const QSize needed = tool->sizeHint();
            if (tool->width() < needed.width() || tool->height() < needed.height())
                Add(button, QStringLiteral("cuts its text: %1x%2, needs %3x%4")
                                .arg(tool->width()).arg(tool->height()).arg(needed.width()).arg(needed.height()));
            return;
        }
        const ui::ButtonTextRoom room = ui::TextRoomOf(button);
        // Width is measured in the room left for the text, height on the whole button: 60 px of
        // room for a text needing 72 is reported, however wide the button itself is.
        const QSize needed = room.textNeed;
        if (room.contents.width() < needed.width() || button->height() < needed.height())
            Add(button, QStringLiteral("cuts its text: %1x%2 for the text, which needs %3x%4")
                            .arg(room.contents.width())
                            .arg(button->height())
                            .arg(needed.width())
                            .arg(needed.height()));
    }

    void Headings(QHeaderView *header)
    {
        if (!header || !header->isVisible() || !header->model())
            return;
        const QFontMetrics fm(header->font());
        // The style's margin counts on both sides: with a margin of 4, a text 50 px wide needs 58,
        // and a section of 57 is reported.
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            // Here i is a logical index, as it is for isSectionHidden and sectionSize, so text and
            // width still belong together when the user has moved columns.
            const QString text = header->model()->headerData(i, header->orientation(), Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const int needed = fm.horizontalAdvance(text) + margin;
            // Reported against the view, whose name says more in the path than its header's.
            if (header->sectionSize(i) < needed)
                Add(header->parentWidget(), QStringLiteral("cuts its column heading \"%1\": %2 px, needs %3")
                                                .arg(text).arg(header->sectionSize(i)).arg(needed));
        }
    }

    QStringList &m_problems;
    // In global coordinates, like everything compared with it.
    QRect m_screen;
    // Inside a scroll area: the part of the screen its view shows, in global coordinates.
    std::optional<QRect> m_shown;
};

void MnemonicsIn(const QWidget *w, const QString &text, QStringList &problems)
{
    if (HasMnemonicOnBlank(text))
        problems << PathOf(w) + QStringLiteral(": a mnemonic on a blank in \"") + text + QStringLiteral("\"");
}

// Goes down through submenus of any depth. Every finding carries the path of the widget the walk
// began at, since actions are not widgets and have no path.
void MenuMnemonics(const QWidget *owner, const QList<QAction *> &actions, QStringList &problems)
{
    for (const QAction *a : actions) {
        MnemonicsIn(owner, a->text(), problems);
        if (a->menu())
            MenuMnemonics(owner, a->menu()->actions(), problems);
    }
}

} // namespace

// Readers stay for the life of the process and are asked in the order they were added.
void AddHeadingReader(HeadingReader reader)
{
    HeadingReaders().push_back(std::move(reader));
}

// A doubled ampersand is a literal one and is skipped as a pair: "Save && Close" gives false,
// while "Save & Close" and "Save &" give true. In "&&&" the first two form the pair and the third,
// at the end, gives true.
bool HasMnemonicOnBlank(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (i + 1 == text.size() || text[i + 1].isSpace())
            return true;
    }
    return false;
}

// The window must be shown and laid out first, because hidden widgets are skipped. An empty list
// means nothing was found.
QStringList WindowFitProblems(QWidget *window, const QRect &screen)
{
    QStringList problems;
    Checker(problems, screen).Window(window);
    return problems;
}

// Hidden widgets are included, so pages not on show are covered without switching tabs, and the
// window need not be shown.
QStringList MnemonicProblems(QWidget *window)
{
    QStringList problems;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    // findChildren leaves out the window itself, which may be a menu or another widget with text
    // of its own.
    all.prepend(window);
    for (const QWidget *w : all) {
        // Labels set to rich text are passed over, as an ampersand there begins an HTML entity.
        // Labels left on automatic format are still checked.
        if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            MnemonicsIn(w, b->text(), problems);
        else if (const auto *l = qobject_cast<const QLabel *>(w); l && l->textFormat() != Qt::RichText)
            MnemonicsIn(w, l->text(), problems);
        else if (const auto *g = qobject_cast<const QGroupBox *>(w))
            MnemonicsIn(w, g->title(), problems);
        // A test of its own, outside the chain above, because these widgets carry their texts in
        // actions.
        if (qobject_cast<const QMenuBar *>(w) || qobject_cast<const QToolBar *>(w) || qobject_cast<const QMenu *>(w))
            MenuMnemonics(w, w->actions(), problems);
        // Tab captions belong to the tab widget and not to the pages, so the walk over child
        // widgets would miss them.
        if (const auto *tabs = qobject_cast<const QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                MnemonicsIn(w, tabs->tabText(i), problems);
    }
    return problems;
}
