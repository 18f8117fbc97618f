#pragma once
// A counted reference to a playlist item. Copying adds a reference, destroying or resetting
// releases one; assignment takes the new reference before releasing the old one, so a
// reference assigned to itself keeps its item. Compares by pointer.
//
// Threads: a reference object is used by one thread at a time; references to the same item
// may live on any threads.
#include <utility>

#include "pipeline/PlayListItem.h"

class CPlayListItemRef {
public:
    CPlayListItemRef() = default;
    explicit CPlayListItemRef(CPlayListItem* item) : item_(item) {
        if (item_) item_->AddRef();
    }
    CPlayListItemRef(const CPlayListItemRef& other) : CPlayListItemRef(other.item_) {}
    CPlayListItemRef(CPlayListItemRef&& other) noexcept : item_(std::exchange(other.item_, nullptr)) {}
    CPlayListItemRef& operator=(const CPlayListItemRef& other) {
        if (other.item_) other.item_->AddRef();
        CPlayListItem* old = std::exchange(item_, other.item_);
        if (old) old->Release();
        return *this;
    }
    CPlayListItemRef& operator=(CPlayListItemRef&& other) noexcept {
        if (this != &other) {
            CPlayListItem* old = std::exchange(item_, std::exchange(other.item_, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    ~CPlayListItemRef() { Reset(); }

    // A new item of kind T, held by the returned reference.
    template <typename T, typename... Args>
    static CPlayListItemRef Make(Args&&... args) {
        return CPlayListItemRef(new T(std::forward<Args>(args)...));
    }

    void Reset() {
        if (CPlayListItem* old = std::exchange(item_, nullptr)) old->Release();
    }
    CPlayListItem* Get() const { return item_; }
    CPlayListItem* operator->() const { return item_; }
    CPlayListItem& operator*() const { return *item_; }
    explicit operator bool() const { return item_ != nullptr; }
    // The item as kind T (T::kType), or null when it is of another kind.
    template <typename T>
    T* As() const {
        return item_ && item_->GetType() == T::kType ? static_cast<T*>(item_) : nullptr;
    }

    friend bool operator==(const CPlayListItemRef& a, const CPlayListItemRef& b) { return a.item_ == b.item_; }
    friend bool operator!=(const CPlayListItemRef& a, const CPlayListItemRef& b) { return a.item_ != b.item_; }
    friend bool operator<(const CPlayListItemRef& a, const CPlayListItemRef& b) { return a.item_ < b.item_; }

private:
    CPlayListItem* item_ = nullptr;
};
