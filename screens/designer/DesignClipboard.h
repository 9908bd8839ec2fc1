#pragma once
// The designer's editing history of the composite on the canvas: an in-process clipboard of
// objects and an undo ring of whole-composite snapshots. Neither is the system clipboard nor
// is ever saved.
//
// The clipboard holds the copied objects themselves, with their frames as fractions of the
// composite they came from, and pastes clones, so no two places ever share one object. The
// undo ring restores from a fresh duplicate of its snapshot, so later in-place edits of the
// restored objects never reach the stored state.
//
// UI thread only. Failures of the imaging engine pass on as ComError.

#include "engine/imaging/Container.h"

#include <memory>
#include <vector>

class CParseItemList;

class CDesignClipboard
{
public:
    /// Replaces the content with the selected objects of the composite (an empty selection
    /// empties it, and the composite is still remembered as the source).
    void Copy(const std::shared_ptr<jvqImage::IImage> &composite, const CParseItemList &selection);
    /// Adds clones of the content to the composite as new children, scaled to its size.
    void Paste(const std::shared_ptr<jvqImage::IImage> &target);
    void Clear();

    bool IsEmpty() const { return m_images.empty(); }
    /// Whether the content was copied from this composite.
    bool IsSource(const std::shared_ptr<jvqImage::IImage> &composite) const;

private:
    std::weak_ptr<jvqImage::IImage> m_source;
    bool m_hasSource = false;
    std::vector<std::shared_ptr<jvqImage::IFrameObject>> m_images;
    std::vector<jvqImage::Frame> m_frames;
};

class CDesignUndo
{
public:
    /// The selection of a state: indices into the canvas's item list (0 the page).
    using Selection = std::vector<int>;

    explicit CDesignUndo(int depth);

    /// A new history whose only state is the composite as it is, with no object selected.
    /// ComError E_POINTER for no composite, after the old states were released.
    void Reset(const std::shared_ptr<jvqImage::IImage> &composite);
    /// Adds a state after the current one; states that could have been redone are dropped,
    /// and a full ring drops its oldest.
    void Record(const std::shared_ptr<jvqImage::IImage> &composite);
    void SetSelection(const Selection &selection);
    /// The current state's selection, or null (also before the first Reset).
    const Selection *GetSelection() const;

    bool CanUndo() const { return !m_states.empty() && m_current != m_oldest; }
    bool CanRedo() const { return !m_states.empty() && m_current != m_newest; }
    void Undo(const std::shared_ptr<jvqImage::IImage> &composite);
    void Redo(const std::shared_ptr<jvqImage::IImage> &composite);

    /// States that hold a snapshot (for checking that released states let go of theirs).
    int HeldStates() const;

private:
    struct STATE {
        jvqImage::TJvqSize size{jvqImage::UNITS_PARENT, 1, 1, 0};
        std::shared_ptr<jvqImage::IImage> image;
        std::shared_ptr<Selection> selection;
    };

    int Wrap(int index) const;
    void Store(const std::shared_ptr<jvqImage::IImage> &composite);
    void Restore(const std::shared_ptr<jvqImage::IImage> &composite);

    int m_depth;
    int m_oldest = 0, m_newest = 0, m_current = 0;
    std::vector<STATE> m_states;
};
