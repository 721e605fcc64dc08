#pragma once
// The mark on the data object of a drag this process started: a private clipboard format whose data names
// this process and the drag's serial number. Our own drop target accepts only drags that carry it.

#include <windows.h>

#include <objidl.h>

#include <cstdint>
#include <optional>

namespace kestrune::win32 {

// The registered clipboard format of the mark; 0 if the system refused to register it.
CLIPFORMAT own_drag_format();

// A global memory block holding the mark of drag `serial` of this process; null when out of memory.
HGLOBAL new_own_drag_mark(std::uint64_t serial);

// The serial of the drag when `data` carries the mark of this process, else nullopt.
std::optional<std::uint64_t> own_drag_serial(IDataObject* data);

}  // namespace kestrune::win32
