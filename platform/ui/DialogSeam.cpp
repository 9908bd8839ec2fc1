#include "platform/ui/DialogSeam.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowRegistry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeView>

#include <atomic>
#include <utility>

namespace ui {

QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns == QStringLiteral("*.*"))
            patterns = QStringLiteral("*");
        QString description = parts[i];
        const int open = description.lastIndexOf(QLatin1Char('('));
        if (open > 0)
            description = description.left(open).trimmed();
        out << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

bool RefusesQuoteInTypedName(const QString &typed)
{
    const QString name = typed.trimmed();
    const qsizetype quotes = name.count(QLatin1Char('"'));
    if (quotes == 0)
        return false;
    const bool oneQuotedName = quotes == 2 && name.size() > 2 && name.startsWith(QLatin1Char('"'))
                               && name.endsWith(QLatin1Char('"'));
    return !oneQuotedName;
}

QString QuoteInFileNameText(const QString &typed)
{
    return QStringLiteral("%1\nThe file name is not valid: it may not contain a double quote (\").")
        .arg(typed.trimmed());
}

bool RefuseQuoteInSaveName(QFileDialog &dialog)
{
    if (dialog.acceptMode() != QFileDialog::AcceptSave)
        return false;
    const auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit || !RefusesQuoteInTypedName(edit->text()))
        return false;
    ShowMessageBox(QuoteInFileNameText(edit->text()), dialog.windowTitle(), MB_OK | MB_ICONWARNING, &dialog);
    return true;
}

std::optional<QStringList> QuotedNameList(const QString &typed)
{
    // Split at the quotes, the pieces alternate between the gaps and the names: "a" "b" is
    // ["", a, " ", b, ""].
    const QStringList pieces = typed.split(QLatin1Char('"'));
    if (pieces.size() < 3 || pieces.size() % 2 == 0)
        return std::nullopt;
    QStringList names;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 1) {
            if (pieces[i].isEmpty())
                return std::nullopt;
            names << pieces[i];
        } else if (!pieces[i].trimmed().isEmpty() || (i > 0 && i + 1 < pieces.size() && pieces[i].isEmpty())) {
            // Text outside the quotes, or two names run together ("a""b").
            return std::nullopt;
        }
    }
    return names;
}

namespace {

QLineEdit *TypedNameEdit(const QFileDialog &dialog)
{
    // Only Qt's own dialog has the field; a platform's dialog reads its names itself.
    return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// The entry a typed text names as it stands: absolute, "~/" for the home folder, else in the
// dialog's folder.
QFileInfo TypedEntry(const QFileDialog &dialog, const QString &typed)
{
    if (typed.isEmpty())
        return {};
    QString path = typed;
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    return QFileInfo(QDir::cleanPath(dialog.directory().absoluteFilePath(path)));
}

// Whether the dialog accepts the entry as its choice.
bool AcceptsEntry(const QFileDialog &dialog, const QFileInfo &entry)
{
    if (!entry.exists())
        return false;
    if (dialog.fileMode() == QFileDialog::Directory)
        return entry.isDir();
    return true;
}

// The model's index of an existing entry. The model leaves out what its filters hide (a hidden
// folder, a file outside the chosen type) once it has listed the entry's folder - as it has the
// dialog's own folder, and the folders on a typed path, which the name field's completion lists.
// Such an entry is listed for the moment: the dialog goes to the entry's folder (the model's sort,
// which applies its filters, covers only the folder shown), the filters let every entry through
// while the model sorts again, and are put back at once (they apply again from the next turn of
// the event loop, after the accept this serves).
QModelIndex ListedIndex(QFileDialog &dialog, QFileSystemModel &files, const QFileInfo &entry)
{
    const QModelIndex index = files.index(entry.absoluteFilePath());
    if (index.isValid())
        return index;
    if (QDir(files.rootPath()) != entry.absoluteDir())
        dialog.setDirectory(entry.absolutePath());
    const QDir::Filters filters = files.filter();
    const bool nameFilterDisables = files.nameFilterDisables();
    files.setFilter(filters | QDir::Hidden | QDir::System);
    files.setNameFilterDisables(true);
    // The dialog's model sorts as its detail view's header shows.
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (const auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        column = tree->header()->sortIndicatorSection();
        order = tree->header()->sortIndicatorOrder();
    }
    files.sort(column, order);
    files.setFilter(filters);
    files.setNameFilterDisables(nameFilterDisables);
    return files.index(entry.absoluteFilePath());
}

// Makes the entry the selection of the dialog's view, which selectedFiles() reads before the
// typed text.
bool SelectEntry(QFileDialog &dialog, const QFileInfo &entry)
{
    auto *view = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (!view || !view->selectionModel())
        return false;
    auto *proxy = qobject_cast<QAbstractProxyModel *>(view->model());
    auto *files = qobject_cast<QFileSystemModel *>(proxy ? proxy->sourceModel() : view->model());
    if (!files)
        return false;
    QModelIndex index = ListedIndex(dialog, *files, entry);
    if (proxy)
        index = proxy->mapFromSource(index);
    if (!index.isValid())
        return false;
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QStringList selected = dialog.selectedFiles();
    return selected.size() == 1 && QFileInfo(selected.front()) == entry;
}

// Why the typed entry cannot be chosen: it is not there, or (in a folder chooser) it is a file.
QString RefusalText(const QFileDialog &dialog, const QString &typed, const QFileInfo &entry)
{
    const bool folders = dialog.fileMode() == QFileDialog::Directory;
    if (entry.exists() && folders && !entry.isDir())
        return QStringLiteral("%1\nThis is a file, not a folder.\nChoose a folder.").arg(typed);
    return folders ? QStringLiteral("%1\nFolder not found.\nCheck that the folder name is right.").arg(typed)
                   : QStringLiteral("%1\nFile not found.\nCheck that the file name is right.").arg(typed);
}

} // namespace

bool HoldForQuoteInTypedName(QFileDialog &dialog)
{
    if (RefuseQuoteInSaveName(dialog))
        return true;
    QLineEdit *edit = TypedNameEdit(dialog);
    if (!edit || dialog.acceptMode() == QFileDialog::AcceptSave)
        return false;
    const QString typed = edit->text();
    if (!typed.contains(QLatin1Char('"')))
        return false;
    const QFileInfo entry = TypedEntry(dialog, typed);
    if (entry.exists() && entry.isDir() && dialog.fileMode() != QFileDialog::Directory) {
        // As Qt does with a folder typed into an open dialog: it opens there.
        dialog.setDirectory(entry.absoluteFilePath());
        edit->clear();
        return true;
    }
    if (AcceptsEntry(dialog, entry) && SelectEntry(dialog, entry))
        return false;
    if (!entry.exists()) {
        // Qt's own list form names what the user picked: Qt reads it.
        const std::optional<QStringList> names = QuotedNameList(typed);
        const bool several = dialog.fileMode() == QFileDialog::ExistingFiles;
        if (names && (several || names->size() == 1))
            return false;
    }
    ShowMessageBox(RefusalText(dialog, typed, entry), dialog.windowTitle(), MB_OK | MB_ICONWARNING, &dialog);
    return true;
}

void EnableAcceptForQuotedNames(QFileDialog &dialog)
{
    QLineEdit *edit = TypedNameEdit(dialog);
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!edit || !buttons)
        return;
    // Connected after Qt's own handler of the same signal, so this has the last word.
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, [&dialog, buttons](const QString &typed) {
        if (dialog.acceptMode() == QFileDialog::AcceptSave || !typed.contains(QLatin1Char('"')))
            return;
        QPushButton *accept = buttons->button(QDialogButtonBox::Open);
        if (accept && !accept->isEnabled() && AcceptsEntry(dialog, TypedEntry(dialog, typed)))
            accept->setEnabled(true);
    });
}

StandardFileDialog::StandardFileDialog(QWidget *parent, const QString &caption, const QString &directory,
                                       const QString &filter)
    : QFileDialog(parent, caption, directory, filter)
{
    EnableAcceptForQuotedNames(*this);
}

void StandardFileDialog::accept()
{
    if (!HoldForQuoteInTypedName(*this))
        QFileDialog::accept();
}

QString WrappableMessageText(const QString &text)
{
    // A word longer than this has break opportunities (zero-width spaces) put into it.
    constexpr qsizetype kLongWord = 40;
    constexpr qsizetype kHardBreak = 60;
    const QChar zeroWidthSpace(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype wordStart = 0;
    while (wordStart < text.size()) {
        qsizetype wordEnd = wordStart;
        while (wordEnd < text.size() && !text.at(wordEnd).isSpace())
            ++wordEnd;
        const QStringView word = QStringView(text).mid(wordStart, wordEnd - wordStart);
        if (word.size() <= kLongWord) {
            out += word;
        } else {
            // After each separator of a path, and in any stretch without one.
            qsizetype sinceBreak = 0;
            for (qsizetype i = 0; i < word.size(); ++i) {
                const QChar c = word.at(i);
                out += c;
                ++sinceBreak;
                const bool last = i + 1 == word.size();
                if (!last && (c == QLatin1Char('/') || c == QLatin1Char('\\') || sinceBreak >= kHardBreak)) {
                    out += zeroWidthSpace;
                    sinceBreak = 0;
                }
            }
        }
        // The white space after the word, as it was.
        qsizetype next = wordEnd;
        while (next < text.size() && text.at(next).isSpace())
            ++next;
        out += QStringView(text).mid(wordEnd, next - wordEnd);
        wordStart = next;
    }
    return out;
}

namespace {

struct MessageBoxButton {
    QMessageBox::StandardButton button;
    int id;
};

// The box the real dialogs show for a request, with the program's id of each button.
void SetUpMessageBox(QMessageBox &box, const MessageBoxRequest &request, std::vector<MessageBoxButton> &buttons,
                     int &escapeId)
{
    box.setWindowTitle(request.caption);
    // Texts carry names from job data and the disk: shown as they are, never as markup,
    // and long paths wrap inside the box instead of running past its edge.
    box.setTextFormat(Qt::PlainText);
    box.setText(WrappableMessageText(request.text));
    switch (request.flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }

    switch (request.flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        escapeId = IDCANCEL;
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        escapeId = IDCANCEL;
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        escapeId = IDCANCEL;
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        escapeId = IDOK;
        break;
    }
    QMessageBox::StandardButtons all;
    for (const MessageBoxButton &b : buttons)
        all |= b.button;
    box.setStandardButtons(all);
    // Qt names these three without a mnemonic; the box's keys A, R and I answer them.
    for (const auto &[button, text] : {std::pair{QMessageBox::Abort, "&Abort"},
                                       std::pair{QMessageBox::Retry, "&Retry"},
                                       std::pair{QMessageBox::Ignore, "&Ignore"}})
        if (QAbstractButton *b = box.button(button))
            b->setText(QString::fromLatin1(text));
    const std::size_t def = std::min<std::size_t>((request.flags & MB_DEFMASK) >> 8, buttons.size() - 1);
    box.setDefaultButton(buttons[def].button);
    for (const MessageBoxButton &b : buttons)
        if (b.id == escapeId)
            box.setEscapeButton(b.button);

    if (request.flags & (MB_TASKMODAL | MB_SYSTEMMODAL) || !request.parent)
        box.setWindowModality(Qt::ApplicationModal);
    if (request.flags & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Qt sizes the box for its caption in a subwindow's title bar; a window manager's title
    // bar also holds the window's icon and three buttons, and the caption was elided there.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const QFontMetrics fm(QApplication::font());
        const int width = fm.horizontalAdvance(request.caption) + 6 * fm.height();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
}

// The real dialogs.
class QtDialogs final : public Dialogs {
public:
    int MessageBox(const MessageBoxRequest &request) override
    {
        QMessageBox box(parentOrNull(request.parent));
        std::vector<MessageBoxButton> buttons;
        int escapeId = 0;
        SetUpMessageBox(box, request, buttons, escapeId);
        if (request.flags & MB_SETFOREGROUND) {
            box.show();
            box.raise();
            box.activateWindow();
        }
        box.exec();
        const auto pressed = box.standardButton(box.clickedButton());
        for (const MessageBoxButton &b : buttons)
            if (b.button == pressed)
                return b.id;
        return escapeId ? escapeId : buttons.front().id;
    }

    std::optional<FileDialogResult> FileDialog(const FileDialogRequest &request) override
    {
        StandardFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
        switch (request.mode) {
        case FileDialogRequest::OpenFile:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogRequest::OpenFiles:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileDialogRequest::SaveFile:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
            break;
        }
        if (!request.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(request.defaultSuffix);
        if (!request.selectedFilter.isEmpty())
            dialog.selectNameFilter(request.selectedFilter);
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return FileDialogResult{dialog.selectedFiles(), dialog.selectedNameFilter()};
    }

    std::optional<QString> FolderDialog(const FolderDialogRequest &request) override
    {
        StandardFileDialog dialog(request.parent, request.caption, request.directory);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QString folder = dialog.selectedFiles().value(0);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }

    std::optional<QColor> ColorDialog(const ColorDialogRequest &request) override
    {
        const QColor color = QColorDialog::getColor(request.initial, request.parent, request.caption);
        if (!color.isValid())
            return std::nullopt;
        return color;
    }

    bool PrintDialog(const PrintDialogRequest &request) override
    {
        if (!request.printer)
            return false;
        QPrintDialog dialog(request.printer, request.parent);
        if (request.maxPage > 0)
            dialog.setMinMax(request.minPage, request.maxPage);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, request.allowSelection);
        return dialog.exec() == QDialog::Accepted;
    }

private:
    static QWidget *parentOrNull(QWidget *parent) { return parent; }
};


std::atomic<Dialogs *> g_installed{nullptr};

template <class T>
T TakeFront(std::deque<T> &queue, T fallback)
{
    if (!queue.empty()) {
        fallback = std::move(queue.front());
        queue.pop_front();
    }
    return fallback;
}

} // namespace

Dialogs &StandardDialogs()
{
    static QtDialogs dialogs;
    return dialogs;
}

Dialogs &CurrentDialogs()
{
    Dialogs *installed = g_installed.load();
    return installed ? *installed : StandardDialogs();
}

Dialogs *InstallDialogs(Dialogs *dialogs) { return g_installed.exchange(dialogs); }

int RecordingDialogs::MessageBox(const MessageBoxRequest &request)
{
    messageBoxes.push_back(request);
    return TakeFront(messageBoxAnswers, defaultMessageBoxAnswer);
}

std::optional<FileDialogResult> RecordingDialogs::FileDialog(const FileDialogRequest &request)
{
    fileDialogs.push_back(request);
    return TakeFront<std::optional<FileDialogResult>>(fileAnswers, std::nullopt);
}

std::optional<QString> RecordingDialogs::FolderDialog(const FolderDialogRequest &request)
{
    folderDialogs.push_back(request);
    return TakeFront<std::optional<QString>>(folderAnswers, std::nullopt);
}

std::optional<QColor> RecordingDialogs::ColorDialog(const ColorDialogRequest &request)
{
    colorDialogs.push_back(request);
    return TakeFront<std::optional<QColor>>(colorAnswers, std::nullopt);
}

bool RecordingDialogs::PrintDialog(const PrintDialogRequest &request)
{
    printDialogs.push_back(request);
    return TakeFront(printAnswers, false);
}

void RegisterUiWindows()
{
    struct Box {
        const char *name;
        const char *text;
        unsigned flags;
    };
    for (const Box &b : {Box{"Message box", "The job file could not be opened.", MB_OK | MB_ICONEXCLAMATION},
                         Box{"Message box with three buttons", "Save changes to the job?", MB_YESNOCANCEL | MB_ICONQUESTION},
                         Box{"Message box with a long text",
                             "The folder /home/photographer/jobs/2026/spring/Northfield Elementary School/portraits "
                             "could not be read. Check that the disk is connected and try again.",
                             MB_RETRYCANCEL | MB_ICONERROR}}) {
        RegisterWindow(QString::fromLatin1(b.name), WindowKind::Dialog, [b] {
            auto box = std::make_unique<QMessageBox>();
            std::vector<MessageBoxButton> buttons;
            int escapeId = 0;
            MessageBoxRequest request;
            request.text = QString::fromLatin1(b.text);
            request.caption = ApplicationCaption();
            request.flags = b.flags;
            SetUpMessageBox(*box, request, buttons, escapeId);
            return BuiltWindow{nullptr, std::move(box)};
        });
    }
}

} // namespace ui
