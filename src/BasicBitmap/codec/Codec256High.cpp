#include <cstring>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/RowDecodeTable.h"
#include "BasicBitmap/codec/RowDecoder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"

namespace qmtrace {

bool CCodec256SubCoder::WriteBytes(const void* data, uint32_t count) {
    return m_owner ? m_owner->WriteBytes(data, count) : ReportError(kTextBadFormat);
}

bool CCodec256SubCoder::ReadBytes(void* data, uint32_t count) {
    return m_owner ? m_owner->ReadBytes(data, count) : ReportError(kTextBadFormat);
}

bool CCodec256SubCoder::GetStreamPosition(uint32_t* position) {
    return m_owner ? m_owner->GetStreamPosition(position) : ReportError(kTextBadFormat);
}

CCodec256High::~CCodec256High() = default;

namespace {

// A context without any code needs no table: every lookup in it misses.
bool HasCode(const CCodec256SubCoder& coder) {
    return coder.GetLongestCodeLength() > 0;
}

}  // namespace

bool CCodec256High::CreateSubCoders() {
    for (auto& coder : m_subCoders) {
        if (coder) continue;
        coder = Guarded([] { return std::make_unique<CCodec256SubCoder>(); });
        if (!coder) return false;
        coder->SetOwner(this);
        coder->Reset();
    }
    return true;
}

bool CCodec256High::BeginPass() {
    if (GetLastPass() == GetCountPass()) {
        if (!CreateSubCoders()) return false;
        for (auto& coder : m_subCoders) {
            coder->Reset();
            if (!coder->AllocCounts(kCodec256Symbols)) return false;
            coder->SetMode(CoderMode::Counting);
        }
    } else if (GetLastPass() == GetCodePass()) {
        for (auto& coder : m_subCoders) {
            if (!coder) return ReportError(kTextWrongMode);
            coder->SetMode(CoderMode::Coding);
            coder->SetBitBuffer(GetBitBuffer());
        }
    }
    return true;
}

bool CCodec256High::EndPass() {
    if (!CCodec256Base::EndPass()) return false;
    for (auto& coder : m_subCoders) {
        if (coder && !coder->BuildCodes()) return false;
    }
    return true;
}

bool CCodec256High::BuildDecodeTables() {
    for (auto& coder : m_subCoders) {
        if (!coder) return ReportError(kTextWrongMode);
        if (HasCode(*coder) && !coder->BuildDecodeTables()) return false;
    }
    return true;
}

bool CCodec256High::EncodeRow(int, int, const BYTE*, const BYTE* row, int width) {
    if (GetMode() == CoderMode::Idle) return true;
    if (!m_subCoders[0]) return ReportError(kTextWrongMode);
    const bool coding = GetMode() == CoderMode::Coding;
    CRowOutput output;
    if (coding && (!GetBitBuffer() || !output.Begin(*GetBitBuffer(), width))) return false;
    BitCursor& out = output.cursor;
    if (width < 1) {
        // A row without pixels has no left colour; its end takes the first context.
        m_subCoders[0]->PutSymbol(kEndOfRow, out);
        if (coding) output.End();
        return true;
    }
    if (coding) WriteBits(8, row[0], out);
    for (int i = 1; i < width;) {
        if (coding && !output.Ensure()) return false;
        CCodec256SubCoder& coder = *m_subCoders[row[i - 1]];
        if (row[i] == row[i - 1]) {
            int end = i + 1;
            while (end < width && row[end] == row[i]) ++end;
            coder.PutRun(end - i, out);
            i = end;
        } else {
            coder.PutSymbol(row[i], out);
            ++i;
        }
    }
    m_subCoders[row[width - 1]]->PutSymbol(kEndOfRow, out);
    if (coding) output.End();
    return true;
}

bool CCodec256High::PrepareDecode() {
    for (auto& coder : m_subCoders) {
        if (!coder || (HasCode(*coder) && !coder->HasFastTable())) {
            return ReportError(kTextBadFormat);
        }
    }
    if (!m_contextTable.Alloc(kContexts * 256, Fill::Zero)) return false;
    auto coderFor = [&](int context) -> const CHuffmanCodeBase& { return *m_subCoders[context]; };
    for (int context = 0; context < kContexts; ++context) {
        for (uint32_t index = 0; index < 256; ++index) {
            m_contextTable[context * 256 + index] =
                BuildTableEntry(index, kIndexBits, coderFor, context, true);
        }
    }
    for (auto& coder : m_subCoders) {
        if (!coder->BuildMultiLevelTables(8, 9, 20, 4, 8, 0, nullptr)) return false;
        coder->FreeDecodeTables();
    }
    return true;
}

bool CCodec256High::DecodeWithTable(CBitReader& reader, BYTE* out, int width) {
    CRowBuilder row(out, width);
    if (width > 0) {
        const auto first = static_cast<BYTE>(reader.Read(8));
        if (reader.IsOverrun()) return ReportError(kTextBadFormat);
        row.Literal(first);
    }
    const uint32_t* table = m_contextTable.GetData();
    for (;;) {
        const BYTE context = row.GetLast();
        const uint32_t entry = table[context * 256 + reader.Peek(kIndexBits)];
        const int bits = static_cast<int>(entry >> 24 & 15);
        const uint32_t kind = entry >> 28;
        if (!reader.Skip(bits)) return ReportError(kTextBadFormat);
        if (kind != kEscapeKind) {
            const uint8_t runs = kKindRunMask[kind];
            for (int i = 0; i < kKindItemCount[kind]; ++i) {
                const uint32_t item = entry >> (8 * i) & 0xFF;
                const bool ok = (runs >> i & 1) ? row.Run(static_cast<int>(item))
                                                : row.Literal(static_cast<BYTE>(item));
                if (!ok) return ReportError(kTextBadFormat);
            }
            continue;
        }
        uint32_t symbol = kEndOfRow;
        if ((entry & 0xFF) == kEscapeLongRun) {
            symbol = kLongRun;
        } else if ((entry & 0xFF) == kEscapeLong) {
            symbol = m_subCoders[context]->DecodeEscapedSymbol(reader);
            if (reader.IsOverrun()) return ReportError(kTextBadFormat);
        }
        if (symbol == kEndOfRow) return row.IsFull() || ReportError(kTextBadFormat);
        bool ok = false;
        if (symbol < kFirstShortRun) {
            ok = row.Literal(static_cast<BYTE>(symbol));
        } else if (symbol < kLongRun) {
            ok = row.Run(static_cast<int>(symbol) - (kFirstShortRun - 1));
        } else if (symbol == kLongRun) {
            const int length = ReadLongRunLength(reader);
            ok = length > 0 && row.Run(length);
        }
        if (!ok) return ReportError(kTextBadFormat);
    }
}

bool CCodec256High::DecodeBySymbols(CBitReader& reader, BYTE* out, int width) {
    for (auto& coder : m_subCoders) coder->BindDecodeSource(&reader);
    const ScopeExit unbind([&] {
        for (auto& coder : m_subCoders) coder->BindDecodeSource(nullptr);
    });
    CRowBuilder row(out, width);
    if (width > 0) {
        const auto first = static_cast<BYTE>(reader.Read(8));
        if (reader.IsOverrun()) return ReportError(kTextBadFormat);
        row.Literal(first);
    }
    for (;;) {
        CCodec256SubCoder& coder = *m_subCoders[row.GetLast()];
        const int symbol = coder.DecodeSymbolSlow(false);
        bool ok = false;
        if (symbol == kEndOfRow) {
            return row.IsFull() || ReportError(kTextBadFormat);
        } else if (symbol >= 0 && symbol < kFirstShortRun) {
            ok = row.Literal(static_cast<BYTE>(symbol));
        } else if (symbol >= kFirstShortRun && symbol < kLongRun) {
            ok = row.Run(symbol - (kFirstShortRun - 1));
        } else if (symbol == kLongRun) {
            const int length = ReadLongRunLength(reader);
            ok = length > 0 && row.Run(length);
        }
        if (!ok) return ReportError(kTextBadFormat);
    }
}

bool CCodec256High::DecodeRow(int, const BYTE*, BYTE* out, CODED_ROW_RECORD* record, int width) {
    if (GetMode() != CoderMode::Coding) return ReportError(kTextWrongMode);
    if (!m_subCoders[0]) return ReportError(kTextBadFormat);
    CBitReader reader;
    if (!OpenRowReader(record, reader)) return false;
    const bool decoded = HasContextTable() ? DecodeWithTable(reader, out, width)
                                           : DecodeBySymbols(reader, out, width);
    if (!decoded) return false;
    SetSavedPosition(reader);
    return true;
}

}  // namespace qmtrace
