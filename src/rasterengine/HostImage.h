// What the entries of the engine share about the host's image: the check of its record, and the
// scope objects that put a grey or colour bitmap behind a monochrome raster for one call.
#pragma once

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "qmtrace/RasterEngine.h"

namespace qmtrace {

// Whether a host's record describes pixels that can be read: a size, a supported depth, rows
// long enough and memory behind them.
bool CheckHostBitmap(const BITMAP* bitmap);

// Whether the host's palette gives a colour to every pixel of a 4- or 8-bit bitmap. A pixel whose
// index lies past the entries has no colour to threshold; the entries refuse such a bitmap with
// their parameter message rather than take the pixel for ink. A bitmap of another depth, or
// settings without a palette of their own, have nothing to check.
bool IsEveryPixelInPalette(const BITMAP& bitmap, const ::RASTER_COLOR_TO_MONO_PARA& para);

// The host's colour-to-monochrome settings into the raster.
bool SetRasterColorToMono(CCompressRasterMono& raster, const ::RASTER_COLOR_TO_MONO_PARA& para);

// Attaches a host's colour bitmap to a raster for a scope; detaching never changes the error
// state.
class CAttachGuard {
public:
    CAttachGuard(CCompressRasterMono& raster, const BITMAP* bitmap);
    CAttachGuard(const CAttachGuard&) = delete;
    CAttachGuard& operator=(const CAttachGuard&) = delete;
    virtual ~CAttachGuard();

    bool IsAttached() const { return m_handle != nullptr; }

private:
    CCompressRasterMono& m_raster;
    CBitmapS* m_handle;
};

// Opens a raster for one call, with a row table when it has no colour bitmap, and closes it on
// every way out; after a failure so that its message stays.
class CColorRasterScope {
public:
    explicit CColorRasterScope(CCompressRasterMono* raster) : m_raster(raster) {}
    CColorRasterScope(const CColorRasterScope&) = delete;
    CColorRasterScope& operator=(const CColorRasterScope&) = delete;
    virtual ~CColorRasterScope() { Close(false); }

    bool Open();
    // The image reference over the whole bitmap, or the raster when it has none.
    void MakeReference(CImageReference& reference) const;
    // Returns `ok`, or the result of closing after success.
    bool Close(bool ok);

private:
    CCompressRasterMono* m_raster;
    bool m_opened = false;
    bool m_rowTable = false;
};

// Runs `work` (raster) on a raster with the host's colour bitmap attached and the settings
// applied; the raster is gone when it returns.
template <class Work>
bool RunOnColorBitmap(const BITMAP* bitmap, const ::RASTER_COLOR_TO_MONO_PARA& para, Work&& work) {
    auto raster = Guarded([] { return std::make_unique<CCompressRasterMono>(nullptr); });
    if (!raster) return false;
    bool ok = false;
    {
        CAttachGuard attach(*raster, bitmap);
        if (attach.IsAttached() && !IsErrorPending() && SetRasterColorToMono(*raster, para)) {
            ok = work(raster.get());
        }
    }
    CErrorStateGuard keep;
    raster.reset();
    return ok;
}

}  // namespace qmtrace
