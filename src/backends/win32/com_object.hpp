#pragma once
// The IUnknown part of the backend's own COM objects: a reference count and QueryInterface over the
// interfaces the object implements. Objects are made with make_com and die with their last reference.

#include <unknwn.h>

#include <atomic>
#include <utility>

#include "backends/win32/com_ptr.hpp"

namespace kestrune::win32 {

// COM interfaces have no virtual destructor by design: an object is only ever deleted by its own Release,
// through its most derived type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class First, class... Rest>
class ComObject : public First, public Rest... {
  public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<First*>(this);
        } else {
            find_interface<First, Rest...>(iid, object);
        }
        if (*object == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

  protected:
    virtual ~ComObject() = default;

  private:
    template <class Interface, class... Others>
    void find_interface(REFIID iid, void** object) {
        if (IsEqualIID(iid, __uuidof(Interface))) {
            *object = static_cast<Interface*>(this);
            return;
        }
        if constexpr (sizeof...(Others) > 0) {
            find_interface<Others...>(iid, object);
        }
    }

    std::atomic<ULONG> references_ = 1;  // the creator's reference, which make_com hands over
};
#pragma GCC diagnostic pop

template <class Object, class... Arguments>
ComPtr<Object> make_com(Arguments&&... arguments) {
    return ComPtr<Object>::adopt(new Object(std::forward<Arguments>(arguments)...));
}

}  // namespace kestrune::win32
