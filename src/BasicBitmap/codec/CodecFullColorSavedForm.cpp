// The saved block of the full-colour codecs: the mode word, the level, and the code lengths of the
// own coder and of every sub-coder, all through the codec's byte stream.
#include "BasicBitmap/codec/CodecFullColor.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// The code-length records take the shorter of the plain and the run-length form.
constexpr int kShorterTable = 0;

}  // namespace

bool CCodecFullColor::SaveModeWord() {
    // Bits 0-11 the mode, 12-14 the sample bits - 1, 15 the vertical flag; a mode not yet chosen
    // (-1) gives 0xFFFF.
    const int32_t word = m_mode | (GetSampleBits() + 15) << 12 | m_vertical << 15;
    const BYTE bytes[2] = {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8)};
    return WriteBytes(bytes, 2);
}

bool CCodecFullColor::LoadModeWord() {
    BYTE bytes[2] = {0, 0};
    if (!ReadBytes(bytes, 2)) return false;
    const int word = bytes[0] | bytes[1] << 8;
    m_vertical = word >> 15 & 1;
    SetSampleBits((word >> 12 & 7) + 1);
    m_mode = word & 0xFFF;
    return true;
}

bool CCodecFullColor::SaveLevelAndOwnCodes() {
    const BYTE level = static_cast<BYTE>(m_level);
    if (!WriteBytes(&level, 1)) return false;
    return !UsesOwnCoder() || WriteCodeLengthTable(kShorterTable);
}

bool CCodecFullColor::LoadLevelAndOwnCodes() {
    BYTE level = 0;
    if (!ReadBytes(&level, 1)) return false;
    // The tables serve the levels 0 ... 15 only.
    if (!IsFullColorLevel(level)) return ReportError(kTextBadFormat);
    SetCodecParam1(level);
    return !UsesOwnCoder() || ReadCodeLengthTable(GetSymbolCount());
}

bool CCodecFullColor::SaveVersion1() {
    if (!SaveModeWord() || !SaveLevelAndOwnCodes()) return false;
    for (int i = 0; i < GetSubCoderCount(); ++i) {
        if (!m_coders[i]->WriteCodeLengthTable(kShorterTable)) return false;
    }
    return true;
}

bool CCodecFullColor::LoadVersion1() {
    if (!LoadModeWord() || !LoadLevelAndOwnCodes()) return false;
    for (int i = 0; i < GetSubCoderCount(); ++i) {
        if (!m_coders[i]->ReadCodeLengthTable(m_coders[i]->GetSymbolCount())) return false;
    }
    SetMode(CoderMode::Coding);
    for (int i = 0; i < GetSubCoderCount(); ++i) m_coders[i]->SetMode(CoderMode::Coding);
    return BuildDecodeTables() && PrepareDecode();
}

bool CCodecFullColor1D::Save() {
    return SaveBlockVersion() && SaveVersion1();
}

bool CCodecFullColor1D::Load() {
    return LoadBlockVersion() && LoadVersion1();
}

}  // namespace qmtrace
