/*
 * Gives the program's product version: on Windows from the fixed block of the running executable's
 * version resource, elsewhere from numbers compiled in, packed the same way.
 */
#include "platform/VersionInfo.h"

#ifdef Q_OS_WIN

#include <string>
#include <vector>
#include <windows.h>

namespace {

std::wstring ExecutablePath() {
    // A path longer than the buffer comes back cut to the buffer's length, so a result of 260 from
    // a 260-character buffer doubles it to 520 and asks again.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

TVersionInfo ReadExecutableVersionInfo() {
    const std::wstring path = ExecutablePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return {TVersionInfo::State::Missing, {}};
    std::vector<BYTE> buffer(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    // The root block, named by a single backslash, holds VS_FIXEDFILEINFO; a block shorter than
    // that counts as unreadable.
    if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.data()) ||
        !VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return {TVersionInfo::State::Unreadable, {}};
    // The product version is taken, not the file version.
    return {TVersionInfo::State::Read, {fixed->dwProductVersionMS, fixed->dwProductVersionLS}};
}

#else

// VELTRANE_VERSION_MAJOR .. VELTRANE_VERSION_BUILD come from the build, which sets the program's
// version in one place.
TVersionInfo ReadExecutableVersionInfo() {
    return {TVersionInfo::State::Read,
            {quint32(VELTRANE_VERSION_MAJOR) << 16 | quint32(VELTRANE_VERSION_MINOR),
             quint32(VELTRANE_VERSION_RELEASE) << 16 | quint32(VELTRANE_VERSION_BUILD)}};
}

#endif
