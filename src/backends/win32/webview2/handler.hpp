/*
 * Derives the callable's signature from the interface's own Invoke, so one template serves each
 * handler interface. make_handler stores the lambda in a reference-counted object, and the
 * captures live until the last reference to it goes.
 */
#pragma once
// WebView2's completion and event handlers (one Invoke each) made from lambdas. An exception never unwinds
// into the engine: it becomes E_UNEXPECTED.

#include <functional>
#include <utility>

#include "backends/win32/com_object.hpp"
#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32 {

namespace detail {

// Left undefined, so an Invoke of another shape fails to compile.
template <class Method>
struct InvokeSignature;

template <class Interface, class... Arguments>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)> {
    using type = HRESULT(Arguments...);
};

template <class Interface, class Signature>
class Handler;

// The second parameter is a plain function type, taken apart here so that Invoke can be declared
// with exactly the interface's parameters.
template <class Interface, class... Arguments>
class Handler<Interface, HRESULT(Arguments...)> final : public ComObject<Interface> {
  public:
    explicit Handler(std::function<HRESULT(Arguments...)> invoke) : invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
        try {
            return invoke_(arguments...);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

  private:
    std::function<HRESULT(Arguments...)> invoke_;
};

}  // namespace detail

// std::function needs a copyable callable, so a lambda cannot capture a move-only value directly.
template <class Interface, class Function>
ComPtr<Interface> make_handler(Function function) {
    using Signature = typename detail::InvokeSignature<decltype(&Interface::Invoke)>::type;
    using Made = detail::Handler<Interface, Signature>;
    return ComPtr<Interface>::adopt(new Made(std::function<Signature>(std::move(function))));
}

}  // namespace kestrune::win32
