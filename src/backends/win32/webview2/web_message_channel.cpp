/*
 * Carries command calls and their answers as JSON messages posted between the page and the
 * application. message_request checks a posted message step by step and builds a
 * transport::Request from it, with a reader over the decoded body and a responder that remembers
 * the call's id. The transport later answers through that responder, which builds the text with
 * reply_message and posts it on the main thread. A message that fails a check comes back as
 * NotACall, which unreadable_call can turn into an answer with a status.
 */
#include "backends/win32/webview2/web_message_channel.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "backends/win32/wide_text.hpp"
#include "base/ascii.hpp"
#include "bridge/transport/permissions.hpp"
#include "bridge/transport/wire_format.hpp"
#include "url/url.hpp"

namespace kestrune::win32 {

namespace {

constexpr unsigned kStatusUnavailable = 503;
constexpr unsigned kStatusForbidden = 403;
constexpr unsigned kStatusBadRequest = 400;

// The bytes of a message's body, read at once.
class MessageBodyReader final : public transport::BodyReader {
  public:
    explicit MessageBodyReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void read(std::span<std::uint8_t> into,
              std::move_only_function<void(transport::BodyRead)> done) override {
        // offset_ never passes the size of bytes_, so the subtraction cannot wrap. With 5 bytes
        // and room for 3, successive reads give 3, 2 and then 0, and a count of 0 with no failure
        // marks the end.
        const std::size_t count = std::min(into.size(), bytes_.size() - offset_);
        std::memcpy(into.data(), bytes_.data() + offset_, count);
        offset_ += count;
        // The callback runs before read returns, on the calling thread, unlike a reader that
        // answers later.
        done(transport::BodyRead{.count = count, .failure = std::nullopt});
    }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// The answer to a message call, posted to the page on the main thread; from any thread, once. It holds no
// engine object: posting looks the web view up when it runs.
class MessageResponder final : public transport::Responder {
  public:
    MessageResponder(Win32Shell& shell, double id, PostReply post_reply)
        : shell_(shell), id_(id), post_reply_(std::make_shared<PostReply>(std::move(post_reply))) {}
    // A request dropped without an answer would leave the page's call pending, so the destructor
    // sends a 503. After a normal answer this call does nothing, because answered_ is already set.
    ~MessageResponder() override {
        answer(transport::refusal(kStatusUnavailable, "The application is closing"));
    }
    void allow_origin(std::string) override {}  // a message needs no CORS header
    void answer(const transport::Answer& answer) override {
        {
            // The first caller sets answered_ and goes on; later ones, from whichever thread,
            // return here. The lock ends with this block, so post_reply_ does not run while it is
            // held.
            std::lock_guard lock(mutex_);
            if (std::exchange(answered_, true)) {
                return;
            }
        }
        // The text is built before the choice of thread, so the queued work holds its own copy and
        // does not refer to the caller's answer.
        const std::wstring reply = reply_message(id_, answer);
        // Queued work shares ownership of post_reply_, since this responder may be destroyed
        // before the main thread gets to it. For the same reason the work captures no pointer to
        // the responder.
        if (shell_.on_main_thread()) {
            (*post_reply_)(reply);
            return;
        }
        // Refused once the loop has ended: the page has gone with it.
        (void)shell_.run_on_main([post = post_reply_, reply] { (*post)(reply); });
    }

  private:
    Win32Shell& shell_;
    double id_;
    std::shared_ptr<PostReply> post_reply_;
    std::mutex mutex_;
    bool answered_ = false;
};

std::optional<std::string> origin_of(const std::string& address) {
    const auto parsed = url::Url::parse(address);
    if (!parsed) {
        return std::nullopt;
    }
    return transport::page_origin(*parsed);
}

}  // namespace

// Accepts padded base64 in the standard alphabet and nothing else: white space, the "-" and "_" of
// the URL variant or a length that is not a multiple of 4 give nullopt. Empty text gives an empty
// vector, which is a valid body, not a failure.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const auto value_of = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        // Padding counts only in the last group and only at its end. "QUI=" has 1 and "QQ==" has
        // 2, while in "QQ=A" the count is 0, so its "=" meets value_of and is refused.
        const int padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=' && text[at + 3] == '=') : 0;
        std::uint32_t group = 0;
        for (int i = 0; i < 4; ++i) {
            // Padded places count as zero bits, which keeps the other characters at their usual
            // shifts. For "QQ==" the values 16, 16, 0, 0 make the group 0x410000, whose top byte
            // 0x41 is the single byte written.
            const int value = i >= 4 - padding ? 0 : value_of(text[at + i]);
            if (value < 0) {
                return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(group));
        }
    }
    return bytes;
}

std::wstring reply_message(double id, const transport::Answer& answer) {
    const nlohmann::json reply = {
        {"kestrune", "reply"}, {"id", id}, {"status", answer.status}, {"body", answer.body}};
    // The replace handler puts U+FFFD where the text is not valid UTF-8; the default handler would
    // throw, and the page would get no reply.
    return wide_text(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::expected<transport::Request, NotACall> message_request(std::string_view json,
                                                            const std::optional<std::string>& source,
                                                            std::shared_ptr<platform::Window> window,
                                                            const std::optional<std::string>& top_level_page,
                                                            Win32Shell& shell, PostReply post_reply) {
    // Whatever the page posts is parsed without exceptions and read only where it has the expected type.
    const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
    // Text that does not parse yields a discarded value, which is not an object, so it takes the
    // same path as a JSON array or number: both iterators equal end() and the test below rejects
    // it.
    const auto kind = message.is_object() ? message.find("kestrune") : message.end();
    const auto id_member = message.is_object() ? message.find("id") : message.end();
    // The page may post messages of its own. Without the "call" mark and a numeric id there is
    // nothing to match a reply to, so NotACall goes back without a reason.
    if (kind == message.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "call" ||
        id_member == message.end() || !id_member->is_number()) {
        return std::unexpected(NotACall{});
    }
    const double id = id_member->get<double>();
    // From here on the id is known, so each refusal carries it along with the reason, and a reply
    // can reach the call that failed.
    const auto refuse = [id](std::string why) { return std::unexpected(NotACall{std::move(why), id}); };
    // The addresses are compared as whole strings, and a missing one on either side refuses the
    // call. This comes before the command, headers and body are looked at.
    if (!source || !top_level_page || *source != *top_level_page) {
        return refuse("the message did not come from the window's top-level document");
    }
    const auto origin = origin_of(*source);
    if (!origin) {
        return refuse("the sending document's address is not a URL");
    }
    const auto command = message.find("command");
    const auto headers = message.find("headers");
    const auto body = message.find("body");
    // These type checks must stay ahead of the get_ref and get calls below, which throw on a value
    // of another type.
    if (command == message.end() || !command->is_string() || headers == message.end() ||
        !headers->is_object() || body == message.end() || !body->is_string()) {
        return refuse("the message is not a call");
    }
    auto bytes = decode_base64(body->get_ref<const std::string&>());
    if (!bytes) {
        return refuse("the call's body is not base64");
    }
    base::Headers listed;
    // The sending document's origin stands where a request's Origin header would; the page cannot name
    // one of its own.
    listed.add("Origin", *origin);
    // Names are compared without regard to case, so "ORIGIN" is skipped too. A header whose value
    // is not a string is left out without refusing the call.
    for (const auto& [name, value] : headers->items()) {
        if (value.is_string() && !base::ascii_equal_ignoring_case(name, "origin")) {
            listed.add(name, value.get<std::string>());
        }
    }
    // The method is fixed and the path is the command behind a slash, so "save" becomes "/save",
    // giving the transport the same form of request as one that came by URL.
    return transport::Request{
        .method = std::string("POST"),
        .path = "/" + command->get<std::string>(),
        .window = std::move(window),
        .page_address = top_level_page,
        .headers = std::move(listed),
        .body = std::make_unique<MessageBodyReader>(std::move(*bytes)),
        .responder = std::make_unique<MessageResponder>(shell, id, std::move(post_reply)),
    };
}

// The refusal of a call that could not be read, as the transport answers one.
transport::Answer unreadable_call(const NotACall& why) {
    // The status depends on how the reason begins: the wrong-document refusal in message_request
    // gives 403, everything else 400, including a missing reason. That wording and this prefix
    // must change together, or the refusal would silently become a 400.
    return transport::refusal(
        why.why && why.why->starts_with("the message did not come") ? kStatusForbidden : kStatusBadRequest,
        why.why.value_or(""));
}

}  // namespace kestrune::win32
