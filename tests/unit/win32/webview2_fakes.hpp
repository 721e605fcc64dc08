/*
 * Stands in for the browser engine's side of a web resource request: a test builds a Request,
 * wraps it in a RequestedEvent and hands that to the code under test, which reads the request
 * through the SDK interfaces and sets a response. RequestedEvent::response() then plays the engine
 * consuming that response, draining its stream on a separate thread. Along the way the fakes count
 * calls and note thread ids for a test to check afterwards. The streams at the end supply bodies
 * that fail, report their threads, block until told to go, or simply hold bytes. Interface methods
 * outside this path return E_NOTIMPL.
 */
#pragma once
// Small fakes of the WebView2 SDK's request, response, header and deferral interfaces, implemented against
// the SDK's own declarations, for driving the backend's request and response adapters without a runtime.

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backends/win32/com_object.hpp"
#include "backends/win32/webview2/co_text.hpp"
#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32::fakes {

using Header = std::pair<std::wstring, std::wstring>;

// Walks its own copy of the headers with an index that runs from 0 to headers_.size(), where the
// size itself means "past the end".
class HeaderIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
  public:
    explicit HeaderIterator(std::vector<Header> headers) : headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        // Past the end, or with an empty list, the call fails and leaves both out parameters
        // untouched.
        if (at_ >= headers_.size()) {
            return E_FAIL;
        }
        *name = co_text_copy(headers_[at_].first);
        *value = co_text_copy(headers_[at_].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        *has = at_ < headers_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
        // The index stops at the size, so extra calls past the end are harmless. With two headers,
        // the first call moves to 1 and reports TRUE, the second moves to 2 and reports FALSE, and
        // a third stays at 2 with FALSE.
        if (at_ < headers_.size()) {
            ++at_;
        }
        *has_next = at_ < headers_.size();
        return S_OK;
    }

  private:
    std::vector<Header> headers_;
    std::size_t at_ = 0;
};

// Offers enumeration only: looking up or changing a header by name returns E_NOTIMPL. Each
// GetIterator call builds a new iterator over a copy of the list, so iterators start at the first
// header and do not disturb one another.
class RequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
  public:
    explicit RequestHeaders(std::vector<Header> headers) : headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
        *iterator = make_com<HeaderIterator>(headers_).detach();
        return S_OK;
    }

  private:
    std::vector<Header> headers_;
};

class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
  public:
    // The headers are wrapped in one RequestHeaders object here, so repeated get_Headers calls
    // return the same object.
    Request(std::wstring uri, std::wstring method, std::vector<Header> headers, ComPtr<IStream> content)
        : uri_(std::move(uri)),
          method_(std::move(method)),
          headers_(make_com<RequestHeaders>(std::move(headers))),
          content_(std::move(content)) {}
    // The comma expression stores the copied text first and then yields S_OK as the result.
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return (*uri = co_text_copy(uri_), S_OK); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        return (*method = co_text_copy(method_), S_OK);
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    // Copying the ComPtr takes an extra reference and detach() hands that one to the caller, while
    // content_ keeps its own. Callers get the same stream object each time, so they share its read
    // position.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = ComPtr<IStream>(content_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        *headers = ComPtr<RequestHeaders>(headers_).detach();
        return S_OK;
    }

  private:
    std::wstring uri_;
    std::wstring method_;
    ComPtr<RequestHeaders> headers_;
    ComPtr<IStream> content_;
};

// What the test's response factory was asked to make.
struct MadeResponse {
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
};

// Through the COM interface only the status code can be read back. A test sees everything else
// through `made`, or through read() when the body is still in a stream.
class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
  public:
    explicit Response(MadeResponse response) : made(std::move(response)) {}
    // A response whose content the engine reads later, on a thread of its own, as the runtime does once the
    // handler has returned or its deferral completed; until read, `made.body` is empty.
    Response(MadeResponse response, ComPtr<IStream> unread)
        : made(std::move(response)), unread_(std::move(unread)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return (*status = made.status, S_OK); }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

    // The response with its content, read (once) on another thread if it has not been yet.
    const MadeResponse& read() {
        if (unread_) {
            // The join makes this thread wait for the reader, so `made` and read_on need no lock
            // and are complete when read() returns. It also means that a stream whose reads are
            // held blocks the caller here.
            std::thread([this] {
                read_on = std::this_thread::get_id();
                char buffer[4096];
                ULONG got = 0;
                // The byte count ends the loop, not S_FALSE, which counts as success and may come
                // with a last short piece. A 5000-byte NotedStream gives 4096, then 904 with
                // S_FALSE, then 0, which stops it. A failing read also stops it, leaving in the
                // body whatever arrived before.
                while (SUCCEEDED(unread_->Read(buffer, sizeof(buffer), &got)) && got > 0) {
                    made.body.append(buffer, got);
                }
            }).join();
            // Dropping the stream is what makes later calls return the stored body instead of
            // reading again. The reference is released on the calling thread, not on the reader's.
            unread_.reset();
        }
        return made;
    }

    MadeResponse made;
    std::thread::id read_on;  // where the content was read; the test's own thread for a made-up response

  private:
    ComPtr<IStream> unread_;
};

// Notes the thread of every release: engine objects are released on the main thread only.
template <class Interface>
class ReleaseNoted : public ComObject<Interface> {
  public:
    ULONG STDMETHODCALLTYPE Release() override {
        // The note has to come before the base call, since giving up the last reference may
        // destroy this object and the list with it. Every release is noted, not just the final
        // one. The list has no lock, so releases must not overlap.
        released_on.push_back(std::this_thread::get_id());
        return ComObject<Interface>::Release();
    }
    std::vector<std::thread::id> released_on;
};

class Deferral final : public ReleaseNoted<ICoreWebView2Deferral> {
  public:
    HRESULT STDMETHODCALLTYPE Complete() override {
        // A count rather than a flag, so that a test can tell a second completion from the first;
        // completed_on keeps the thread of the latest one.
        ++completed;
        completed_on = std::this_thread::get_id();
        return S_OK;
    }
    int completed = 0;
    std::thread::id completed_on;
};

class RequestedEvent final : public ReleaseNoted<ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    explicit RequestedEvent(ComPtr<Request> request) : request_(std::move(request)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        *request = ComPtr<Request>(request_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        ++responses_set;
        // The argument is the caller's own reference, so share() takes another one to keep the
        // response after the handler lets go. A later call replaces the earlier response, while
        // responses_set still counts both.
        response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        // Every call hands out the same deferral, and the event keeps its own reference, so a test
        // can inspect deferral() even after the handler has released it.
        deferral_taken = true;
        *deferral = ComPtr<Deferral>(deferral_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
        return S_OK;
    }

    // The response set last, as the fake factory made it; nullptr when none was set.
    const MadeResponse* response() const {
        // The cast requires that whatever was passed to put_Response is this file's Response.
        // Although const, this call triggers the engine's read when the content is still pending,
        // and it waits for that read to finish.
        return response_ ? &static_cast<Response*>(response_.get())->read() : nullptr;
    }
    // The thread on which the engine read the response's content (after response()).
    std::thread::id response_read_on() const {
        // Yields a default id, matching no thread, when no response was set or its content was not
        // read from a stream.
        return response_ ? static_cast<Response*>(response_.get())->read_on : std::thread::id();
    }
    Deferral& deferral() { return *deferral_.get(); }
    // The handler is done with the request: it returned without a deferral, or completed it.
    bool answered() const { return !deferral_taken || deferral_->completed > 0; }
    int responses_set = 0;
    bool deferral_taken = false;

  private:
    ComPtr<Request> request_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
    // Made up front, so deferral() is valid even if the handler takes no deferral.
    ComPtr<Deferral> deferral_ = make_com<Deferral>();
};

// A stream whose every read fails.
class BrokenStream final : public ComObject<IStream> {
  public:
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override {
        // Zero is reported along with the error, so a reader that looks only at the count also
        // sees no data.
        if (read != nullptr) {
            *read = 0;
        }
        return STG_E_READFAULT;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

// A stream over fixed bytes that notes the thread of every read and every release. Without a marshaler of its
// own it lives on the thread that made it: another apartment reaches it through a proxy, and its reads then
// wait for that thread to take them.
class NotedStream : public ComObject<IStream> {
  public:
    explicit NotedStream(std::string bytes) : bytes_(std::move(bytes)) {}
    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG wanted, ULONG* read) override {
        read_on_.store(std::this_thread::get_id());
        // Counted before the hold and matched by reads_ended_ after the copy, so a test on another
        // thread can see a read in progress: begun 1 and ended 0 means that it is waiting or
        // copying.
        ++reads_begun_;
        hold_read();
        // offset_ is never beyond the size, so the subtraction cannot wrap. With 5 bytes and 4
        // wanted, the reads give 4 with S_OK, 1 with S_FALSE, then 0 with S_FALSE. offset_ is not
        // guarded, so reads must not overlap.
        const std::size_t count = std::min<std::size_t>(wanted, bytes_.size() - offset_);
        std::memcpy(into, bytes_.data() + offset_, count);
        offset_ += count;
        if (read != nullptr) {
            *read = static_cast<ULONG>(count);
        }
        ++reads_ended_;
        return count < wanted ? S_FALSE : S_OK;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        {
            // The inner scope unlocks the mutex before the base Release, which may destroy this
            // object and the mutex along with it.
            std::lock_guard lock(noted_);
            released_on_.push_back(std::this_thread::get_id());
        }
        return ComObject<IStream>::Release();
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    int reads_begun() const { return reads_begun_.load(); }
    int reads_ended() const { return reads_ended_.load(); }
    std::thread::id read_on() const { return read_on_.load(); }
    std::vector<std::thread::id> released_on() const {
        // Returns a copy made under the lock, since another thread may be adding a release
        // meanwhile.
        std::lock_guard lock(noted_);
        return released_on_;
    }

  protected:
    // Called in each Read after it is counted as begun and before any byte is copied; a subclass
    // overrides it to delay the read.
    virtual void hold_read() {}

  private:
    std::string bytes_;
    std::size_t offset_ = 0;
    std::atomic<int> reads_begun_ = 0;
    std::atomic<int> reads_ended_ = 0;
    std::atomic<std::thread::id> read_on_;
    mutable std::mutex noted_;
    std::vector<std::thread::id> released_on_;
};

// An agile stream (it aggregates the free-threaded marshaler, so every thread calls it directly) whose reads
// wait until let_reads_go(), as an engine's stream may while the body is still on its way.
class HeldStream final : public NotedStream {
  public:
    explicit HeldStream(std::string bytes) : NotedStream(std::move(bytes)) {
        // Passing this stream as the outer object makes marshaler_ the aggregate's inner IUnknown,
        // which does not count against the stream's own references and so forms no cycle. If
        // creation fails, the pointer stays null and agile() returns false, which a test can check
        // first.
        CoCreateFreeThreadedMarshaler(static_cast<IStream*>(this), &marshaler_);
    }
    ~HeldStream() override {
        if (marshaler_ != nullptr) {
            // Gives back the inner reference that the constructor obtained.
            marshaler_->Release();
        }
        CloseHandle(reads_may_go_);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // COM asks for IMarshal when a pointer crosses apartments; answering with the
        // free-threaded marshaler gives the other apartment the direct pointer instead of a proxy.
        // Every other interface goes through the base as usual.
        if (IsEqualIID(iid, IID_IMarshal) && marshaler_ != nullptr) {
            return marshaler_->QueryInterface(iid, object);
        }
        return NotedStream::QueryInterface(iid, object);
    }
    void let_reads_go() { SetEvent(reads_may_go_); }
    bool agile() const { return marshaler_ != nullptr; }

  protected:
    // Waits without a time limit, so a test must call let_reads_go() before it joins or otherwise
    // waits for the reading thread.
    void hold_read() override { WaitForSingleObject(reads_may_go_, INFINITE); }

  private:
    IUnknown* marshaler_ = nullptr;
    // A manual-reset event that starts unsignalled: one SetEvent releases the waiting reads and
    // lets all later ones straight through.
    HANDLE reads_may_go_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// SHCreateMemStream copies the bytes, so the string need not outlive the stream. It returns a
// reference that the caller already owns, hence adopt() rather than share(), which would leave one
// reference too many.
inline ComPtr<IStream> memory_stream(const std::string& bytes) {
    return ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
}

}  // namespace kestrune::win32::fakes
