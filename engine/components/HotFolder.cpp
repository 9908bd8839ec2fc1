/*
 * Turns a print job into files in one folder, using a list of pending files that the job's calls
 * share. StartJob settles the folder, OutputFile reserves a final name and hands out a temporary
 * path, FileDone marks that path as written or forgets it, and EndJob renames the written files or
 * deletes them. The rest stores the settings, reports them to the print engine, and moves them to
 * and from a property bag.
 */
#include "engine/components/HotFolder.h"

#include "common/CleanFileName.h"
#include "common/ComponentRegistry.h"
#include "engine/components/HotFolderSetupDlg.h"
#include "engine/imaging/ImageCodecs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

namespace components {

namespace {

// Win32 codes the component reports its file failures with.
constexpr std::uint32_t kHotFolderPathNotFound = 3;
constexpr std::uint32_t kHotFolderWriteFault = 29;
// Room left for " (n)" and the extension in a file name of at most 255 bytes.
constexpr int kHotFolderTitleBytes = 200;

// QFileInfo::exists follows links and is false for one whose target is gone, so the link test
// makes such a name count as taken too.
bool HotFolderExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString HotFolderFile(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

} // namespace

// A component released in the middle of a job removes its temporary files here.
HotFolderDump::~HotFolderDump()
{
    DropPending();
}

HRESULT HotFolderDump::Fail(HRESULT hr, const QString &description)
{
    m_error = description;
    return hr;
}

void HotFolderDump::DropPending()
{
    for (const PendingFile &file : m_pending)
        QFile::remove(file.temp);
    m_pending.clear();
}

// Looks at the pending list as well as the disk, because final names don't exist on disk until
// EndJob. Two pages titled "A" in one job thus get "A" and "A (2)", each with the extension.
bool HotFolderDump::NameTaken(const QString &path) const
{
    if (HotFolderExists(path))
        return true;
    for (const PendingFile &file : m_pending)
        if (file.final == path || file.temp == path)
            return true;
    return false;
}

HRESULT HotFolderDump::GetOutputFormat(BITMAPDUMP_OUTPUT_FORMAT *format)
{
    if (!format)
        return E_POINTER;
    m_error.clear();
    format->format = std::uint16_t(m_props.format);
    format->dpi = std::uint16_t(m_props.dpi);
    format->quality = std::uint16_t(m_props.quality);
    format->reserved = 0;
    return S_OK;
}

HRESULT HotFolderDump::StartJob(const QString &, const QString &)
{
    m_error.clear();
    // A previous job that never reached EndJob may still have files pending.
    DropPending();
    // The job works on its own copy, so changing the settings halfway doesn't split its files over
    // two folders.
    m_jobFolder = m_props.folder;
    if (m_jobFolder.trimmed().isEmpty())
        return Fail(HRESULT_FROM_WIN32(kHotFolderPathNotFound), QStringLiteral("No hot folder is set up."));
    // mkpath also creates missing parent folders and succeeds when the folder is already there.
    if (!QDir().mkpath(m_jobFolder))
        return Fail(HRESULT_FROM_WIN32(kHotFolderPathNotFound),
                    QStringLiteral("Cannot create the hot folder %1.").arg(QDir::toNativeSeparators(m_jobFolder)));
    return S_OK;
}

HRESULT HotFolderDump::StartPage(const QString &, int)
{
    m_error.clear();
    return S_OK;
}

HRESULT HotFolderDump::OutputFile(const QString &, const QString &fileTitle, const QString &, float, float, int,
                                  QString *path)
{
    if (!path)
        return E_POINTER;
    m_error.clear();
    if (m_jobFolder.isEmpty())
        return Fail(E_UNEXPECTED, QStringLiteral("The hot folder job has not started."));
    // Job text names the file: it is made one plain name inside the folder.
    const QString base = CutToUtf8Bytes(CleanFileName(fileTitle), kHotFolderTitleBytes);
    const QString ext = jvqImage::FormatFileExtension(m_props.format, jvqImage::ExtensionUse::HotFolder);
    QString final = HotFolderFile(m_jobFolder, base + QLatin1Char('.') + ext);
    for (int n = 2; NameTaken(final); ++n)
        final = HotFolderFile(m_jobFolder, QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(ext));
    QString temp;
    do {
        // The random number is padded to 16 hex digits, so 255 becomes 00000000000000ff.
        temp = HotFolderFile(m_jobFolder, QStringLiteral(".~hotfolder-%1.%2")
                                              .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                                              .arg(ext));
    } while (NameTaken(temp));
    // Both names are checked before the entry is recorded, so a refused file leaves nothing
    // pending.
    if (!IsPathInsideFolder(m_jobFolder, final) || !IsPathInsideFolder(m_jobFolder, temp))
        return Fail(HRESULT_FROM_WIN32(kHotFolderPathNotFound),
                    QStringLiteral("The file %1 would leave the hot folder.").arg(QDir::toNativeSeparators(final)));
    // The entry starts as not done; unless FileDone reports success for it, even a committing
    // EndJob deletes the file.
    m_pending.push_back({temp, final, false});
    *path = temp;
    return S_OK;
}

// Finds the entry by comparing path text, so the caller must pass back exactly the string
// OutputFile gave. After a failure report the entry is gone, and a second report for it returns
// E_INVALIDARG.
HRESULT HotFolderDump::FileDone(const QString &path, int ok)
{
    m_error.clear();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->temp != path)
            continue;
        if (ok) {
            it->done = true;
        } else {
            QFile::remove(it->temp);
            // The erase invalidates the iterator; the return that follows keeps the loop from
            // using it again.
            m_pending.erase(it);
        }
        return S_OK;
    }
    return Fail(E_INVALIDARG, QStringLiteral("The file %1 is not one of this job's.").arg(QDir::toNativeSeparators(path)));
}

HRESULT HotFolderDump::EndPage(int)
{
    return S_OK;
}

// Delivers files in the order they were handed out. After the first failed rename the remaining
// files are deleted and that error is returned, while files already renamed stay in the folder.
HRESULT HotFolderDump::EndJob(int commit)
{
    m_error.clear();
    if (!commit) {
        DropPending();
        return S_OK;
    }
    std::vector<PendingFile> files;
    // The swap leaves the member list empty whatever happens below, so no later clean-up touches
    // these files.
    files.swap(m_pending);
    HRESULT result = S_OK;
    for (const PendingFile &file : files) {
        if (!file.done || FAILED(result)) {
            QFile::remove(file.temp);
            continue;
        }
        // Something may have taken the name since: the next free one then.
        QString final = file.final;
        // The name is split at its last dot and numbered afresh. If "A (2).jpg" has been taken
        // meanwhile, the file becomes "A (2) (2).jpg".
        const QFileInfo info(final);
        const QString base = info.completeBaseName();
        for (int n = 2; HotFolderExists(final) && n < 10000; ++n)
            final = HotFolderFile(m_jobFolder, QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(info.suffix()));
        // QFile::rename refuses to overwrite, so a name taken just after the check, or still taken
        // when the numbers run out, ends as a failure and not as a replaced file.
        if (!QFile::rename(file.temp, final)) {
            QFile::remove(file.temp);
            result = Fail(HRESULT_FROM_WIN32(kHotFolderWriteFault),
                          QStringLiteral("Cannot deliver %1 to the hot folder.").arg(QDir::toNativeSeparators(final)));
        }
    }
    return result;
}

HRESULT HotFolderDump::GetMedia(BITMAPDUMP_MEDIA *media)
{
    if (!media)
        return E_POINTER;
    *media = BITMAPDUMP_MEDIA();
    if (m_props.medium > 0) {
        media->rollWidth = float(m_props.medium);
        media->mode = RollLimitsWidth;
    }
    return S_OK;
}

HRESULT HotFolderDump::Setup(QWidget *parent)
{
    HotFolderSetupDlg dlg(m_props, parent);
    // S_FALSE also passes SUCCEEDED, so a caller that must tell Cancel from OK has to compare with
    // S_OK.
    if (dlg.exec() != QDialog::Accepted)
        return S_FALSE;
    m_props = dlg.Result();
    return S_OK;
}

HRESULT HotFolderDump::GetColorProfile(QString *profile)
{
    if (!profile)
        return E_POINTER;
    *profile = m_props.profile;
    return S_OK;
}

HRESULT HotFolderDump::SetColorProfile(const QString &profile)
{
    m_props.profile = profile;
    return S_OK;
}

HRESULT HotFolderDump::GetFormatSettings(Variant *settings)
{
    if (!settings)
        return E_POINTER;
    *settings = Variant();
    return S_OK;
}

// Kernel and strength are filled in even when sharpening is off, so the first value decides
// whether they apply.
HRESULT HotFolderDump::GetSharpening(std::int16_t *on, std::int16_t *kernel, std::int16_t *strength)
{
    if (!on || !kernel || !strength)
        return E_POINTER;
    *on = m_props.sharpen ? 1 : 0;
    *kernel = std::int16_t(m_props.kernel);
    *strength = std::int16_t(m_props.strength);
    return S_OK;
}

HRESULT HotFolderDump::GetClassID(CLSID *clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_HotFolderDump;
    return S_OK;
}

// Reads into fresh defaults and replaces the current settings only at the end. A property that is
// missing, of another type or out of range keeps its default and isn't an error: a DPI of 0 gives
// 300.
HRESULT HotFolderDump::Load(IPropertyBag *bag, IErrorLog *errorLog)
{
    if (!bag)
        return E_POINTER;
    const auto readText = [&](const char *name, QString &value) {
        // The variant goes in already typed, which is how a property bag is told the type wanted.
        Variant v;
        v.SetBstr(QString());
        if (SUCCEEDED(bag->Read(QString::fromLatin1(name), &v, errorLog)) && v.Type() == VT_BSTR)
            value = v.Text();
    };
    const auto readInt = [&](const char *name, int &value, int low, int high) {
        Variant v;
        v.SetI4(value);
        if (SUCCEEDED(bag->Read(QString::fromLatin1(name), &v, errorLog)) && v.Type() == VT_I4 && v.lVal() >= low
            && v.lVal() <= high)
            value = v.lVal();
    };
    Properties p;
    readText("Folder", p.folder);
    readInt("Format", p.format, 0, 0xFFFF);
    readInt("DPI", p.dpi, 1, 0xFFFF);
    readInt("Quality", p.quality, 0, 100);
    // The roll width is kept as text in the "C" locale: the bag stores no floating values.
    QString mediumText;
    readText("Medium", mediumText);
    bool numeric = false;
    const double medium = QLocale::c().toDouble(mediumText.trimmed(), &numeric);
    // Text such as "nan" or "inf" can parse as a number, but fails these comparisons and leaves
    // the width at 0.
    if (numeric && medium >= 0 && medium < 1000)
        p.medium = medium;
    readText("Profile", p.profile);
    int sharpen = 0;
    readInt("Sharpen", sharpen, 0, 1);
    p.sharpen = sharpen != 0;
    readInt("SharpenKernel", p.kernel, 3, 7);
    readInt("SharpenStrength", p.strength, 0, 1000);
    m_props = p;
    return S_OK;
}

// Writes every setting whatever the two flags say.
HRESULT HotFolderDump::Save(IPropertyBag *bag, bool, bool)
{
    if (!bag)
        return E_POINTER;
    const auto write = [&](const char *name, Variant v) { return bag->Write(QString::fromLatin1(name), &v); };
    HRESULT hr = S_OK;
    // The list's elements are evaluated in order, and one failed write doesn't stop the others;
    // the first failure is what gets returned.
    const HRESULT results[] = {
        write("Folder", Variant(m_props.folder)),
        write("Format", Variant(std::int32_t(m_props.format))),
        write("DPI", Variant(std::int32_t(m_props.dpi))),
        write("Quality", Variant(std::int32_t(m_props.quality))),
        write("Medium", Variant(QLocale::c().toString(m_props.medium, 'g', 9))),
        write("Profile", Variant(m_props.profile)),
        write("Sharpen", Variant(std::int32_t(m_props.sharpen ? 1 : 0))),
        write("SharpenKernel", Variant(std::int32_t(m_props.kernel))),
        write("SharpenStrength", Variant(std::int32_t(m_props.strength))),
    };
    for (HRESULT r : results)
        if (FAILED(r) && SUCCEEDED(hr))
            hr = r;
    return hr;
}

void RegisterHotFolderComponent()
{
    ComponentClass c;
    c.clsid = CLSID_HotFolderDump;
    c.name = QStringLiteral("Hot folder");
    c.progId = QStringLiteral("Quorvantelle.HotFolder.1");
    c.categories = {CATID_BitmapDumpTargets};
    // Each call makes a new object with default settings. Going through IBitmapDump settles which
    // interface base supplies the IUnknown.
    c.factory = [] { return std::static_pointer_cast<IUnknown>(std::static_pointer_cast<IBitmapDump>(std::make_shared<HotFolderDump>())); };
    ComponentRegistry::Instance().Register(std::move(c));
}

} // namespace components
