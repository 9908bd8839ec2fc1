#include "platform/ui/DialogFit.h"

#include "platform/ui/LabelMnemonics.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace ui {

namespace {

const char kPlaced[] = "qvTemplatePlaced";
const char kFitted[] = "qvFittedToTexts";
const char kBase[] = "qvFittedRect";
const char kStretches[] = "qvStretchesWithWindow";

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

class FitFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && w->isWindow())
            FitDialogToTexts(w);
        else if (event->type() == QEvent::Resize && w->isWindow() && w->property(kStretches).toBool()) {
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

void InstallDialogFit()
{
    static FitFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new FitFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace ui
