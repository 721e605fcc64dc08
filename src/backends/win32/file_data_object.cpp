/*
 * Serves one dragged file to drop targets as global-memory data over OLE. A request passes check,
 * which tests format, aspect and medium, and then render, which makes a fresh block: the file
 * list, the drag mark, or a copy of a stored entry. SetData fills stored_, and what it keeps there
 * is offered by GetData and EnumFormatEtc beside the two built-in formats. Blocks in stored_
 * belong to the object until it is destroyed; a block handed out belongs to the receiver.
 */
#include "backends/win32/file_data_object.hpp"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "backends/win32/own_drag_mark.hpp"

namespace kestrune::win32 {

namespace {

// One file as a DROPFILES block with wide text: the path, then the empty name that ends the list.
HGLOBAL new_file_drop(const std::filesystem::path& file) {
    const std::wstring& path = file.native();
    // The two extra characters are the terminator of the path and the empty name after it. An
    // 8-character path takes (8 + 2) * 2 = 20 bytes after the header. Only the path's own
    // characters are copied below, so both zeros come from GMEM_ZEROINIT.
    const std::size_t size = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<std::uint8_t*>(drop) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// Gives an independent block with its own lifetime, or null when allocating or locking fails. The
// source stays with whoever owns it.
HGLOBAL copy_of(HGLOBAL source) {
    const SIZE_T size = GlobalSize(source);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    // The source is locked only once the copy exists, so the failure branch has at most the copy
    // to free and no lock to undo.
    const void* from = copy != nullptr ? GlobalLock(source) : nullptr;
    if (from == nullptr) {
        if (copy != nullptr) {
            GlobalFree(copy);
        }
        return nullptr;
    }
    std::memcpy(GlobalLock(copy), from, size);
    GlobalUnlock(copy);
    GlobalUnlock(source);
    return copy;
}

}  // namespace

FileDataObject::FileDataObject(std::filesystem::path file, std::uint64_t drag_serial)
    : file_(std::move(file)), drag_serial_(drag_serial) {}

FileDataObject::~FileDataObject() {
    for (auto& [format, memory] : stored_) {
        GlobalFree(memory);
    }
}

HRESULT FileDataObject::check(const FORMATETC* format) const {
    if (format == nullptr) {
        return E_INVALIDARG;
    }
    // Stored formats count as known only after SetData has kept them, so the answer for a format
    // can change during the drag.
    const bool known =
        format->cfFormat == CF_HDROP || format->cfFormat == own_drag_format() ||
        std::ranges::any_of(stored_, [&](const auto& entry) { return entry.first == format->cfFormat; });
    if (!known || format->dwAspect != DVASPECT_CONTENT) {
        return DV_E_FORMATETC;
    }
    // tymed is a bit mask: a caller that takes global memory or a stream passes 1 | 4 = 5, and 5 &
    // 1 is not zero.
    if ((format->tymed & TYMED_HGLOBAL) == 0) {
        return DV_E_TYMED;
    }
    return S_OK;
}

// Expects a format that check has accepted. Null then means that a block could not be made, which
// GetData reports as out of memory.
HGLOBAL FileDataObject::render(CLIPFORMAT format) const {
    if (format == CF_HDROP) {
        return new_file_drop(file_);
    }
    if (format == own_drag_format()) {
        return new_own_drag_mark(drag_serial_);
    }
    const auto entry = std::ranges::find(stored_, format, &std::pair<CLIPFORMAT, HGLOBAL>::first);
    return entry != stored_.end() ? copy_of(entry->second) : nullptr;
}

HRESULT STDMETHODCALLTYPE FileDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (medium == nullptr) {
        return E_INVALIDARG;
    }
    if (const HRESULT checked = check(format); FAILED(checked)) {
        return checked;
    }
    HGLOBAL memory = render(format->cfFormat);
    if (memory == nullptr) {
        return E_OUTOFMEMORY;
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object set, the receiver's ReleaseStgMedium frees the block itself.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FileDataObject::QueryGetData(FORMATETC* format) {
    return check(format);
}

HRESULT STDMETHODCALLTYPE FileDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* canonical) {
    if (canonical == nullptr) {
        return E_INVALIDARG;
    }
    canonical->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT STDMETHODCALLTYPE FileDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
    if (format == nullptr || medium == nullptr) {
        return E_INVALIDARG;
    }
    // The file and the mark are ours; only what the image helper keeps here may be set.
    if (format->cfFormat == CF_HDROP || format->cfFormat == own_drag_format() ||
        medium->tymed != TYMED_HGLOBAL || format->dwAspect != DVASPECT_CONTENT) {
        return E_NOTIMPL;
    }
    // Storing a copy keeps ownership simple: stored_ frees only its own blocks, whatever the
    // caller does with the medium.
    HGLOBAL memory = copy_of(medium->hGlobal);
    if (memory == nullptr) {
        return E_OUTOFMEMORY;
    }
    try {
        const auto entry =
            std::ranges::find(stored_, format->cfFormat, &std::pair<CLIPFORMAT, HGLOBAL>::first);
        if (entry != stored_.end()) {
            // A format set again replaces its block and frees the old one, so there is one entry
            // for each format.
            GlobalFree(std::exchange(entry->second, memory));
        } else {
            stored_.emplace_back(format->cfFormat, memory);
        }
    } catch (...) {
        // Growing the list can throw before it owns the copy, and no exception may cross the COM
        // boundary.
        GlobalFree(memory);
        return E_OUTOFMEMORY;
    }
    // The medium is taken over only on success; after the error returns above it is still the
    // caller's to release.
    if (release) {
        ReleaseStgMedium(medium);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (formats == nullptr) {
        return E_INVALIDARG;
    }
    *formats = nullptr;
    if (direction != DATADIR_GET) {
        return E_NOTIMPL;
    }
    try {
        std::vector<FORMATETC> offered{{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                       {own_drag_format(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        for (const auto& [format, memory] : stored_) {
            offered.push_back({format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        }
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(offered.size()), offered.data(), formats);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE FileDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE FileDataObject::DUnadvise(DWORD) {
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE FileDataObject::EnumDAdvise(IEnumSTATDATA**) {
    return OLE_E_ADVISENOTSUPPORTED;
}

}  // namespace kestrune::win32
