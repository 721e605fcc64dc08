/*
 * Stamps a drag with this process's id and a serial number and reads the stamp back, through one
 * struct layout and one clipboard format that writer and reader share.
 */
#include "backends/win32/own_drag_mark.hpp"

#include <cstring>

namespace kestrune::win32 {

namespace {

struct Mark {
    DWORD process_id;
    std::uint64_t serial;
};

}  // namespace

CLIPFORMAT own_drag_format() {
    // Registered on the first call and kept, a 0 from a refusal included. The same name gives the
    // same format in every process, hence the process id in the mark.
    static const CLIPFORMAT format =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Kestrune.OwnSampleDrag"));
    return format;
}

HGLOBAL new_own_drag_mark(std::uint64_t serial) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(Mark));
    if (memory == nullptr) {
        return nullptr;
    }
    const Mark mark{GetCurrentProcessId(), serial};
    std::memcpy(GlobalLock(memory), &mark, sizeof(mark));
    GlobalUnlock(memory);
    return memory;
}

std::optional<std::uint64_t> own_drag_serial(IDataObject* data) {
    if (data == nullptr || own_drag_format() == 0) {
        return std::nullopt;
    }
    FORMATETC format{own_drag_format(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> serial;
    if (medium.tymed == TYMED_HGLOBAL && GlobalSize(medium.hGlobal) == sizeof(Mark)) {
        Mark mark{};
        if (const void* bytes = GlobalLock(medium.hGlobal)) {
            std::memcpy(&mark, bytes, sizeof(mark));
            GlobalUnlock(medium.hGlobal);
            if (mark.process_id == GetCurrentProcessId()) {
                serial = mark.serial;
            }
        }
    }
    // GetData handed the medium to this caller, so it is released when the mark was rejected too.
    ReleaseStgMedium(&medium);
    return serial;
}

}  // namespace kestrune::win32
