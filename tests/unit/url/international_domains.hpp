#pragma once
// Whether this build converts international domain names. Linux links ICU, so it always does (and a broken
// conversion fails the tests there). Windows takes ICU from the system (icu.dll, Windows 10 version 1903
// and later); without it, as under wine, a URL with a non-ASCII domain is refused instead of converted.

#include "url/idna.hpp"

namespace kestrune::url {

inline bool converts_international_domains() {
#ifdef _WIN32
    return uts46_to_ascii(
               "b\xC3\xBC"
               "cher")
        .has_value();
#else
    return true;
#endif
}

}  // namespace kestrune::url
