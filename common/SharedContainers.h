#pragma once
// Copy-on-write containers: a small handle over a counted body, so that copying a list
// (into an event, a subject set, a settings record) costs one count increment and the
// elements are copied only when a holder writes to a body that others share.
//
// Threads: a handle is used by one thread at a time. The count is atomic, so handles
// that share a body may live on different threads (a worker takes a copy of an id list
// and releases it when done); writing through two handles at once still needs the
// usual care, as for any container.

#include "common/BulkMemory.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <set>
#include <span>
#include <type_traits>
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

// What a TSharedArray's body holds besides its elements when its user asks for nothing.
struct NoHead
{
};

} // namespace qv_cow_detail

/// Copy-on-write array whose elements live in the counted body itself: one allocation for a
/// holder's elements where a handle over a std::vector takes two (the body, then the
/// vector's buffer), for records that each hold a few elements and are made by the hundred
/// thousand (a job's detail values). An empty array holds no body. Elements are moved
/// with noexcept moves; a write that fails (out of memory, a throwing copy) leaves the
/// array as it was.
/// A body made while a bulk::PieceBlockScope is open on the thread (a job's open) lies side by
/// side with the others in the scope's blocks.
///
/// The body may hold one more object before the elements, the head (a handle to data the
/// elements go with, such as a list shared by many arrays): it is copied with the elements
/// when a write parts a shared body, and costs nothing when it is the default, empty one.
template <class T, class H = qv_cow_detail::NoHead>
class TSharedArray
{
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));
    static_assert(std::is_nothrow_default_constructible_v<H> && std::is_nothrow_copy_assignable_v<H> &&
                  std::is_nothrow_move_assignable_v<H>);
    static_assert(alignof(H) <= alignof(std::max_align_t));

public:
    TSharedArray() noexcept = default;
    TSharedArray(const TSharedArray &other) noexcept : m_body(other.m_body)
    {
        if (m_body)
            m_body->refs.fetch_add(1, std::memory_order_relaxed);
    }
    TSharedArray(TSharedArray &&other) noexcept : m_body(std::exchange(other.m_body, nullptr)) {}
    TSharedArray &operator=(const TSharedArray &other) noexcept
    {
        if (m_body != other.m_body) {
            if (other.m_body)
                other.m_body->refs.fetch_add(1, std::memory_order_relaxed);
            Release(std::exchange(m_body, other.m_body));
        }
        return *this;
    }
    TSharedArray &operator=(TSharedArray &&other) noexcept
    {
        if (this != &other)
            Release(std::exchange(m_body, std::exchange(other.m_body, nullptr)));
        return *this;
    }
    ~TSharedArray() { Release(m_body); }

    std::span<const T> Items() const { return m_body ? std::span<const T>(Data(m_body), m_body->size) : std::span<const T>(); }
    std::size_t size() const { return m_body ? m_body->size : 0; }
    bool empty() const { return size() == 0; }

    /// The head of the body; a default one when there is no body.
    const H &Head() const
    {
        static const H none{};
        return m_body ? m_body->head : none;
    }
    /// The head, in a body of this array's own (one is made when there is none).
    H &HeadForWrite() { return Own(size())->head; }

    /// Room for count elements in a body of this array's own.
    void Reserve(std::size_t count) { Own(count); }
    /// The element at index, in a body of this array's own; index < size().
    T &ItemForWrite(std::size_t index) { return Data(Own(size()))[index]; }
    /// A new element at index (index <= size()); the ones from index on move up one place.
    template <class... Args>
    T &Emplace(std::size_t index, Args &&...args)
    {
        T item(std::forward<Args>(args)...);
        const std::size_t count = size();
        Own(count + 1);
        T *data = Data(m_body);
        if (index == count) {
            ::new (static_cast<void *>(data + count)) T(std::move(item));
        } else {
            ::new (static_cast<void *>(data + count)) T(std::move(data[count - 1]));
            std::move_backward(data + index, data + count - 1, data + count);
            data[index] = std::move(item);
        }
        ++m_body->size;
        return data[index];
    }
    /// Removes the element at index (index < size()).
    void Erase(std::size_t index)
    {
        T *data = Data(Own(size()));
        const std::size_t count = m_body->size;
        std::move(data + index + 1, data + count, data + index);
        data[count - 1].~T();
        --m_body->size;
    }
    /// Drops this array's hold on its body: the array is empty.
    void Clear() noexcept { Release(std::exchange(m_body, nullptr)); }

    /// Holders of the body (0 when there is none); for tests and diagnostics.
    std::int32_t RefCount() const { return m_body ? m_body->refs.load(std::memory_order_relaxed) : 0; }
    bool SharesBodyWith(const TSharedArray &other) const { return m_body != nullptr && m_body == other.m_body; }
    /// Elements the body has room for (0 when there is none); for tests and diagnostics.
    std::size_t Capacity() const { return m_body ? m_body->capacity : 0; }

    friend bool operator==(const TSharedArray &a, const TSharedArray &b)
    {
        const auto x = a.Items();
        const auto y = b.Items();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }

private:
    // The count, then the elements from the first multiple of T's alignment after it.
    struct Header
    {
        std::atomic<std::int32_t> refs{1};
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
        std::uint32_t block = 0; // where the body lies (bulk::TakePiece's number)
        [[no_unique_address]] H head{};
    };
    static constexpr std::size_t kItemsAt = (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);

    static T *Data(Header *body) { return std::launder(reinterpret_cast<T *>(reinterpret_cast<char *>(body) + kItemsAt)); }
    static const T *Data(const Header *body) { return Data(const_cast<Header *>(body)); }

    static Header *Allocate(std::size_t capacity)
    {
        if (capacity > std::numeric_limits<std::uint32_t>::max() || capacity > (std::numeric_limits<std::size_t>::max() - kItemsAt) / sizeof(T))
            throw std::bad_alloc();
        constexpr std::size_t align = std::max(alignof(Header), alignof(T));
        std::uint32_t block = 0;
        auto *body = ::new (bulk::TakePiece(kItemsAt + capacity * sizeof(T), align, block)) Header;
        body->capacity = std::uint32_t(capacity);
        body->block = block;
        return body;
    }
    static void Free(Header *body) noexcept
    {
        T *data = Data(body);
        std::destroy(data, data + body->size);
        const std::uint32_t block = body->block;
        body->~Header();
        bulk::GivePiece(body, block);
    }
    static void Release(Header *body) noexcept
    {
        if (body && body->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Free(body);
    }

    // The body, made this array's own with room for at least capacity elements: a shared
    // body is copied, a full one moved into a larger one.
    Header *Own(std::size_t capacity)
    {
        const bool shared = m_body && m_body->refs.load(std::memory_order_acquire) != 1;
        if (m_body && !shared && capacity <= m_body->capacity)
            return m_body;
        const std::size_t count = size();
        std::size_t room = std::max(capacity, count);
        if (!shared && m_body)
            room = std::max(room, std::size_t(m_body->capacity) * 2); // growing one at a time
        Header *fresh = Allocate(room);
        T *to = Data(fresh);
        if (m_body) {
            T *from = Data(m_body);
            if (shared) {
                fresh->head = m_body->head;
                try {
                    for (; fresh->size < count; ++fresh->size)
                        ::new (static_cast<void *>(to + fresh->size)) T(from[fresh->size]);
                } catch (...) {
                    Free(fresh);
                    throw;
                }
            } else {
                fresh->head = std::move(m_body->head);
                for (; fresh->size < count; ++fresh->size)
                    ::new (static_cast<void *>(to + fresh->size)) T(std::move(from[fresh->size]));
            }
        }
        Release(std::exchange(m_body, fresh));
        return m_body;
    }

    Header *m_body = nullptr;
};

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
