#pragma once
// Shared pieces of the design tests: a scratch folder, the dialog double, exception probes
// and a template file written with the real save code.
#include "common/MyException.h"
#include "design/Design.h"
#include "engine/imaging/Container.h"
#include "platform/ui/DialogSeam.h"
#include "tests/support/StoredBytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace design_fixtures {

struct CaughtError {
    bool thrown = false;
    HRESULT hr = 0;
    QString message;
};

inline CaughtError Catch(const std::function<void()> &work)
{
    CaughtError c;
    try {
        work();
    } catch (const CMyException &e) {
        c = {true, e.hr(), e.message()};
    } catch (const ComError &e) {
        c = {true, e.Error(), QString::fromUtf8(e.what())};
    } catch (const std::exception &e) {
        c = {true, 0, QString::fromUtf8(e.what())};
    }
    return c;
}

using storedbytes::FileBytes;

/// Answers the next file dialog with path (nothing: cancelled).
inline void AnswerFileDialog(ui::RecordingDialogs &dialogs, const std::optional<QString> &path)
{
    if (!path) {
        dialogs.fileAnswers.push_back(std::nullopt);
        return;
    }
    ui::FileDialogResult r;
    r.files << *path;
    dialogs.fileAnswers.push_back(r);
}

/// A template of the kind made with New and saved to path through Save As.
inline std::shared_ptr<CDesignTemplate> SaveNewTemplate(int kind, const QString &path,
                                                         const std::function<void(CDesignTemplate &)> &edit = {})
{
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    auto design = CreateDesignOfKind(kind);
    EXPECT_TRUE(design->New());
    if (edit)
        edit(*design);
    AnswerFileDialog(dialogs, path);
    EXPECT_TRUE(design->SaveAs(nullptr));
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << (dialogs.messageBoxes.empty() ? "" : qPrintable(dialogs.messageBoxes[0].text));
    return design;
}

/// Element names below the root of a compound file, as an independent reader lists them.
inline QStringList OleEntries(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import olefile,sys\nf=olefile.OleFileIO(sys.argv[1])\n"
                            "print('\\n'.join(sorted('/'.join(e) for e in f.listdir(streams=True, storages=True))))"),
             path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QByteArray OleStream(const QString &path, const QString &stream)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import olefile,sys\nf=olefile.OleFileIO(sys.argv[1])\nsys.stdout.buffer.write(f.openstream(sys.argv[2]).read())"),
             path, stream});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

} // namespace design_fixtures
