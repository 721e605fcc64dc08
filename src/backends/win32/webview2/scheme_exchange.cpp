#include "backends/win32/webview2/scheme_exchange.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/webview2/co_text.hpp"
#include "bridge/transport/wire_format.hpp"
#include "url/url.hpp"

namespace kestrune::win32 {

namespace {

constexpr unsigned kStatusUnavailable = 503;

// The class that unmarshals the free-threaded marshaler's data, {0000033A-0000-0000-C000-000000000046}.
// Written here because the uuid library of mingw-w64 10 carries a wrong value for CLSID_InProcFreeMarshaler.
constexpr CLSID kFreeThreadedUnmarshaler = {0x0000033a, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

bool fits_in_a_header(std::string_view value) {
    return std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Reads the stream until `into` is full or the stream ends. Any thread that may use the stream.
transport::BodyRead read_all(IStream& stream, std::span<std::uint8_t> into) {
    transport::BodyRead read;
    while (read.count < into.size()) {
        const ULONG wanted =
            static_cast<ULONG>(std::min<std::size_t>(into.size() - read.count, std::size_t{1} << 24));
        ULONG got = 0;
        const HRESULT result = stream.Read(into.data() + read.count, wanted, &got);
        if (FAILED(result)) {
            read.failure =
                "reading the request body failed: " + system_error_text(static_cast<std::uint32_t>(result));
            break;
        }
        read.count += got;
        if (got == 0 || result == S_FALSE) {
            break;  // the end of the body
        }
    }
    return read;
}

// True when the stream may be called from any thread: it says so, or it marshals with the free-threaded
// marshaler. Main thread.
bool is_agile(IStream& stream) {
    ComPtr<IUnknown> agile;
    if (SUCCEEDED(stream.QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(agile.put())))) {
        return true;
    }
    ComPtr<IMarshal> marshal;
    CLSID unmarshaler{};
    return SUCCEEDED(stream.QueryInterface(IID_IMarshal, reinterpret_cast<void**>(marshal.put()))) &&
           SUCCEEDED(marshal->GetUnmarshalClass(IID_IStream, &stream, MSHCTX_INPROC, nullptr,
                                                MSHLFLAGS_NORMAL, &unmarshaler)) &&
           IsEqualCLSID(unmarshaler, kFreeThreadedUnmarshaler);
}

// Reads a stream that lives on the main thread through a proxy of this thread's own. The proxy's calls,
// its release included, wait for the main thread to take them: once the loop has ended, until the process
// ends. The reading thread.
transport::BodyRead read_marshalled(IStream* marshalled, std::span<std::uint8_t> into) {
    transport::BodyRead read;
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IStream* proxy = nullptr;
    if (const HRESULT unmarshalled =
            CoGetInterfaceAndReleaseStream(marshalled, IID_IStream, reinterpret_cast<void**>(&proxy));
        FAILED(unmarshalled)) {
        read.failure = "the request body could not be read: " +
                       system_error_text(static_cast<std::uint32_t>(unmarshalled));
    } else {
        read = read_all(*proxy, into);
        proxy->Release();
    }
    if (SUCCEEDED(apartment)) {
        CoUninitialize();
    }
    return read;
}

// A request's body stream. The read runs on a thread of its own, so a large part never holds the main
// thread; the stream reaches that thread as it is when agile, marshalled otherwise, and its answer comes back
// on the main thread. The end of the process does not wait for a read: its answer could no longer be taken,
// and the read may be waiting for the main thread (a stream that lives there) or for the engine for ever. A
// read whose answer is refused leaks the stream and the request it serves, so that no WebView2 object is
// released off the main thread.
class StreamBodyReader final : public transport::BodyReader {
    using Answer = std::move_only_function<void(transport::BodyRead)>;

  public:
    StreamBodyReader(ComPtr<IStream> stream, Win32Shell& shell) : stream_(std::move(stream)), shell_(shell) {}

    void read(std::span<std::uint8_t> into,
              std::move_only_function<void(transport::BodyRead)> done) override {
        auto answer = std::make_shared<Answer>(std::move(done));
        // An agile stream is read through the main thread's pointer: marshalling it would only hand the
        // reading thread the same object, and the unmarshalling would release a reference there.
        ComPtr<IStream> agile;
        IStream* marshalled = nullptr;
        if (is_agile(*stream_.get())) {
            agile = stream_;
        } else if (FAILED(CoMarshalInterThreadInterfaceInStream(IID_IStream, stream_.get(), &marshalled))) {
            (*answer)(read_all(*stream_.get(), into));  // a stream that cannot travel is read here
            return;
        }
        shell_.spawn_unwaited([hand_off = shell_.main_thread_hand_off(), agile = agile.detach(), marshalled,
                               into, answer]() mutable {
            transport::BodyRead read;
            if (agile != nullptr) {
                read = read_all(*agile, into);
            } else {
                read = read_marshalled(marshalled, into);
            }
            // Owned by the handed-off work alone, and only once it runs: when the loop has ended, the
            // answer, which owns the request, its deferral and its stream, is left to the process's end
            // rather than released from this thread, and so is the agile stream's reference.
            auto* owned = new std::shared_ptr<Answer>(std::move(answer));
            (void)hand_off->push([owned, agile, read = std::move(read)]() mutable {
                const std::unique_ptr<std::shared_ptr<Answer>> taken(owned);
                if (agile != nullptr) {
                    agile->Release();
                }
                (**taken)(std::move(read));
            });
        });
    }

  private:
    ComPtr<IStream> stream_;
    Win32Shell& shell_;
};

// The request's answer, set once, from any thread; the WebView2 objects are touched on the main thread only.
class ResourceResponder final : public transport::Responder {
  public:
    ResourceResponder(Win32Shell& shell, ComPtr<ICoreWebView2WebResourceRequestedEventArgs> arguments,
                      ComPtr<ICoreWebView2Deferral> deferral, ResponseFactory make_response)
        : shell_(shell),
          pending_(std::make_shared<Pending>(std::move(arguments), std::move(deferral),
                                             std::move(make_response))) {}

    ~ResourceResponder() override {
        std::shared_ptr<Pending> pending = take();
        if (pending == nullptr) {
            return;
        }
        if (!shell_.on_main_thread()) {
            // Off the main thread a request is left only once the loop has ended and the process is on its
            // way out; no WebView2 object may be touched, or even released, from here.
            new std::shared_ptr<Pending>(std::move(pending));
            return;
        }
        pending->finish(transport::refusal(kStatusUnavailable, "The application is closing"));
    }

    void allow_origin(std::string origin) override {
        std::lock_guard lock(mutex_);
        if (pending_ != nullptr && fits_in_a_header(origin)) {
            pending_->allow_origin = std::move(origin);
        }
    }

    void answer(const transport::Answer& answer) override {
        std::shared_ptr<Pending> pending = take();
        if (pending == nullptr) {
            return;
        }
        if (shell_.on_main_thread()) {
            pending->finish(answer);
            return;
        }
        // Owned by the main thread's work alone, and only once it runs: were this thread to keep a copy, the
        // main thread could finish and let its own go first, and the last release of the request and its
        // deferral would happen here. Refused (the loop has ended, and the page with it), or dropped unrun,
        // the request is left to the process's end, as in the destructor.
        auto* owned = new std::shared_ptr<Pending>(std::move(pending));
        (void)shell_.run_on_main([owned, answer] {
            const std::unique_ptr<std::shared_ptr<Pending>> taken(owned);
            (*taken)->finish(answer);
        });
    }

  private:
    struct Pending {
        Pending(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> a, ComPtr<ICoreWebView2Deferral> d,
                ResponseFactory f)
            : arguments(std::move(a)), deferral(std::move(d)), make_response(std::move(f)) {}
        void finish(const transport::Answer& answer) {
            respond(*arguments.get(), *deferral.get(), make_response, answer, allow_origin);
        }
        ComPtr<ICoreWebView2WebResourceRequestedEventArgs> arguments;
        ComPtr<ICoreWebView2Deferral> deferral;
        ResponseFactory make_response;
        std::optional<std::string> allow_origin;
    };

    std::shared_ptr<Pending> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(pending_, nullptr);
    }

    Win32Shell& shell_;
    std::mutex mutex_;
    std::shared_ptr<Pending> pending_;
};

}  // namespace

base::Headers request_headers(ICoreWebView2HttpRequestHeaders* headers) {
    base::Headers listed;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (headers == nullptr || FAILED(headers->GetIterator(iterator.put())) || !iterator) {
        return listed;
    }
    BOOL has_current = FALSE;
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) {
            auto name_text = take_co_text(name);
            auto value_text = take_co_text(value);
            if (name_text) {
                listed.add(std::move(*name_text), value_text.value_or(""));
            }
        }
        BOOL has_next = FALSE;
        if (FAILED(iterator->MoveNext(&has_next)) || !has_next) {
            break;
        }
    }
    return listed;
}

std::wstring answer_headers(const transport::Answer& answer, const std::optional<std::string>& allow_origin) {
    std::wstring headers = L"Cache-Control: no-store";
    if (!answer.body.empty()) {
        headers += L"\r\nContent-Type: application/json";
    }
    if (allow_origin && fits_in_a_header(*allow_origin)) {
        headers += L"\r\nAccess-Control-Allow-Origin: " + wide_text(*allow_origin);
    }
    for (const auto& [name, value] : answer.headers) {
        if (fits_in_a_header(name) && fits_in_a_header(value)) {
            headers += L"\r\n" + wide_text(name) + L": " + wide_text(value);
        }
    }
    return headers;
}

std::wstring reason_phrase(unsigned status) {
    switch (status) {
        case 200:
            return L"OK";
        case 202:
            return L"Accepted";
        case 204:
            return L"No Content";
        case 400:
            return L"Bad Request";
        case 403:
            return L"Forbidden";
        case 404:
            return L"Not Found";
        case 405:
            return L"Method Not Allowed";
        case 413:
            return L"Content Too Large";
        case 415:
            return L"Unsupported Media Type";
        case 500:
            return L"Internal Server Error";
        case 503:
            return L"Service Unavailable";
        default:
            return L"Unknown";
    }
}

void respond(ICoreWebView2WebResourceRequestedEventArgs& arguments, ICoreWebView2Deferral& deferral,
             const ResponseFactory& make_response, const transport::Answer& answer,
             const std::optional<std::string>& allow_origin) {
    ComPtr<IStream> content = ComPtr<IStream>::adopt(SHCreateMemStream(
        reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
    if (content) {
        if (ComPtr<ICoreWebView2WebResourceResponse> response =
                make_response(content.get(), static_cast<int>(answer.status), reason_phrase(answer.status),
                              answer_headers(answer, allow_origin))) {
            arguments.put_Response(response.get());
        }
    }
    // Without a response the page's request fails, which it reports; it never waits for ever.
    deferral.Complete();
}

std::optional<bool> body_stream_is_agile(ICoreWebView2WebResourceRequest& request) {
    ComPtr<IStream> body;
    if (FAILED(request.get_Content(body.put())) || !body) {
        return std::nullopt;
    }
    return is_agile(*body.get());
}

bool body_lost(ICoreWebView2WebResourceRequest& request) {
    LPWSTR method = nullptr;
    if (FAILED(request.get_Method(&method)) || take_co_text(method) != "POST") {
        return false;
    }
    ComPtr<IStream> body;
    if (SUCCEEDED(request.get_Content(body.put())) && body) {
        return false;
    }
    // Only a part the page declared empty may come without content.
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    request.get_Headers(headers.put());
    return request_headers(headers.get()).get(transport::kLengthHeader) != "0";
}

std::expected<transport::Request, std::string> transport_request(
    ICoreWebView2WebResourceRequestedEventArgs& arguments, Win32Shell& shell, ResponseFactory make_response,
    std::shared_ptr<platform::Window> window, std::optional<std::string> page_address) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(arguments.get_Request(request.put())) || !request) {
        return std::unexpected(std::string("the request cannot be read"));
    }
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(arguments.GetDeferral(deferral.put())) || !deferral) {
        return std::unexpected(std::string("the request cannot be answered later"));
    }
    LPWSTR uri = nullptr;
    LPWSTR method = nullptr;
    request->get_Uri(&uri);
    request->get_Method(&method);
    const auto address = take_co_text(uri);
    const auto parsed = address ? url::Url::parse(*address) : std::nullopt;
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    request->get_Headers(headers.put());
    ComPtr<IStream> body;
    request->get_Content(body.put());

    return transport::Request{
        .method = take_co_text(method),
        .path = parsed ? std::string(parsed->path()) : std::string(),
        .window = std::move(window),
        .page_address = std::move(page_address),
        .headers = request_headers(headers.get()),
        .body = body ? std::make_unique<StreamBodyReader>(std::move(body), shell) : nullptr,
        .responder = std::make_unique<ResourceResponder>(
            shell, ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(&arguments), std::move(deferral),
            std::move(make_response)),
    };
}

}  // namespace kestrune::win32
