#pragma once
// The two ICU functions that UTS #46 processing needs, taken from wherever this system keeps ICU: linked in
// on Linux, the system's own ICU library on Windows.

#include <unicode/uidna.h>

namespace kestrune::os {

struct IcuIdna {
    decltype(&uidna_openUTS46) open_uts46;
    decltype(&uidna_nameToASCII_UTF8) name_to_ascii_utf8;
};

// nullptr when this system offers no ICU; international domain names then cannot be converted.
const IcuIdna* icu_idna();

}  // namespace kestrune::os
