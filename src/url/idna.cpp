/*
 * Turns a domain into ASCII through the system's ICU, using one converter that is opened on first
 * use and shared by all calls. ICU reports trouble in two places, the status code and the error
 * bits in the info structure, and a result is returned only when both are acceptable.
 */
#include "url/idna.hpp"

#include <cstdint>
#include <limits>

#include "os/icu_idna.hpp"

namespace kestrune::url {
namespace {

// Errors of the rules that URL hosts switch off (CheckHyphens and VerifyDnsLength); ICU reports them anyway.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The converter is immutable once opened and ICU allows sharing it between threads.
const UIDNA* converter() {
    // A function-local static is initialised once even when threads race. A null result is kept as
    // well, so a failed opening is not tried again.
    static const UIDNA* const instance = []() -> const UIDNA* {
        const os::IcuIdna* icu = os::icu_idna();
        if (icu == nullptr)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = icu->open_uts46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return instance;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    const UIDNA* idna = converter();
    if (idna == nullptr)
        return std::nullopt;
    // ICU takes int32_t lengths; the limit of 536,870,911 bytes keeps the casts and the 64 added
    // below in range.
    if (domain.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4))
        return std::nullopt;

    std::string out(domain.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            os::icu_idna()->name_to_ascii_utf8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
        // On overflow ICU returns the length it needs, so the second attempt has a buffer of that
        // size. A second overflow counts as a failure below.
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        if ((info.errors & ~kIgnoredErrors) != 0)
            return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

}  // namespace kestrune::url
