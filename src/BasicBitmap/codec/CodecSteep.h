// The steep codecs: 24- and 32-bit rows coded with the 256-colour codecs, for images whose colours
// change steeply between neighbours. Steep A codes bytes 0, 1 and 2 of the pixels as three planes
// that write one after another into one row code; steep B codes the colour bytes of a row in
// memory order as one row three times as wide.
#pragma once

#include <array>
#include <memory>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecFullColorBase.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

enum SteepCodecType : int {
    kCodecSteepASimple = 301,
    kCodecSteepAStandard = 302,
    kCodecSteepAHigh = 303,
    kCodecSteepBSimple = 310,
    kCodecSteepBStandard = 311,
    kCodecSteepBHigh = 312,
};

// Whether `type` names a steep codec.
bool IsSteepCodecType(int type);

// The steep codecs' 256-colour codec of a kind (0 simple, 1 standard, 2 high), with its byte
// stream and its row data served by the steep codec.
std::unique_ptr<CCodec256Base> CreateSteepPart(int kind, CRasterCodec* owner);

class CCodecSteepA : public CCodecFullColorBase {
public:
    static constexpr int kPlanes = 3;

    // `type` is 301, 302 or 303; a failed creation leaves the codec without planes.
    explicit CCodecSteepA(int type);
    ~CCodecSteepA() override;
    bool IsValid() const { return m_planes[0] && m_planes[1] && m_planes[2]; }

    int GetSymbolCount() const override { return kCodec256Symbols; }
    int GetCodecType() const override { return m_type; }
    const char* GetCodecName() const override;
    bool BuildDecodeTables() override;
    int GetPassCount() const override;
    bool Begin(int pass) override;
    bool IsRowDependent() const override;
    bool IsFullColorCodec() const override { return true; }
    bool ResetBits() override;
    BYTE* FinishToBuffer() override;
    BYTE* FinishToBlock() override;
    BYTE* AllocFromBlock(int bytes) override;
    int GetBytesWritten() const override;
    bool BuildCodes() override;
    bool Save() override;
    bool Load() override;
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out, CODED_ROW_RECORD* record,
                   int width) override;
    bool BeginPass() override;
    bool EndPass() override;
    int64_t GetCodedSize(int yFirst, int yLast) const override;
    bool AllocRowRecords(int y0, int y1, int x0, int x1) override;
    bool SetRowRecord(const CODED_ROW_RECORD* record, int y) override;
    CODED_ROW_RECORD* GetRowRecord(int y, bool bottomUp) override;
    bool KeepsDecodePosition() const override { return false; }
    bool PrepareDecode() override;

    CCodec256Base* GetPlane(int plane) const { return m_planes[plane].get(); }

private:
    int m_type;
    std::array<std::unique_ptr<CCodec256Base>, kPlanes> m_planes;
    CMallocMemoryBlock<BYTE> m_planeRow;
};

class CCodecSteepB : public CCodecFullColorBase {
public:
    // `type` is 310, 311 or 312.
    explicit CCodecSteepB(int type);
    ~CCodecSteepB() override;
    bool IsValid() const { return m_codec != nullptr; }

    int GetSymbolCount() const override { return kCodec256Symbols; }
    int GetCodecType() const override { return m_type; }
    const char* GetCodecName() const override;
    bool BuildDecodeTables() override {
        return m_codec ? m_codec->BuildDecodeTables() : Missing<bool>();
    }
    int GetPassCount() const override { return m_codec ? m_codec->GetPassCount() : Missing<int>(); }
    bool Begin(int pass) override;
    bool IsRowDependent() const override {
        return m_codec ? m_codec->IsRowDependent() : Missing<bool>();
    }
    bool IsFullColorCodec() const override { return true; }
    bool ResetBits() override { return m_codec ? m_codec->ResetBits() : Missing<bool>(); }
    BYTE* FinishToBuffer() override {
        return m_codec ? m_codec->FinishToBuffer() : Missing<BYTE*>();
    }
    BYTE* FinishToBlock() override { return m_codec ? m_codec->FinishToBlock() : Missing<BYTE*>(); }
    BYTE* AllocFromBlock(int bytes) override {
        return m_codec ? m_codec->AllocFromBlock(bytes) : Missing<BYTE*>();
    }
    bool BuildCodes() override { return m_codec ? m_codec->BuildCodes() : Missing<bool>(); }
    int GetBytesWritten() const override {
        return m_codec ? m_codec->GetBytesWritten() : Missing<int>();
    }
    bool Save() override;
    bool Load() override;
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out, CODED_ROW_RECORD* record,
                   int width) override;
    bool BeginPass() override { return m_codec ? m_codec->BeginPass() : Missing<bool>(); }
    bool EndPass() override { return m_codec ? m_codec->EndPass() : Missing<bool>(); }
    int64_t GetCodedSize(int yFirst, int yLast) const override {
        return m_codec ? m_codec->GetCodedSize(yFirst, yLast) : Missing<int64_t>();
    }
    bool AllocRowRecords(int y0, int y1, int x0, int x1) override {
        return m_codec ? m_codec->AllocRowRecords(y0, y1, x0, x1) : Missing<bool>();
    }
    bool SetRowRecord(const CODED_ROW_RECORD* record, int y) override {
        return m_codec ? m_codec->SetRowRecord(record, y) : Missing<bool>();
    }
    CODED_ROW_RECORD* GetRowRecord(int y, bool bottomUp) override {
        return m_codec ? m_codec->GetRowRecord(y, bottomUp) : Missing<CODED_ROW_RECORD*>();
    }
    bool KeepsDecodePosition() const override { return false; }
    bool PrepareDecode() override { return m_codec ? m_codec->PrepareDecode() : Missing<bool>(); }

    CCodec256Base* GetEmbeddedCodec() const { return m_codec.get(); }

private:
    // The answer of a forward when the embedded codec could not be made.
    template <class T>
    static T Missing() {
        ReportError(kTextOutOfMemory);
        return T{};
    }

    int m_type;
    std::unique_ptr<CCodec256Base> m_codec;
    CMallocMemoryBlock<BYTE> m_colourRow;
};

// A steep codec of one type code, made without arguments. Check IsValid after creation: the
// embedded codecs are made by the constructor.
template <class Steep, int Type>
class CSteepCodecOf : public Steep {
public:
    CSteepCodecOf() : Steep(Type) {}
};

using CCodecSteepASimple = CSteepCodecOf<CCodecSteepA, kCodecSteepASimple>;
using CCodecSteepAStandard = CSteepCodecOf<CCodecSteepA, kCodecSteepAStandard>;
using CCodecSteepAHigh = CSteepCodecOf<CCodecSteepA, kCodecSteepAHigh>;
using CCodecSteepBSimple = CSteepCodecOf<CCodecSteepB, kCodecSteepBSimple>;
using CCodecSteepBStandard = CSteepCodecOf<CCodecSteepB, kCodecSteepBStandard>;
using CCodecSteepBHigh = CSteepCodecOf<CCodecSteepB, kCodecSteepBHigh>;

}  // namespace qmtrace
