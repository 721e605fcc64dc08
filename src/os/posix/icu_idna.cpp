// Linux links Debian's ICU: the binding is its own functions.
#include "os/icu_idna.hpp"

namespace kestrune::os {

const IcuIdna* icu_idna() {
    static constexpr IcuIdna kLinked{&uidna_openUTS46, &uidna_nameToASCII_UTF8};
    return &kLinked;
}

}  // namespace kestrune::os
