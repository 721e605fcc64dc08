#pragma once
// An owning reference to a COM object: released once when it goes, copied with AddRef. No WRL in mingw-w64,
// so the backend keeps its own small one.

#include <unknwn.h>

#include <type_traits>
#include <utility>

namespace kestrune::win32 {

template <class Interface>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns (what a Create or Query call handed out).
    static ComPtr adopt(Interface* object) {
        ComPtr held;
        held.object_ = object;
        return held;
    }
    // Adds a reference of its own.
    static ComPtr share(Interface* object) {
        if (object != nullptr)
            object->AddRef();
        return adopt(object);
    }
    ComPtr(const ComPtr& other) : object_(other.object_) {
        if (object_ != nullptr)
            object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    // A reference to an object of a derived type, as the interface it implements.
    template <class Derived>
    requires(std::is_convertible_v<Derived*, Interface*> && !std::is_same_v<Derived, Interface>)
        ComPtr(ComPtr<Derived>&& other)
    noexcept : object_(other.detach()) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (Interface* held = std::exchange(object_, nullptr); held != nullptr)
            held->Release();
    }
    Interface* get() const { return object_; }
    // Hands the reference over to the caller, who releases it.
    Interface* detach() { return std::exchange(object_, nullptr); }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For calls that hand out a new reference through an out parameter; drops what was held.
    Interface** put() {
        reset();
        return &object_;
    }
    // Another interface of the same object; empty when the object does not have it.
    template <class Other>
    ComPtr<Other> query() const {
        ComPtr<Other> other;
        if (object_ != nullptr)
            object_->QueryInterface(__uuidof(Other), reinterpret_cast<void**>(other.put()));
        return other;
    }

  private:
    Interface* object_ = nullptr;
};

}  // namespace kestrune::win32
