/*
 * Holds chosen canvas objects for pasting, and a ring of composite snapshots for stepping back and
 * forth. Copy turns frames into fractions of their composite, and Paste scales them by the size of
 * the target. In the history, m_oldest, m_newest and m_current are slots of one ring; Record, Undo
 * and Redo move them, and Store or Restore then works on the current slot. Reset has to come
 * first, since the other history calls do nothing on an empty ring. A missing composite or object
 * is thrown as E_POINTER.
 */
#include "screens/designer/DesignClipboard.h"

#include "engine/imaging/ImageParse.h"
#include "engine/imaging/ParseItems.h"
#include "platform/com/ComError.h"

namespace {

[[noreturn]] void ThrowNoObject()
{
    ThrowComError(E_POINTER, QStringLiteral("Designer"), QString(), jvqImage::IID_IImage);
}

std::shared_ptr<jvqImage::IImage> DuplicateComposite(const std::shared_ptr<jvqImage::IImage> &composite)
{
    auto copy = QueryInterface<jvqImage::IImage>(composite->Duplicate());
    if (!copy)
        ThrowNoObject();
    return copy;
}

} // namespace

// ---- clipboard

void CDesignClipboard::Clear()
{
    m_images.clear();
    m_frames.clear();
    m_source.reset();
    m_hasSource = false;
}

bool CDesignClipboard::IsSource(const std::shared_ptr<jvqImage::IImage> &composite) const
{
    // The source is held weakly, so the clipboard does not keep it alive. Once it is gone, lock
    // gives null, which never equals the non-null composite tested before.
    return m_hasSource && composite && m_source.lock() == composite;
}

void CDesignClipboard::Copy(const std::shared_ptr<jvqImage::IImage> &composite, const CParseItemList &selection)
{
    Clear();
    if (!composite)
        ThrowNoObject();
    const jvqImage::TJvqSize size = composite->GetSize();
    for (int i = 0; i < selection.GetSize(); ++i) {
        const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(selection.GetAt(i));
        if (!item || !item->Object())
            ThrowNoObject();
        // Placed frames are in the composite's units whatever the object's own, so the stored
        // fractions place each object where it was shown.
        jvqImage::Frame frame = item->GetPlacedFrame();
        // A cx of 50 in a composite 200 wide is stored as 0.25, and a target 400 wide gets 100.
        // The units field keeps its old value, by which Paste knows that it has to scale. Frames
        // in parent units pass unchanged both ways.
        if (frame.units != jvqImage::UNITS_PARENT) {
            frame.cx /= size.width;
            frame.width /= size.width;
            frame.cy /= size.height;
            frame.height /= size.height;
        }
        m_images.push_back(item->Object());
        m_frames.push_back(frame);
    }
    // Set last, so a copy that throws part way names no source.
    m_source = composite;
    m_hasSource = true;
}

void CDesignClipboard::Paste(const std::shared_ptr<jvqImage::IImage> &target)
{
    if (!target)
        ThrowNoObject();
    const jvqImage::TJvqSize size = target->GetSize();
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        // Always a clone: the stored object may still be a child of its source, or already
        // pasted elsewhere, and one object in two places moves in both.
        const auto clone = m_images[i]->Duplicate();
        jvqImage::Frame frame = m_frames[i];
        if (frame.units != jvqImage::UNITS_PARENT) {
            frame.units = size.units;
            frame.cx *= size.width;
            frame.width *= size.width;
            frame.cy *= size.height;
            frame.height *= size.height;
        }
        target->Add(clone, QString(), frame, jvqImage::Placement{1, frame});
    }
}

// ---- undo

CDesignUndo::CDesignUndo(int depth) : m_depth(depth < 2 ? 2 : depth) {}

// The remainder of a negative number is negative in C++, hence the second step. With 5 slots, -1
// becomes 4 and 5 becomes 0. The ring must not be empty, or this divides by zero.
int CDesignUndo::Wrap(int index) const
{
    const int n = int(m_states.size());
    return ((index % n) + n) % n;
}

int CDesignUndo::HeldStates() const
{
    int held = 0;
    for (const STATE &state : m_states)
        held += state.image ? 1 : 0;
    return held;
}

void CDesignUndo::Store(const std::shared_ptr<jvqImage::IImage> &composite)
{
    STATE &state = m_states[std::size_t(m_current)];
    state.size = composite->GetSize();
    state.image = DuplicateComposite(composite);
    // A new state has no selection until SetSelection gives it one.
    state.selection.reset();
}

void CDesignUndo::Reset(const std::shared_ptr<jvqImage::IImage> &composite)
{
    m_states.clear();
    m_states.resize(std::size_t(m_depth));
    m_oldest = m_newest = m_current = 0;
    if (!composite)
        ThrowNoObject();
    Store(composite);
    m_states[0].selection = std::make_shared<Selection>();
}

void CDesignUndo::Record(const std::shared_ptr<jvqImage::IImage> &composite)
{
    if (m_states.empty())
        return;
    if (!composite)
        ThrowNoObject();
    // At the end of the history the newest slot moves along first. Otherwise the clearing loop
    // below would start just past it and run round the whole ring.
    if (m_current == m_newest)
        m_newest = Wrap(m_current + 1);
    m_current = Wrap(m_current + 1);
    // The ring is full, so the slot about to be written is the oldest and the next one takes over
    // that role. With 3 slots filled and the current one at 2, the new state goes to slot 0 and
    // the oldest becomes 1.
    if (m_current == m_oldest)
        m_oldest = Wrap(m_oldest + 1);
    // Empties the slots from the new state up to the newest, which releases their snapshots. After
    // two undos from slot 2 to slot 0, a new state clears slots 1 and 2 and is stored in 1.
    for (int i = m_current;; i = Wrap(i + 1)) {
        m_states[std::size_t(i)] = STATE();
        if (i == m_newest)
            break;
    }
    m_newest = m_current;
    Store(composite);
}

void CDesignUndo::SetSelection(const Selection &selection)
{
    if (m_states.empty())
        return;
    m_states[std::size_t(m_current)].selection = std::make_shared<Selection>(selection);
}

const CDesignUndo::Selection *CDesignUndo::GetSelection() const
{
    if (m_states.empty())
        return nullptr;
    return m_states[std::size_t(m_current)].selection.get();
}

void CDesignUndo::Undo(const std::shared_ptr<jvqImage::IImage> &composite)
{
    if (!CanUndo())
        return;
    m_current = Wrap(m_current - 1);
    Restore(composite);
}

void CDesignUndo::Redo(const std::shared_ptr<jvqImage::IImage> &composite)
{
    if (!CanRedo())
        return;
    m_current = Wrap(m_current + 1);
    Restore(composite);
}

void CDesignUndo::Restore(const std::shared_ptr<jvqImage::IImage> &live)
{
    const STATE &state = m_states[std::size_t(m_current)];
    if (!live || !state.image)
        ThrowNoObject();
    // The children come from a fresh duplicate: handing out the snapshot's own objects would
    // let an in-place edit after the restore rewrite the stored state.
    const auto snapshot = DuplicateComposite(state.image);
    // The live composite stays the same object and only its content is exchanged, so whoever holds
    // it sees the restored state.
    live->RemoveAll();
    // Null when the live object is of another type. Children with registered names are then added
    // in the ordinary way.
    auto *liveComposite = dynamic_cast<jvqImage::CompositeImage *>(live.get());
    for (int i = 0; i < snapshot->GetCount(); ++i) {
        if (snapshot->IsRegisteredName(i) && liveComposite) {
            liveComposite->AddRegisteredName(snapshot->GetItemName(i), snapshot->GetItem(i));
            continue;
        }
        live->Add(snapshot->GetItem(i), snapshot->GetItemName(i), snapshot->GetItemFrame(i),
                  snapshot->GetItemPlacement(i));
    }
    live->SetSize(state.size);
}
