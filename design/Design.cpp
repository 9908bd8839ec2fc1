/*
 * Answers what each template kind can do from one table, keeps a template's default image and its
 * two orientation versions, and reads or replaces the text object stored on a design image. Images
 * are loaded on first request and cached while the request matches the mode the template was
 * opened in. Changes to marks, sizes or versions set the modified flag. Switching, making or
 * discarding versions raises DesignTwinChanged last, so that sinks asking the design find its new
 * state.
 */
#include "design/Design.h"

#include "common/MyException.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/TextObject.h"
#include "platform/com/ComError.h"

namespace {

// What a kind can do, one row per kind. The CDesignTemplate queries below read it through GetKind,
// so a new kind needs a row here, a class, and a case in CreateDesignOfKind.
struct DesignKindTraits {
    bool abstractUnits;
    bool kindFlag;
    bool embedded;
    bool mainImage;
    bool versions;
};

// Indexed by kind; kind 3 has no class. A kind either embeds in another page or carries
// cut marks of its own, never both.
constexpr DesignKindTraits kDesignKindTraits[11] = {
    {false, true, false, true, false},   // 0 pack layout
    {true, false, true, true, true},     // 1 pack plate
    {false, false, true, true, true},    // 2 sized pack plate
    {false, false, false, false, false}, // 3 (no class)
    {false, false, false, true, true},   // 4 group
    {false, false, false, true, true},   // 5 composite page
    {true, false, true, true, false},    // 6 composite block
    {true, false, true, true, false},    // 7 composite board
    {false, true, false, true, false},   // 8 subject strip
    {false, true, false, false, false},  // 9 folder header
    {false, false, false, false, false}, // 10 sheet layout
};

const DesignKindTraits &TraitsOfDesignKind(int kind)
{
    // A kind outside the table gets row 3, where every trait is false. SupportsCutMarks negates
    // its trait and so answers true for such a kind.
    return kDesignKindTraits[(kind >= 0 && kind <= 10) ? kind : 3];
}

const QString kUnfeaturedAttribute = QStringLiteral("unfeatured-text");

} // namespace

DesignImagePtr DuplicateDesignImage(const DesignImagePtr &image)
{
    if (!image)
        ThrowComError(E_POINTER);
    // Duplicate's result is asked for its IImage interface; a copy that does not offer it is
    // reported here, so callers never receive null.
    auto copy = QueryInterface<jvqImage::IImage>(image->Duplicate());
    if (!copy)
        ThrowComError(E_NOINTERFACE);
    return copy;
}

CDesign::~CDesign() = default;

DesignImagePtr CDesign::GetCurrentImage(bool)
{
    throw CMyException(E_FAIL, "E_FAIL", "Design", 130);
}

DesignImagePtr CDesign::GetVersion1Image(bool)
{
    throw CMyException(E_FAIL, "E_FAIL", "Design", 131);
}

DesignImagePtr CDesign::GetVersion2Image(bool)
{
    throw CMyException(E_FAIL, "E_FAIL", "Design", 132);
}

CDesignTemplate::CDesignTemplate() = default;

CDesignTemplate::~CDesignTemplate()
{
    // The images are let go before the storage, whatever order the members are declared in.
    m_defaultImage.reset();
    m_version1Image.reset();
    m_version2Image.reset();
    m_storage.reset();
}

bool CDesignTemplate::UsesAbstractUnits() const { return TraitsOfDesignKind(GetKind()).abstractUnits; }
bool CDesignTemplate::KindFlag() const { return TraitsOfDesignKind(GetKind()).kindFlag; }
bool CDesignTemplate::IsEmbeddedKind() const { return TraitsOfDesignKind(GetKind()).embedded; }
bool CDesignTemplate::SupportsCutMarks() const { return !TraitsOfDesignKind(GetKind()).embedded; }
bool CDesignTemplate::HasMainImage() const { return TraitsOfDesignKind(GetKind()).mainImage; }
bool CDesignTemplate::SupportsOrientationVersions() const { return TraitsOfDesignKind(GetKind()).versions; }

// HandOutImage passes this name to LoadImage, so it selects the stored image as well as naming the
// version. A changed string would look for a different entry in existing files.
QString CDesignTemplate::GetVersion1Name() const
{
    return GetKind() == 5 ? QStringLiteral("Rotated") : QStringLiteral("Horizontal");
}

QString CDesignTemplate::GetVersion2Name() const
{
    return GetKind() == 5 ? QStringLiteral("NonRotated") : QStringLiteral("Vertical");
}

// Index 0 is the default image, 1 and 2 the versions. When forEdit matches the template's mode,
// callers share one cached object, so a change made through it is seen by all of them.
DesignImagePtr CDesignTemplate::HandOutImage(int which, bool forEdit)
{
    const QString name = which == 0 ? QStringLiteral("Default") : which == 1 ? GetVersion1Name() : GetVersion2Name();
    // A request in the other mode is loaded anew each time and never cached, so the object handed
    // out is not the one the template holds. For example, asking a template opened for viewing for
    // an editable image leaves its cached view image alone.
    if (forEdit != m_openedForEdit)
        return LoadImage(name, forEdit);
    DesignImagePtr &cache = which == 0 ? m_defaultImage : which == 1 ? m_version1Image : m_version2Image;
    // A load that gives null leaves the cache empty, so the next request tries again.
    if (!cache)
        cache = LoadImage(name, forEdit);
    return cache;
}

DesignImagePtr CDesignTemplate::GetDefaultImage(bool forEdit) { return HandOutImage(0, forEdit); }
DesignImagePtr CDesignTemplate::GetVersion1Image(bool forEdit) { return HandOutImage(1, forEdit); }
DesignImagePtr CDesignTemplate::GetVersion2Image(bool forEdit) { return HandOutImage(2, forEdit); }

DesignImagePtr CDesignTemplate::GetCurrentImage(bool forEdit)
{
    if (m_currentVersion == 1)
        return GetVersion1Image(forEdit);
    if (m_currentVersion == 2)
        return GetVersion2Image(forEdit);
    return GetDefaultImage(forEdit);
}

// Changes only which image GetCurrentImage returns; the template does not become modified. Whether
// versions exist is not checked here, so callers ask HasOrientationVersions first. Opening the
// version already open raises no event.
void CDesignTemplate::OpenVersion1()
{
    if (m_currentVersion == 1)
        return;
    m_currentVersion = 1;
    DesignTwinChanged e;
    FireEvent(e);
}

void CDesignTemplate::OpenVersion2()
{
    if (m_currentVersion == 2)
        return;
    m_currentVersion = 2;
    DesignTwinChanged e;
    FireEvent(e);
}

void CDesignTemplate::SetCutMarks(const CUTMARKS &set)
{
    if (set == m_cutMarks)
        return;
    // The fields are taken singly and the incoming changed flag is ignored: what counts is that
    // this template's set differs from its stream, which WriteCutMarksToStorage checks before
    // writing.
    m_cutMarks.horizontal = set.horizontal;
    m_cutMarks.units = set.units;
    m_cutMarks.marks = set.marks;
    m_cutMarks.changed = true;
    SetModifiedFlag();
}

void CDesignTemplate::SetExtraSizes(const EXTRA_SIZES &set)
{
    if (set == m_extraSizes)
        return;
    m_extraSizes.sizes = set.sizes;
    // Marked here as well as on the template, because the modified flag alone does not say which
    // part changed.
    m_extraSizes.changed = true;
    SetModifiedFlag();
}

void CDesignTemplate::MakeOrientationVersions()
{
    // Looks only at the cached image and loads nothing, so GetDefaultImage must have been called
    // in the template's own mode beforehand.
    if (!m_defaultImage)
        ThrowComError(E_POINTER);
    // Both duplicates are made before any member changes; if the second fails, the template still
    // has its single default image and no versions.
    DesignImagePtr first = DuplicateDesignImage(m_defaultImage);
    DesignImagePtr second = DuplicateDesignImage(m_defaultImage);
    m_version1Image = std::move(first);
    m_version2Image = std::move(second);
    m_defaultImage.reset();
    m_currentVersion = 1;
    m_hasVersions = true;
    SetModifiedFlag();
    DesignTwinChanged e;
    FireEvent(e);
}

void CDesignTemplate::DiscardVersions(bool keepFirst)
{
    // This is a reference to the member, not a second owner, so the duplicate has to be made
    // before the versions are reset below. As in MakeOrientationVersions, the image must already
    // be loaded.
    const DesignImagePtr &kept = keepFirst ? m_version1Image : m_version2Image;
    if (!kept)
        throw CMyException(E_POINTER, "E_POINTER", "Design", keepFirst ? 409 : 431);
    // If duplicating throws, the assignment does not happen and both versions stay in place.
    m_defaultImage = DuplicateDesignImage(kept);
    m_version1Image.reset();
    m_version2Image.reset();
    // Version 0 makes GetCurrentImage return the default image again.
    m_currentVersion = 0;
    m_hasVersions = false;
    SetModifiedFlag();
    DesignTwinChanged e;
    FireEvent(e);
}

void CDesignTemplate::DiscardVersionsKeepFirst() { DiscardVersions(true); }
void CDesignTemplate::DiscardVersionsKeepSecond() { DiscardVersions(false); }

std::shared_ptr<CDesignTemplate> CreateDesignOfKind(int kind)
{
    switch (kind) {
    case 0: return std::make_shared<CDesignPackLayout>();
    case 1: return std::make_shared<CDesignPackPlate>();
    case 2: return std::make_shared<CDesignPackPlateSized>();
    case 4: return std::make_shared<CDesignGroup>();
    case 5: return std::make_shared<CDesignCompositePage>();
    case 6: return std::make_shared<CDesignCompositeBlock>();
    case 7: return std::make_shared<CDesignCompositeBoard>();
    case 8: return std::make_shared<CDesignSubjectStrip>();
    case 9: return std::make_shared<CDesignFolderHeader>();
    case 10: return std::make_shared<CDesignSheetLayout>();
    default: return nullptr;
    }
}

QString DesignKindExtension(int kind)
{
    switch (kind) {
    case 5: return QStringLiteral("cpt");
    case 6: return QStringLiteral("cst");
    case 7: return QStringLiteral("cbt");
    default: return QString();
    }
}

jvqImage::FONT_RECORD DefaultUnfeaturedFontRecord()
{
    jvqImage::FONT_RECORD font;
    font.cbSize = 96;
    font.height = 256;
    font.charSet = 0;
    font.SetFace(QStringLiteral("Times New Roman"));
    return font;
}

std::shared_ptr<jvqImage::TextObject> CreateDefaultUnfeaturedText()
{
    auto text = jvqImage::CreateTextObject();
    if (!text)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", "Design", 308);
    text->SetFont(DefaultUnfeaturedFontRecord());
    // The joined text reads "Unfeatured: [@name|, ]."
    text->SetText(QStringLiteral("Unfeatured") + QStringLiteral(": [@name|, ]."));
    return text;
}

std::shared_ptr<jvqImage::TextObject> GetUnfeaturedTextObject(const std::shared_ptr<jvqImage::IFrameObject> &designImage)
{
    if (!designImage)
        ThrowComError(E_POINTER);
    const Variant value = designImage->GetProperty(kUnfeaturedAttribute);
    // The default text is returned without being stored on the image; a caller that changes it
    // must pass it to SetUnfeaturedTextObject to keep it.
    if (value.IsEmpty())
        return CreateDefaultUnfeaturedText();
    auto text = jvqImage::CreateTextObject();
    if (!text)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", "Design", 338);
    // The string carries the object's saved bytes, not characters, as SetUnfeaturedTextObject
    // wrote them. A value of another type is not read, and the new text object is returned as
    // created.
    if (value.Type() == VT_BSTR)
        text->LoadFromBytes(value.BstrBytes());
    return text;
}

void SetUnfeaturedTextObject(const std::shared_ptr<jvqImage::IFrameObject> &designImage,
                             const std::shared_ptr<jvqImage::TextObject> &text)
{
    if (!designImage)
        ThrowComError(E_POINTER);
    if (!text) {
        // Removing the attribute does not leave the design without a text: the next
        // GetUnfeaturedTextObject finds it empty and returns the default one.
        RemoveImageAttribute(designImage, kUnfeaturedAttribute);
        return;
    }
    designImage->SetProperty(kUnfeaturedAttribute, Variant::ByteBstr(text->SaveToBytes()));
}

void RemoveImageAttribute(const std::shared_ptr<jvqImage::IFrameObject> &object, const QString &name)
{
    if (!object)
        ThrowComError(E_POINTER);
    object->RemoveProperty(name);
}
