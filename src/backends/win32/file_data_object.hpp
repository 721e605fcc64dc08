#pragma once
// The data of one sample drag: the file as CF_HDROP, the mark that tells our own drop target this drag is
// ours, and whatever the system's drag image helper stores on it (global memory only).

#include <windows.h>

#include <objidl.h>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "backends/win32/com_object.hpp"

namespace kestrune::win32 {

class FileDataObject final : public ComObject<IDataObject> {
  public:
    FileDataObject(std::filesystem::path file, std::uint64_t drag_serial);
    ~FileDataObject() override;

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                      DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advisers) override;

  private:
    HRESULT check(const FORMATETC* format) const;
    HGLOBAL render(CLIPFORMAT format) const;

    std::filesystem::path file_;
    std::uint64_t drag_serial_;
    std::vector<std::pair<CLIPFORMAT, HGLOBAL>> stored_;  // set by others, owned here
};

}  // namespace kestrune::win32
