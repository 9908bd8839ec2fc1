#include "platform/ui/DialogFit.h"

#include "platform/ui/LabelMnemonics.h"
#include "platform/ui/ScreenPlacement.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QSizeGrip>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace ui {

namespace {

const char kPlaced[] = "qvTemplatePlaced";
const char kFitted[] = "qvFittedToTexts";
const char kBase[] = "qvFittedRect";
const char kStretches[] = "qvStretchesWithWindow";
const char kBody[] = "qvScrolledBody";
const char kBodyFull[] = "qvScrolledBodyFull";
const char kPinnedAt[] = "qvPinnedAt";
const char kPinnedSide[] = "qvPinnedSide";
const char kShrinks[] = "qvShrinksToScreen";
const char kPinnedRight[] = "qvPinnedRight";
const char kPinnedBottom[] = "qvPinnedBottom";
const char kOnScreen[] = "qvKeptOnScreen";

QList<QWidget *> PlacedChildren(const QWidget *parent)
{
    QList<QWidget *> kids;
    for (QObject *o : parent->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && IsTemplatePlaced(w))
            kids << w;
    return kids;
}

bool IsList(const QWidget *w) { return qobject_cast<const QAbstractScrollArea *>(w) != nullptr; }

// The style's option for a group box with its title, frame line and the sub-controls asked for.
QStyleOptionGroupBox GroupOption(const QGroupBox *box, QStyle::SubControls subControls)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.textAlignment = box->alignment();
    opt.subControls = subControls;
    return opt;
}

// The text broken into lines between words, each as wide as `width` at most where its words
// allow.
QString WrapWords(const QString &text, const QFontMetrics &fm, int width)
{
    const QStringList words = text.split(QLatin1Char(' '));
    QStringList lines;
    QString line;
    for (const QString &word : words) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(MnemonicFreeText(longer)) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

// A control whose text needs room: the size that shows it whole (at least its own).
QSize TextNeed(QWidget *w)
{
    const QSize size = w->size();
    const QFontMetrics fm(w->font());
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return size;
        if (label->wordWrap())
            return QSize(size.width(), std::max(size.height(), label->heightForWidth(size.width())));
        return size.expandedTo(label->sizeHint());
    }
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return QSize(std::max(size.width(), GroupTitleWidth(box)), size.height());
    if (auto *tool = qobject_cast<QToolButton *>(w)) {
        if (tool->text().isEmpty() || (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()))
            return size;
        return size.expandedTo(tool->sizeHint());
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        const QString text = MnemonicFreeText(button->text());
        if (text.isEmpty())
            return size;
        const ButtonTextRoom room = TextRoomOf(button);
        const QRect contents = room.contents;
        if (!room.pushButton && !text.contains(QLatin1Char('\n')) &&
            fm.horizontalAdvance(text) > contents.width() && size.height() >= 2 * fm.height()) {
            // A template gives a text of several lines the height of them; the text breaks
            // between words as the system broke it.
            if (const QString wrapped = WrapWords(button->text(), fm, contents.width()); wrapped != button->text()) {
                button->setText(wrapped);
                return TextNeed(w);
            }
        }
        return size.expandedTo(QSize(size.width() - contents.width() + room.textNeed.width(), room.textNeed.height()));
    }
    return size;
}

// The room a tab sheet takes around its pages.
QSize TabChrome(QTabWidget *tabs)
{
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(tabs);
    opt.rect = tabs->rect();
    opt.lineWidth = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
    opt.shape = tabs->tabBar()->shape();
    opt.tabBarSize = tabs->tabBar()->sizeHint();
    const QRect contents = tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &opt, tabs);
    return tabs->size() - contents.size();
}

// Sets a control's rectangle; one of fixed size keeps a fixed size, the new one.
void SetRect(QWidget *w, const QRect &r)
{
    if (w->minimumSize() == w->maximumSize() && w->size() != r.size())
        w->setFixedSize(r.size());
    w->setGeometry(r);
}

enum class Spanning { Grow, GrowContainersOnly };

bool GrowsWhenSpanning(const QWidget *w, Spanning spanning)
{
    if (spanning == Spanning::Grow)
        return true;
    return IsList(w) || qobject_cast<const QGroupBox *>(w) || qobject_cast<const QTabWidget *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           !PlacedChildren(w).isEmpty() || w->metaObject() == &QFrame::staticMetaObject;
}

// Opens room of `by` pixels at x = edge: what lies right of the edge moves, what spans it
// widens.
void InsertColumn(const QList<QWidget *> &kids, int edge, int by, Spanning spanning)
{
    for (QWidget *s : kids) {
        const QRect g = s->geometry();
        if (g.x() >= edge)
            s->move(g.x() + by, g.y());
        else if (g.x() + g.width() >= edge && GrowsWhenSpanning(s, spanning))
            SetRect(s, QRect(g.x(), g.y(), g.width() + by, g.height()));
    }
}

void InsertBand(const QList<QWidget *> &kids, int edge, int by, Spanning spanning)
{
    for (QWidget *s : kids) {
        const QRect g = s->geometry();
        if (g.y() >= edge)
            s->move(g.x(), g.y() + by);
        else if (g.y() + g.height() >= edge && GrowsWhenSpanning(s, spanning))
            SetRect(s, QRect(g.x(), g.y(), g.width(), g.height() + by));
    }
}

QSize FitContainer(QWidget *container, bool keepOwnSize = true);

// Templates let a static text run a unit or two under the control beside it, which the system
// drew over it; here the text would hide the control's edge, and a text grown to its words
// would widen the control instead of moving it. Such a text ends where the control begins
// (or begins where it ends).
void Untangle(const QList<QWidget *> &kids)
{
    for (QWidget *c : kids) {
        auto *label = qobject_cast<QLabel *>(c);
        if (!label || EnclosesSiblings(label))
            continue;
        for (QWidget *s : kids) {
            if (s == c || EnclosesSiblings(s) || !c->geometry().intersects(s->geometry()))
                continue;
            const QRect g = c->geometry(), o = s->geometry();
            if (o.x() > g.x())
                c->setGeometry(g.x(), g.y(), o.x() - g.x(), g.height());
            else if (o.x() + o.width() < g.x() + g.width())
                c->setGeometry(o.x() + o.width(), g.y(), g.x() + g.width() - o.x() - o.width(), g.height());
            else if (o.y() > g.y())
                c->setGeometry(g.x(), g.y(), g.width(), o.y() - g.y());
        }
    }
}

// A template puts the first row of a group a few units under its top edge, which a taller
// title covers: the group's rows move down below the title, and the group grows as much.
void ClearGroupTitles(const QList<QWidget *> &kids)
{
    for (QWidget *g : kids) {
        auto *box = qobject_cast<QGroupBox *>(g);
        if (!box)
            continue;
        int first = -1;
        for (QWidget *c : kids)
            if (LiesUnderGroupTitle(box, c))
                first = first < 0 ? c->y() : std::min(first, c->y());
        if (first >= 0)
            InsertBand(kids, first, box->y() + GroupContentsTop(box) - first, Spanning::Grow);
    }
}

// What a child needs, fitting what it holds first.
QSize Need(QWidget *w)
{
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        QSize pages;
        for (int i = 0; i < tabs->count(); ++i)
            pages = pages.expandedTo(FitContainer(tabs->widget(i), false));
        if (pages.isEmpty())
            return w->size();
        return w->size().expandedTo(pages + TabChrome(tabs));
    }
    if (!PlacedChildren(w).isEmpty())
        return FitContainer(w);
    return TextNeed(w);
}

// Fits the placed children of `container` and returns the size it needs to hold them with
// the margins the template gave them (at least its own size, unless its size is set by
// what holds it, as a tab sheet sets its pages').
QSize FitContainer(QWidget *container, bool keepOwnSize)
{
    const QList<QWidget *> kids = PlacedChildren(container);
    if (kids.isEmpty())
        return container->size();
    Untangle(kids);
    ClearGroupTitles(kids);
    QRect before;
    for (QWidget *c : kids)
        before |= c->geometry();
    for (QWidget *c : kids) {
        if (auto *combo = qobject_cast<QComboBox *>(c)) {
            const int line = combo->sizeHint().height();
            if (combo->height() > line)
                SetRect(combo, QRect(combo->pos(), QSize(combo->width(), line)));
        }
        const QSize need = Need(c);
        const QRect g = c->geometry();
        if (need.width() > g.width())
            InsertColumn(kids, g.x() + g.width(), need.width() - g.width(), Spanning::Grow);
        if (need.height() > g.height())
            InsertBand(kids, g.y() + g.height(), need.height() - g.height(), Spanning::Grow);
    }
    QRect bounds;
    int left = container->width(), top = container->height();
    for (QWidget *c : kids) {
        bounds |= c->geometry();
        left = std::min(left, std::max(c->x(), 0));
        top = std::min(top, std::max(c->y(), 0));
    }
    const QSize held(bounds.x() + bounds.width() + left, bounds.y() + bounds.height() + top);
    if (!keepOwnSize)
        return held;
    // The container grows by as much as what it holds did, keeping its margins.
    const QSize grown(container->width() + std::max(0, bounds.right() - before.right()),
                      container->height() + std::max(0, bounds.bottom() - before.bottom()));
    return grown.expandedTo(held);
}

void Remember(QWidget *container)
{
    for (QWidget *c : PlacedChildren(container)) {
        c->setProperty(kBase, c->geometry());
        if (IsList(c))
            c->setMinimumSize(c->size());
        if (auto *tabs = qobject_cast<QTabWidget *>(c))
            for (int i = 0; i < tabs->count(); ++i)
                Remember(tabs->widget(i));
        Remember(c);
    }
}

bool HoldsList(const QWidget *container)
{
    for (QWidget *c : PlacedChildren(container)) {
        if (IsList(c) || HoldsList(c))
            return true;
        if (auto *tabs = qobject_cast<const QTabWidget *>(c))
            for (int i = 0; i < tabs->count(); ++i)
                if (HoldsList(tabs->widget(i)))
                    return true;
    }
    return false;
}

// The child whose middle the added room goes into: the largest list, or the largest child
// holding one.
QWidget *StretchingChild(const QList<QWidget *> &kids)
{
    QWidget *best = nullptr;
    int bestArea = -1;
    for (QWidget *c : kids) {
        bool holds = IsList(c) || HoldsList(c);
        if (auto *tabs = qobject_cast<QTabWidget *>(c))
            for (int i = 0; !holds && i < tabs->count(); ++i)
                holds = HoldsList(tabs->widget(i));
        const QRect g = c->property(kBase).toRect();
        if (holds && g.width() * g.height() > bestArea) {
            best = c;
            bestArea = g.width() * g.height();
        }
    }
    return best;
}

// Lays the container's placed children out again from their fitted rectangles, with dw and
// dh pixels more room than when fitted.
void Stretch(QWidget *container, int dw, int dh)
{
    const QList<QWidget *> kids = PlacedChildren(container);
    for (QWidget *c : kids)
        SetRect(c, c->property(kBase).toRect());
    QWidget *list = StretchingChild(kids);
    if (list) {
        const QRect g = list->geometry();
        if (dw > 0)
            InsertColumn(kids, g.x() + g.width() / 2, dw, Spanning::GrowContainersOnly);
        if (dh > 0)
            InsertBand(kids, g.y() + g.height() / 2, dh, Spanning::GrowContainersOnly);
    }
    for (QWidget *c : kids) {
        const QSize grown = c->size() - c->property(kBase).toRect().size();
        if (auto *tabs = qobject_cast<QTabWidget *>(c)) {
            for (int i = 0; i < tabs->count(); ++i)
                Stretch(tabs->widget(i), grown.width(), grown.height());
        } else if (!PlacedChildren(c).isEmpty()) {
            Stretch(c, grown.width(), grown.height());
        }
    }
}

// In a window laid out by a layout, the widgets whose controls sit at template rectangles
// (the pages of a sheet) are fitted and ask the layout for the room they then need.
void FitRoots(QWidget *parent)
{
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // A control fitted on its own (a bar that arranges its controls itself) is left as
        // it fitted itself.
        if (!w || w->isWindow() || IsTemplatePlaced(w) || w->property(kFitted).toBool())
            continue;
        if (PlacedChildren(w).isEmpty()) {
            FitRoots(w);
            continue;
        }
        const QSize need = FitContainer(w, false);
        Remember(w);
        w->setMinimumSize(w->minimumSize().expandedTo(need));
    }
}

// ---------------------------------------------------------------------------------------------
// Windows on a screen smaller than they are.

QMargins FrameOf(const QWidget *window)
{
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The frame a window will have: its own once the window manager has given it one, else the
// largest another shown window has (the window manager frames windows alike).
QMargins ExpectedFrame(const QWidget *window)
{
    QMargins frame = FrameOf(window);
    if (!frame.isNull())
        return frame;
    for (const QWindow *other : QGuiApplication::topLevelWindows()) {
        if (!other->isVisible())
            continue;
        const QMargins m = other->frameMargins();
        frame = QMargins(std::max(frame.left(), m.left()), std::max(frame.top(), m.top()),
                         std::max(frame.right(), m.right()), std::max(frame.bottom(), m.bottom()));
    }
    return frame;
}

QScreen *ScreenOf(const QWidget *window)
{
    if (const QWidget *parent = window->parentWidget())
        return parent->window()->screen();
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// Where the room for the body ends and the controls kept beside or under it begin: the
// widths of the strips at the window's right and bottom edges.
struct Strips {
    int right = 0;
    int bottom = 0;
};

Strips StripsOf(const QWidget *window)
{
    return {window->property(kPinnedRight).toInt(), window->property(kPinnedBottom).toInt()};
}

enum Pinned { PinnedRight = 1, PinnedBottom = 2 };

// Lays out a window whose body scrolls: the kept controls at the window's right edge and
// bottom, as far from them as the template had them, and the body in the rest.
void LayOutScrolled(QWidget *window)
{
    auto *body = window->findChild<QScrollArea *>(QLatin1String(kBody), Qt::FindDirectChildrenOnly);
    if (!body)
        return;
    const QSize full = window->property(kBodyFull).toSize();
    const Strips strips = StripsOf(window);
    const int dx = full.width() - window->width(), dy = full.height() - window->height();
    for (QObject *o : window->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || !w->property(kPinnedAt).isValid())
            continue;
        const QPoint at = w->property(kPinnedAt).toPoint();
        const int side = w->property(kPinnedSide).toInt();
        // The bottom row keeps its buttons on the right as far from the right edge.
        const bool right = (side & PinnedRight) || 2 * at.x() + w->width() > full.width();
        w->move(at.x() - (right ? dx : 0), at.y() - ((side & PinnedBottom) ? dy : 0));
    }
    body->setGeometry(0, 0, std::max(0, window->width() - strips.right), std::max(0, window->height() - strips.bottom));
}

bool ClosesWindow(const QWidget *w)
{
    // A template's OK, Cancel, Close and Help.
    static const QStringList ids = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("9")};
    return qobject_cast<const QPushButton *>(w) && ids.contains(w->objectName());
}

// The left edge of the block of controls at the window's right that is kept on the screen
// (0: none): the controls right of a line that no control crosses, among them a push button;
// the right-hand column of OK and Cancel, or, when the window is too wide for the screen, a
// panel with the window's own buttons (a progress panel with Stop and Hide).
int RightBlock(const QList<QWidget *> &kids, bool tooWide, int roomHeight)
{
    int best = 0;
    for (QWidget *c : kids) {
        const int split = c->x();
        if (split <= 0 || split <= best)
            continue;
        bool crossed = false, button = false, onlyButtons = true, left = false;
        for (QWidget *w : kids) {
            const QRect g = w->geometry();
            if (g.x() < split && g.x() + g.width() > split)
                crossed = true;
            if (g.x() >= split) {
                // A block as high as the screen would not keep its buttons in view.
                crossed = crossed || g.y() + g.height() > roomHeight;
                button = button || qobject_cast<QPushButton *>(w);
                onlyButtons = onlyButtons && qobject_cast<QPushButton *>(w);
            } else {
                left = true;
            }
        }
        if (!crossed && button && left && (onlyButtons || tooWide))
            best = split;
    }
    return best;
}

// A window laid out from a template that the screen cannot hold: what it holds goes into a
// scrolling body, except what closes it and its own buttons: the block of controls at its
// right (RightBlock) stays at its right edge, and the row of push buttons along its bottom
// (the row of OK and Cancel, or the buttons below everything else) at its bottom.
void ScrollBody(QWidget *window, const QSize &room)
{
    const QSize full = window->size().expandedTo(window->minimumSize());
    QList<QWidget *> kids, shown;
    for (QObject *o : window->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && !qobject_cast<QSizeGrip *>(w)) {
            kids << w;
            if (!w->isHidden())
                shown << w;
        }
    std::map<QWidget *, int> pinned;
    Strips strips;
    const int rightBlock = RightBlock(shown, full.width() > room.width(), room.height());
    int leftRight = 0;
    for (QWidget *w : shown) {
        if (rightBlock > 0 && w->x() >= rightBlock)
            pinned[w] = PinnedRight;
        else
            leftRight = std::max(leftRight, w->x() + w->width());
    }
    if (rightBlock > 0)
        strips.right = full.width() - rightBlock + (rightBlock - leftRight) / 2;
    // The bottom row: from the highest closing button, or the highest button below all else.
    int othersBottom = 0;
    for (QWidget *w : shown)
        if (!pinned.count(w) && !qobject_cast<QPushButton *>(w))
            othersBottom = std::max(othersBottom, w->y() + w->height());
    int rowTop = full.height();
    for (QWidget *w : shown)
        if (!pinned.count(w) && (ClosesWindow(w) || (qobject_cast<QPushButton *>(w) && w->y() >= othersBottom)))
            rowTop = std::min(rowTop, w->y());
    if (rowTop < full.height()) {
        int above = 0;
        for (QWidget *w : shown) {
            if (pinned.count(w))
                continue;
            if (qobject_cast<QPushButton *>(w) && w->y() >= rowTop - 2)
                pinned[w] = PinnedBottom;
            else if (w->y() + w->height() <= rowTop)
                above = std::max(above, w->y() + w->height());
        }
        strips.bottom = full.height() - rowTop + std::max(0, rowTop - above) / 2;
    }
    auto *body = new QScrollArea(window);
    body->setObjectName(QLatin1String(kBody));
    body->setFrameShape(QFrame::NoFrame);
    body->setWidgetResizable(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("qvScrolledContent"));
    QSize contentSize(full.width() - strips.right, full.height() - strips.bottom);
    for (QWidget *w : kids) {
        if (pinned.count(w)) {
            w->setProperty(kPinnedAt, w->pos());
            w->setProperty(kPinnedSide, pinned[w]);
            continue;
        }
        const bool hidden = w->isHidden();
        const QRect g = w->geometry();
        w->setParent(content);
        w->setGeometry(g);
        if (!hidden) {
            w->show();
            // A control that ran down beside the bottom row keeps the template's margin
            // under it.
            contentSize = contentSize.expandedTo(QSize(g.x() + g.width() + std::max(0, g.x()), g.y() + g.height() + 4));
        }
    }
    content->resize(contentSize);
    body->setWidget(content);
    body->lower();
    body->show();
    window->setProperty(kBodyFull, full);
    window->setProperty(kPinnedRight, strips.right);
    window->setProperty(kPinnedBottom, strips.bottom);
    // The lists no longer take added room: the body is as large as it was fitted.
    window->setProperty(kStretches, false);
    window->setMinimumSize(std::min(full.width(), strips.right + 160), std::min(full.height(), strips.bottom + 120));
    window->setMaximumSize(full);
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->setSizeGripEnabled(false);
}

// A window laid out by a layout that the screen cannot hold: the layout goes into a scrolling
// body, and a button box at its foot stays under it.
void ScrollLayout(QWidget *window)
{
    QLayout *old = window->layout();
    QDialogButtonBox *buttons = nullptr;
    if (old->count() > 0)
        buttons = qobject_cast<QDialogButtonBox *>(old->itemAt(old->count() - 1)->widget());
    const QMargins margins = old->contentsMargins();
    if (buttons)
        old->removeWidget(buttons);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("qvScrolledContent"));
    content->setLayout(old); // takes the layout, and the controls it lays out, off the window
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *body = new QScrollArea;
    body->setObjectName(QLatin1String(kBody) + QStringLiteral("Layout"));
    body->setFrameShape(QFrame::NoFrame);
    body->setWidgetResizable(true);
    body->setWidget(content);
    outer->addWidget(body, 1);
    if (buttons) {
        auto *foot = new QHBoxLayout;
        foot->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
        foot->addWidget(buttons);
        outer->addLayout(foot);
    }
    window->setMinimumSize(0, 0);
}

// The window's frame on the screen's free area, the window made smaller where it must be.
void PlaceWithinScreen(QWidget *window)
{
    QScreen *screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect area = WholePixelWorkArea(screen);
    const QMargins frame = WholePixelMargins(ExpectedFrame(window), screen->devicePixelRatio());
    const auto placed = PlaceOnScreen(WindowEdges::Of(window->geometry()), frame, {area});
    if (placed && *placed != window->geometry())
        window->setGeometry(*placed);
}

// Dialogs and floating panels (docks, and tool windows such as a panel made on its own).
bool KeptOnScreen(const QWidget *window)
{
    // A message box sizes itself to the screen as it is shown.
    if (qobject_cast<const QMessageBox *>(window))
        return false;
    const Qt::WindowType type = window->windowType();
    return qobject_cast<const QDialog *>(window) || qobject_cast<const QDockWidget *>(window) || type == Qt::Tool ||
           type == Qt::Dialog;
}

// A floating panel that the screen cannot hold: what it holds scrolls.
void ScrollPanel(QDockWidget *dock)
{
    QWidget *held = dock->widget();
    if (!held)
        return;
    auto *body = new QScrollArea;
    body->setObjectName(QLatin1String(kBody) + QStringLiteral("Panel"));
    body->setFrameShape(QFrame::NoFrame);
    body->setWidgetResizable(true);
    dock->setWidget(body);
    body->setWidget(held);
    held->show();
}

// Every dialog and floating panel opens no larger than the screen's free area, its title bar
// on the screen: a body that does not fit shrinks to its least size, or scrolls with its
// closing buttons kept in view.
// Places a shown window within its screen, then waits for the window manager's frame (50 steps
// of 20 ms at most) and places it again. Each step is a copy of the one before, with its count.
struct PlaceWhenFramed {
    QPointer<QWidget> window;
    int ticks = 0;

    void operator()()
    {
        if (!window || !window->isVisible())
            return;
        if (ticks == 0)
            PlaceWithinScreen(window);
        if (FrameOf(window).isNull() && ++ticks < 50) {
            QTimer::singleShot(20, window, *this);
            return;
        }
        PlaceWithinScreen(window);
    }
};

void FitToScreen(QWidget *window)
{
    QScreen *screen = ScreenOf(window);
    if (!screen)
        return;
    // The body is made to scroll once; the window is sized and placed at every showing.
    const bool fittedBefore = window->property(kOnScreen).toBool();
    window->setProperty(kOnScreen, true);
    const QRect area = WholePixelWorkArea(screen);
    const QMargins frame = WholePixelMargins(ExpectedFrame(window), screen->devicePixelRatio());
    const QSize room = area.size().shrunkBy(frame);
    // A window that lays itself out at any size is made smaller, its controls with it.
    if (window->property(kShrinks).toBool())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    QSize least = window->minimumSize();
    if (window->layout())
        least = least.expandedTo(window->layout()->totalMinimumSize());
    if (!fittedBefore && (least.width() > room.width() || least.height() > room.height())) {
        if (auto *dock = qobject_cast<QDockWidget *>(window)) {
            ScrollPanel(dock);
        } else if (window->layout()) {
            ScrollLayout(window);
        } else {
            ScrollBody(window, room);
            // A scroll bar takes room from the body: the window keeps it where the screen has it.
            const QSize full = window->property(kBodyFull).toSize();
            const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
            QSize size = full.boundedTo(room);
            if (size.height() < full.height())
                size.setWidth(std::min(room.width(), size.width() + bar));
            if (size.width() < full.width())
                size.setHeight(std::min(room.height(), size.height() + bar));
            window->setMaximumSize(full + QSize(bar, bar));
            window->resize(size);
            LayOutScrolled(window);
        }
    }
    // (One that lays itself out is made smaller once it has laid itself out for its showing.)
    if (!window->property(kShrinks).toBool() && (window->width() > room.width() || window->height() > room.height()))
        window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    // Placed once the window has sized itself for its first showing (a message box does so
    // as it is shown), and again once the window manager has framed it, so that a frame
    // larger than expected leaves no title bar past the screen's edge.
    QTimer::singleShot(0, window, PlaceWhenFramed{window});
}

class FitFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && w->isWindow()) {
            FitDialogToTexts(w);
            if (KeptOnScreen(w))
                FitToScreen(w);
        } else if (event->type() == QEvent::Resize && w->isWindow() && w->property(kBodyFull).isValid()) {
            LayOutScrolled(w);
        } else if (event->type() == QEvent::Resize && w->isWindow() && w->property(kStretches).toBool()) {
            const QSize base = w->property(kBase).toSize();
            Stretch(w, std::max(0, w->width() - base.width()), std::max(0, w->height() - base.height()));
        }
        return false;
    }
};

} // namespace

ButtonTextRoom TextRoomOf(const QAbstractButton *button)
{
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    ButtonTextRoom room;
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        element = QStyle::SE_RadioButtonContents;
    else if (!button->icon().isNull())
        room.iconRoom = button->iconSize().width() + 4;
    room.pushButton = element == QStyle::SE_PushButtonContents;
    room.contents = button->style()->subElementRect(element, &opt, button);
    const QString text = MnemonicFreeText(button->text());
    const QFontMetrics fm(button->font());
    // A push button keeps a hair of room either side of its text.
    const int hair = room.pushButton ? 4 : 0;
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    room.textNeed = QSize(fm.horizontalAdvance(text) + room.iconRoom + hair, fm.height() * lines);
    return room;
}

int CaptionWidth(const QString &title)
{
    const QFontMetrics fm(QApplication::font());
    return fm.horizontalAdvance(title) + 6 * fm.height();
}

int GroupTitleWidth(const QGroupBox *box)
{
    if (box->title().isEmpty())
        return 0;
    QStyle::SubControls parts = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        parts |= QStyle::SC_GroupBoxCheckBox;
    const QStyleOptionGroupBox opt = GroupOption(box, parts);
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    const QFontMetrics fm(box->font());
    return std::max(label.x(), 0) + fm.horizontalAdvance(MnemonicFreeText(box->title()).trimmed()) +
           std::max(label.x(), 4);
}

int GroupContentsTop(const QGroupBox *box)
{
    const QStyleOptionGroupBox opt =
        GroupOption(box, QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxContents);
    return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, box).top();
}

bool EnclosesSiblings(const QWidget *control)
{
    if (qobject_cast<const QGroupBox *>(control) || control->metaObject() == &QFrame::staticMetaObject)
        return true;
    if (const auto *l = qobject_cast<const QLabel *>(control))
        return l->text().isEmpty() && l->pixmap().isNull();
    return false;
}

bool LiesUnderGroupTitle(const QGroupBox *box, const QWidget *control)
{
    if (box->title().isEmpty() || control == box || EnclosesSiblings(control) ||
        !box->geometry().contains(control->geometry()))
        return false;
    return control->y() < box->y() + GroupContentsTop(box);
}

void MarkTemplatePlaced(QWidget *control) { control->setProperty(kPlaced, true); }

bool IsTemplatePlaced(const QWidget *control) { return control->property(kPlaced).toBool(); }

void FitDialogToTexts(QWidget *window)
{
    if (!window || window->property(kFitted).toBool())
        return;
    window->setProperty(kFitted, true);
    if (window->layout()) {
        FitRoots(window);
        window->layout()->activate();
        window->resize(window->size().expandedTo(window->minimumSizeHint()));
        return;
    }
    if (PlacedChildren(window).isEmpty())
        return;
    const bool wasFixed = window->minimumSize() == window->maximumSize();
    QSize need = FitContainer(window);
    // Room for the caption beside the title bar's icon and buttons.
    if (!window->windowTitle().isEmpty())
        need.setWidth(std::max(need.width(), CaptionWidth(window->windowTitle())));
    Remember(window);
    const bool stretches = HoldsList(window);
    if (wasFixed && !stretches) {
        window->setFixedSize(need);
    } else {
        window->setMinimumSize(need);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->resize(window->size().expandedTo(need));
    }
    window->setProperty(kBase, need);
    if (stretches) {
        window->setProperty(kStretches, true);
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->setSizeGripEnabled(true);
        Stretch(window, window->width() - need.width(), window->height() - need.height());
    }
}

void SetShrinksToScreen(QWidget *window) { window->setProperty(kShrinks, true); }

void InstallDialogFit()
{
    static FitFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new FitFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace ui
