#pragma once
// How long a sample file is meant to last. A saved sample is on the disk before its name is given and its
// folder's entry after, so a file reported saved survives a power cut whole; a staged drag file is
// temporary and skips the waiting.

namespace kestrune::library {

enum class Durability { saved, staged };

}  // namespace kestrune::library
