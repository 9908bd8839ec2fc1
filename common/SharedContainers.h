#pragma once
// Copy-on-write containers: a small handle over a counted body, so that copying a list
// (into an event, a subject set, a settings record) costs one count increment and the
// elements are copied only when a holder writes to a body that others share.
//
// Threads: a handle is used by one thread at a time. The count is atomic, so handles
// that share a body may live on different threads (a worker takes a copy of an id list
// and releases it when done); writing through two handles at once still needs the
// usual care, as for any container.

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace qv_cow_detail {

// The counted body of a handle: the container and the number of handles pointing at it.
template <class Container>
struct Body
{
    Container items;
    std::atomic<std::int32_t> refs{1};

    Body() = default;
    explicit Body(const Container &other) : items(other) {}
};

// Shared handle logic of TSharedVector and TSharedSet.
template <class Container>
class SharedHandle
{
public:
    using BodyType = Body<Container>;

    SharedHandle() noexcept = default;
    SharedHandle(const SharedHandle &other) noexcept : bits(other.bits)
    {
        if (BodyType *b = body())
            b->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedHandle(SharedHandle &&other) noexcept : bits(other.bits) { other.bits &= kNotShareable; }
    SharedHandle &operator=(const SharedHandle &other) noexcept
    {
        if (body() == other.body())
            return *this;
        if (BodyType *b = other.body())
            b->refs.fetch_add(1, std::memory_order_relaxed);
        Release();
        SetBody(other.body());
        return *this;
    }
    SharedHandle &operator=(SharedHandle &&other) noexcept
    {
        if (this != &other) {
            Release();
            SetBody(other.body());
            other.bits &= kNotShareable;
        }
        return *this;
    }
    ~SharedHandle() { Release(); }

    /// The body's elements for reading; makes an empty body when there is none yet.
    const Container &GetForRead()
    {
        if (!body())
            SetBody(new BodyType);
        return body()->items;
    }
    /// The elements for reading, without making a body (an empty handle reads as empty).
    const Container &GetForRead() const
    {
        static const Container empty;
        const BodyType *b = body();
        return b ? b->items : empty;
    }
    /// A body that only this handle uses: a shared body is copied first. On out of memory
    /// the handle keeps its old body.
    Container &GetForWrite()
    {
        if (!body()) {
            SetBody(new BodyType);
        } else if (IsShareable() && body()->refs.load(std::memory_order_acquire) != 1) {
            auto *fresh = new BodyType(body()->items);
            Release();
            SetBody(fresh);
        }
        return body()->items;
    }

    std::size_t size() const { return body() ? body()->items.size() : 0; }
    bool empty() const { return size() == 0; }
    auto begin() const { return GetForRead().begin(); }
    auto end() const { return GetForRead().end(); }

    /// Handles of the body (0 when there is none); for tests and diagnostics.
    std::int32_t RefCount() const { return body() ? body()->refs.load(std::memory_order_relaxed) : 0; }
    bool HasBody() const { return body() != nullptr; }
    bool SharesBodyWith(const SharedHandle &other) const { return body() != nullptr && body() == other.body(); }

    bool IsShareable() const { return (bits & kNotShareable) == 0; }
    void SetShareable(bool value) { bits = value ? bits & ~kNotShareable : bits | kNotShareable; }

private:
    // The body's address and, in its lowest bit (bodies are aligned wider), whether the handle
    // refuses to share: one word a handle, as records hold several (a subject's values and
    // details, an image's) and a large job holds hundreds of thousands of records.
    static constexpr std::uintptr_t kNotShareable = 1;
    static_assert(alignof(BodyType) > 1);

    BodyType *body() const { return reinterpret_cast<BodyType *>(bits & ~kNotShareable); }
    void SetBody(BodyType *b) { bits = reinterpret_cast<std::uintptr_t>(b) | (bits & kNotShareable); }

    void Release() noexcept
    {
        BodyType *b = body();
        if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete b;
        bits &= kNotShareable;
    }

    std::uintptr_t bits = 0;
};

} // namespace qv_cow_detail

/// Copy-on-write vector.
template <class T>
class TSharedVector : public qv_cow_detail::SharedHandle<std::vector<T>>
{
public:
    using Base = qv_cow_detail::SharedHandle<std::vector<T>>;
    using Base::Base;
    TSharedVector() = default;
    TSharedVector(std::initializer_list<T> items)
    {
        if (items.size())
            this->GetForWrite().assign(items);
    }

    const T &operator[](std::size_t index) const { return this->GetForRead()[index]; }
    void push_back(const T &value) { this->GetForWrite().push_back(value); }
    void clear() { this->GetForWrite().clear(); }

    friend bool operator==(const TSharedVector &a, const TSharedVector &b) { return a.GetForRead() == b.GetForRead(); }
};

/// Copy-on-write ordered set.
template <class T, class Compare = std::less<T>>
class TSharedSet : public qv_cow_detail::SharedHandle<std::set<T, Compare>>
{
public:
    using Base = qv_cow_detail::SharedHandle<std::set<T, Compare>>;
    using Base::Base;

    bool contains(const T &value) const { return this->GetForRead().count(value) != 0; }
    bool insert(const T &value) { return this->GetForWrite().insert(value).second; }
    bool erase(const T &value) { return this->GetForWrite().erase(value) != 0; }
    void clear() { this->GetForWrite().clear(); }

    friend bool operator==(const TSharedSet &a, const TSharedSet &b) { return a.GetForRead() == b.GetForRead(); }
};

/// A list of object ids (sometimes names) as it travels between subsystems. Copying shares
/// the body; DeepCopy makes a list that shares nothing (records that hold lists use it in
/// their copy constructors, searches to return lists independent of the document's own).
struct ID_LIST
{
    /// Meaning belongs to the record or event holding the list; 0 for a new or deep-copied list.
    std::int32_t mode = 0;
    TSharedVector<QString> ids;

    ID_LIST() = default;                                  // ConstructEmpty
    ID_LIST(const ID_LIST &other) = default;              // ShareConstruct
    ID_LIST(ID_LIST &&other) noexcept = default;
    explicit ID_LIST(const std::vector<QString> &texts)
    {
        if (!texts.empty())
            ids.GetForWrite() = texts;
    }
    ID_LIST &operator=(const ID_LIST &other)
    {
        mode = other.mode;
        ids = other.ids; // a no-op when both already share one body
        return *this;
    }
    ID_LIST &operator=(ID_LIST &&other) noexcept = default;

    static ID_LIST DeepCopy(const ID_LIST &other)
    {
        ID_LIST copy;
        const auto &source = other.ids.GetForRead();
        if (!source.empty())
            copy.ids.GetForWrite().assign(source.begin(), source.end());
        return copy;
    }

    /// No bounds check: callers stay below size().
    const QString &At(std::size_t index) const { return ids.GetForRead()[index]; }
    std::size_t size() const { return ids.size(); }
    bool empty() const { return ids.empty(); }
    void Add(const QString &id) { ids.GetForWrite().push_back(id); }
    const std::vector<QString> &Items() const { return ids.GetForRead(); }

    friend bool operator==(const ID_LIST &a, const ID_LIST &b) { return a.mode == b.mode && a.ids == b.ids; }
};
