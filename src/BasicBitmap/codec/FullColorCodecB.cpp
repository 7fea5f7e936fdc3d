/*
 * Codes residual rows as alternating segments of small residuals, sent as cube symbols and zero
 * runs, and large ones, sent as three separate channels of literals. Encoding splits a row in
 * Tokenise and writes it with WriteSegments, and the counting and coding passes take the same
 * path, so the codes are built from the symbols that are later written. Decoding reads the
 * lengths, then the literals, then the tokens, and merges them back into pixels. The previous
 * value or token selects the coder of the next, so the encoder's and the decoder's selection rules
 * must agree exactly. The decoder has those rules baked into context tables, which must be cleared
 * whenever the coders change.
 */
#include "BasicBitmap/codec/FullColorCodecB.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"

namespace qmtrace {

namespace {

constexpr int kWideLengthStep = 256;  // symbols 256 ... 261 add 256 << (s - 256)
// Symbol 261 adds 256 << 5 = 8192, the largest step; PutWideLength repeats it for longer lengths.
constexpr int kWideLengthLargest = 261;
constexpr int kNarrowLengthStep = 128;  // symbols 128 ... 131 add 128 << (s - 128)
// Symbol 131 adds 128 << 3 = 1024, the largest step; PutNarrowLength repeats it for longer
// lengths.
constexpr int kNarrowLengthLargest = 131;
// Symbol 255 has two meanings. As an ordinary symbol it is the byte value 255, a residual of -1;
// right after a full run it means that no further zeros follow.
constexpr int kZeroRunBase = 255;  // literal symbol 255 + k: k zero values
constexpr int kLongestLiteralRun = kZeroRunBase + kLiteralRunLimit;

// The literal context coder after a value of magnitude m (1 ... 20); 21 and more take the last.
constexpr std::array<int, kLiteralLookupSize> kLiteralContextOfMagnitude = {
    -1, 0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};

// The token coder after a cube symbol: the shell of its triple, (2r + 1)^3 being the first symbol
// of shell r + 1.
constexpr int TokenShellCoder(uint32_t symbol) {
    // The bounds are cubes of odd numbers: 27 is 3^3, so symbols 1 ... 26 hold the triples whose
    // largest magnitude is 1. The bound 17^3 = 4913 has no step of its own, so coder 8 serves
    // symbols 3375 ... 6858. Encoder and decoder share this function, and changing a bound changes
    // how existing data decodes.
    if (symbol == 0) return 0;
    if (symbol < 27) return 1;
    if (symbol < 125) return 2;
    if (symbol < 343) return 3;
    if (symbol < 729) return 4;
    if (symbol < 1331) return 5;
    if (symbol < 2197) return 6;
    if (symbol < 3375) return 7;
    if (symbol < 6859) return 8;
    return 9;
}

int MagnitudeOf(BYTE value) {
    // The byte is read as a signed residual: 255 gives 1 and 128 gives 128. The negation is done
    // in int, where 128 fits.
    const int signedValue = static_cast<int8_t>(value);
    return signedValue < 0 ? -signedValue : signedValue;
}

uint32_t LoadCell(const BYTE* cell) {
    uint32_t word = 0;
    // The copy works for a cell at any alignment. It reads four bytes whatever the stride of the
    // cells, and the users of the word expect channel c in bits 8c ... 8c + 7, which needs
    // little-endian byte order.
    std::memcpy(&word, cell, 4);
    return word;
}

// Coded and literal segments take their cells in turn; each cell becomes a pixel of `Bpp` bytes
// (its first three for 3-byte pixels). Returns the position after the last pixel.
template <int Bpp>
BYTE* MergeSegments(BYTE* out, const uint32_t* tokens, const uint32_t* literals,
                    const uint32_t* lengths, int segments) {
    const uint32_t* from[2] = {tokens, literals};
    for (int s = 0; s < segments; ++s) {
        // The reference advances the chosen pointer itself, so each source continues where its
        // previous segment stopped. Even segments are coded and odd ones literal; a row that
        // starts with a literal has a first segment of length 0, which copies nothing.
        const uint32_t*& source = from[s % 2];
        for (uint32_t k = 0; k < lengths[s]; ++k) {
            const uint32_t cell = *source++;
            out[0] = static_cast<BYTE>(cell);
            out[1] = static_cast<BYTE>(cell >> 8);
            out[2] = static_cast<BYTE>(cell >> 16);
            if constexpr (Bpp == 4) out[3] = static_cast<BYTE>(cell >> 24);
            out += Bpp;
        }
    }
    return out;
}

// What a coder's short table holds at `index`: the code length with the symbol, 0 where no code
// matches (or the coder has no table), -1 where the code is longer than the table.
int ShortTableStep(const CHuffmanCodeBase& coder, uint32_t index, uint32_t* symbol) {
    if (const uint16_t* narrow = coder.GetShortTableNarrow()) {
        // A narrow entry holds the length less one in its top 4 bits and the symbol in the low 12:
        // 0x3005 is symbol 5 with a 4-bit code. Symbol 0 with a one-bit code would therefore be 0,
        // the same as an empty entry, and the code lengths have to tell the two apart.
        const uint16_t entry = narrow[index];
        if (entry == 0) {
            // Symbol 0 with a one-bit code, or no code at all.
            const BYTE* lengths = coder.GetCodeLengths();
            *symbol = 0;
            return lengths && lengths[0] == 1 ? 1 : 0;
        }
        // 0xFFFF marks a longer code and must be tested before the entry is split, or it would
        // read as symbol 4095 with 16 bits.
        if (entry == 0xFFFF) return -1;
        *symbol = entry & 0xFFFu;
        return (entry >> 12) + 1;
    }
    if (const BYTE* wide = coder.GetShortTableWide()) {
        const BYTE length = wide[index];
        if (length == 0) return 0;
        if (length == 0xFF) return -1;
        uint16_t value = 0;
        // The wide table is a block of one length byte per entry, followed by a block of 16-bit
        // symbols, hence the offset by the table size.
        std::memcpy(&value, wide + coder.GetShortTableSize() + 2 * static_cast<size_t>(index), 2);
        *symbol = value;
        return length;
    }
    return 0;
}

// Whether codes longer than `indexBits` begin with the `indexBits` bits `prefix`.
bool BeginsLongCodes(const CHuffmanCodeBase& coder, uint32_t prefix, int indexBits) {
    const int size = coder.GetShortTableSize();
    if (size == 0) return false;
    // The table size is a power of two, so its trailing zero count is the number of index bits:
    // 256 entries give 8.
    const int shortBits = std::countr_zero(static_cast<unsigned>(size));
    uint32_t symbol = 0;
    if (shortBits <= indexBits) {
        // The leading bits of the prefix select a single short entry, and a negative step says
        // that its code is longer than the short table. Such a code may still end within
        // `indexBits`.
        return ShortTableStep(coder, prefix >> (indexBits - shortBits), &symbol) < 0;
    }
    // The short table looks at more bits than the prefix has, so each entry that begins with the
    // prefix is examined. With 14 short bits and a 12-bit prefix that is 4 entries.
    const uint32_t first = prefix << (shortBits - indexBits);
    for (uint32_t k = 0; k < 1u << (shortBits - indexBits); ++k) {
        const int length = ShortTableStep(coder, first + k, &symbol);
        if (length < 0 || length > indexBits) return true;
    }
    return false;
}

// What `DecodeChannelSymbol` finds when the next `indexBits` bits of the stream are `prefix`, if
// those bits settle it whatever follows: the code length (at most `indexBits`) with the symbol.
// 0 where it depends on later bits or finds no code; the decoder then runs the coder itself.
int ResolveFromPrefix(const CHuffmanCodeBase& coder, uint32_t prefix, int indexBits,
                      uint32_t* symbol) {
    const int size = coder.GetShortTableSize();
    if (size == 0) return 0;
    const int shortBits = std::countr_zero(static_cast<unsigned>(size));
    if (shortBits > indexBits) {
        // Every short entry the prefix can begin must hold the same short code.
        const uint32_t first = prefix << (shortBits - indexBits);
        const int length = ShortTableStep(coder, first, symbol);
        // A code longer than the prefix depends on bits that are not known here, so it counts as
        // unsettled.
        if (length <= 0 || length > indexBits) return 0;
        for (uint32_t k = 1; k < 1u << (shortBits - indexBits); ++k) {
            uint32_t other = 0;
            if (ShortTableStep(coder, first + k, &other) != length || other != *symbol) return 0;
        }
        return length;
    }
    const int length = ShortTableStep(coder, prefix >> (indexBits - shortBits), symbol);
    // Length 0, no matching code, passes through as the unsettled result.
    if (length >= 0) return length;
    // A long code: the common prefix, then one lookup of the prefix table.
    if (!coder.HasPrefixTable()) return 0;
    const int common = coder.GetPrefixLength();
    // The bits of the prefix that remain after the part common to the long codes. With 16 index
    // bits and a common part of 9, 7 bits are known.
    const int known = indexBits - common;
    const int lookupBits = coder.GetPrefixIndexBits();
    if (known < 1) return 0;
    // Drops the common part and keeps the bits that index the prefix table.
    const uint32_t after = prefix & ((1u << known) - 1);
    uint32_t first = 0;
    uint32_t span = 1;
    if (lookupBits <= known) {
        first = after >> (known - lookupBits);
    } else {
        // The lookup needs more bits than are known, so the known ones select a run of entries.
        // With 7 known bits and 10 lookup bits, `first` is `after` << 3 and 8 entries have to
        // agree.
        first = after << (lookupBits - known);
        span = 1u << (lookupBits - known);
    }
    int remaining = 0;
    int found = 0;
    // The lookup returns the bits that follow the common part, so the full code length is the sum
    // of both. A sum above `indexBits` would rest on unknown bits, and a sum of 0 could not be
    // told from "unsettled".
    if (!coder.LookUpPrefix(first, &remaining, &found) || remaining < 0 ||
        common + remaining > indexBits || common + remaining == 0) {
        return 0;
    }
    // One differing entry means that a later bit still decides the symbol or the length, so
    // nothing may be settled from this prefix.
    for (uint32_t k = 1; k < span; ++k) {
        int otherRemaining = 0;
        int other = 0;
        if (!coder.LookUpPrefix(first + k, &otherRemaining, &other) ||
            otherRemaining != remaining || other != found) {
            return 0;
        }
    }
    *symbol = static_cast<uint32_t>(found);
    return common + remaining;
}

// Makes room before the next item of a coded row; nothing to do while counting.
bool EnsureRoom(CRowOutput* output) {
    // Counting passes a null output, so a null pointer counts as success here.
    return !output || output->Ensure();
}

}  // namespace

// ---- Coder sets ----

bool CLiteralCoderSet::Create(int count, CCodecFullColor* owner) {
    return Guarded([&] {
        m_coders.clear();
        for (int i = 0; i < count; ++i) {
            m_coders.push_back(std::make_unique<CChannelHuffmanCoder>());
            m_coders.back()->SetOwner(owner);
        }
        // The lookup held pointers to the coders just destroyed. It stays null until OnStorageOpen
        // fills it for the new ones.
        lookup.fill(nullptr);
        return true;
    });
}

bool CTokenCoderSet::Create(int count, CCodecFullColor* owner) {
    // New coders make the remembered length meaningless; -1 makes GetLongestCodeLength measure
    // again.
    m_longestCodeLength = -1;
    return Guarded([&] {
        m_coders.clear();
        for (int i = 0; i < count; ++i) {
            m_coders.push_back(std::make_unique<CColorCubeHuffmanCoder>());
            m_coders.back()->SetOwner(owner);
        }
        return true;
    });
}

int CTokenCoderSet::GetLongestCodeLength() {
    // The first non-negative maximum is kept, so this should be asked once the codes of the set
    // are built. Create puts the value back to -1.
    if (m_longestCodeLength < 0) {
        for (const auto& coder : m_coders) {
            if (coder->GetLongestCodeLength() > m_longestCodeLength) {
                m_longestCodeLength = coder->GetLongestCodeLength();
            }
        }
    }
    return m_longestCodeLength;
}

// The entry of the `indexBits` bits `prefix` with `coder`; 0 when they do not settle a code.
uint32_t CContextDecodeTable::MakeEntry(const CHuffmanCodeBase& coder, uint32_t prefix,
                                        int indexBits) const {
    uint32_t symbol = 0;
    const int length = ResolveFromPrefix(coder, prefix, indexBits, &symbol);
    // An entry has 16 bits for the symbol. A symbol that does not fit is left unsettled like an
    // unknown prefix, because 0 is the mark for both.
    if (length == 0 || symbol > 0xFFFF) return 0;
    // Symbols beyond the list are followed by coder 0. The literal tables rely on this: their list
    // ends at 255, so zero-run symbols lead back to the channel coder.
    const uint32_t next = symbol < m_nextCoder.size() ? m_nextCoder[symbol] : 0;
    return symbol | static_cast<uint32_t>(length) << kLengthShift | next << kNextShift;
}

// The link to a second table for the 12 bits `prefix`, which begin only longer codes: as few
// index bits as settle every code, up to kLongIndexBits; 0 when there is no room.
uint32_t CContextDecodeTable::LinkLongCodes(const CHuffmanCodeBase& coder, uint32_t prefix) {
    // The second table is appended here, and its start becomes the link's offset.
    const size_t first = m_longEntries.size();
    int bits = 1;
    // Tries widths from one bit upwards and stops at the first that settles each extension of the
    // prefix. If one bit leaves some code open, the two-bit table is tried, and so on; when no
    // smaller width is enough, the largest is used and may keep unsettled entries.
    for (; bits < kLongIndexBits; ++bits) {
        bool settled = true;
        for (uint32_t after = 0; settled && after < 1u << bits; ++after) {
            settled = MakeEntry(coder, prefix << bits | after, kIndexBits + bits) != 0;
        }
        if (settled) break;
    }
    // The link stores the offset in 16 bits, so a second table must end within the first 65536
    // long entries. Returning 0 leaves this prefix unsettled.
    if (first + (size_t{1} << bits) > 0x10000) return 0;
    bool any = false;
    for (uint32_t after = 0; after < 1u << bits; ++after) {
        m_longEntries.push_back(MakeEntry(coder, prefix << bits | after, kIndexBits + bits));
        any = any || m_longEntries.back() != 0;
    }
    if (!any) {
        // A table without one usable entry would cost space and a lookup for nothing, so it is
        // taken off again.
        m_longEntries.resize(first);
        return 0;
    }
    // A link shares the layout of an ordinary entry: the low 16 bits hold the offset instead of a
    // symbol, and kLink stands in the length field to tell them apart.
    return static_cast<uint32_t>(first) | static_cast<uint32_t>(kLink) << kLengthShift |
           static_cast<uint32_t>(bits) << kLinkBitsShift;
}

void CContextDecodeTable::FillCoderEntries(const CHuffmanCodeBase& coder, uint32_t* entries) {
    constexpr uint32_t kPrefixes = 1u << kIndexBits;
    // Tries a direct entry first. A zero result alone does not show why it failed, so
    // BeginsLongCodes separates prefixes of longer codes, which get a second table, from prefixes
    // without a code, which stay 0.
    auto settle = [&](uint32_t prefix) {
        entries[prefix] = MakeEntry(coder, prefix, kIndexBits);
        if (entries[prefix] == 0 && BeginsLongCodes(coder, prefix, kIndexBits)) {
            entries[prefix] = LinkLongCodes(coder, prefix);
        }
    };
    const int size = coder.GetShortTableSize();
    const int shortBits = size > 0 ? std::countr_zero(static_cast<unsigned>(size)) : 0;
    // Without a short table, or with one that needs more bits than this table has, there are no
    // runs to fill and each prefix is settled separately.
    if (size == 0 || shortBits > kIndexBits) {
        for (uint32_t prefix = 0; prefix < kPrefixes; ++prefix) settle(prefix);
        return;
    }
    // A short code fills the run of prefixes that begin with it; only the prefixes of longer
    // codes need to be settled one by one. This is the work of opening a small image.
    const uint32_t span = 1u << (kIndexBits - shortBits);
    for (uint32_t index = 0; index < static_cast<uint32_t>(size); ++index) {
        uint32_t symbol = 0;
        const int length = ShortTableStep(coder, index, &symbol);
        uint32_t* run = entries + index * span;
        if (length < 0) {
            for (uint32_t k = 0; k < span; ++k) settle(index * span + k);
            continue;
        }
        // Where no code matches, the whole run is filled with 0; the entries must be written even
        // then, since the memory may hold earlier values.
        uint32_t entry = 0;
        if (length > 0) {
            const uint32_t next = symbol < m_nextCoder.size() ? m_nextCoder[symbol] : 0;
            entry = symbol | static_cast<uint32_t>(length) << kLengthShift | next << kNextShift;
        }
        std::fill(run, run + span, entry);
    }
}

bool CContextDecodeTable::Build(std::span<const CHuffmanCodeBase* const> coders,
                                std::span<const uint8_t> nextCoder) {
    // The count stays 0 until the last coder's entries are filled, so a build that fails part way
    // does not pass for a complete table.
    m_coderCount = 0;
    // The list of next coders holds 8-bit indices, which can name at most 256 coders.
    if (coders.empty() || coders.size() > 256) return ReportError(kTextBadFormat);
    constexpr uint32_t kPrefixes = 1u << kIndexBits;
    if (!m_entries.Alloc(static_cast<int64_t>(coders.size()) * kPrefixes)) return false;
    return Guarded([&] {
        m_coders.assign(coders.begin(), coders.end());
        // Must be stored before FillCoderEntries runs, which packs the next coder into the
        // entries.
        m_nextCoder.assign(nextCoder.begin(), nextCoder.end());
        m_longEntries.clear();
        uint32_t* entries = m_entries.GetData();
        for (const CHuffmanCodeBase* coder : coders) {
            FillCoderEntries(*coder, entries);
            // Each coder owns a block of kPrefixes entries in the order of `coders`, so a coder's
            // index also locates its block.
            entries += kPrefixes;
        }
        m_coderCount = static_cast<int>(coders.size());
        return true;
    });
}

// ---- The codec ----

struct CCodecFullColorAutoB::EncoderWork {
    // A token is a cube symbol, or kZeroRunToken with the run length in the low 24 bits.
    CMallocMemoryBlock<uint32_t> tokens;
    // The literal cells of the row in pixel order, with the three channels still together;
    // PutLiteralChannel separates them.
    CMallocMemoryBlock<uint32_t> literals;
    // Segment lengths in pixels, alternately coded and literal, beginning with a coded one that
    // may be 0.
    CMallocMemoryBlock<uint32_t> segments;
    int tokenCount = 0;
    int literalCount = 0;
    int segmentCount = 0;
};

// The constructor and destructor are defined after EncoderWork because the owning pointer needs
// the complete type to delete it.
CCodecFullColorAutoB::CCodecFullColorAutoB() = default;

CCodecFullColorAutoB::~CCodecFullColorAutoB() = default;

int CCodecFullColorAutoB::GetSymbolCount() const {
    // With token coders the codec's own code carries no tokens, so it is cut to two symbols.
    if (UsesTokenSet()) return 2;
    // The run symbols begin after the escapes and the cube: offsets 0 ... 9 are runs of 1 ... 10
    // and offset 10 announces a longer run.
    return GetCubeSize() + GetEscapeCount() + 12;
}

int CCodecFullColorAutoB::SetCodecParam4(int options) {
    // Stores the word without rebuilding any coder. The new options shape the coder table at the
    // next BuildSubCoders, which the counting pass calls.
    m_options = static_cast<uint32_t>(options);
    return options;
}

int CCodecFullColorAutoB::GetMaxCodeLength() const {
    // The tokens are coded by the set, so its longest code counts here rather than that of the
    // unused own code.
    if (UsesTokenSet() && m_tokenSet) return m_tokenSet->GetLongestCodeLength();
    return CCodecFullColorAuto::GetMaxCodeLength();
}

const char* CCodecFullColorAutoB::FormatAutoCodecName(const char* suffix) const {
    char text[32];
    // Appends the options as at least two digits: suffix "B" with options 5 gives "B05".
    std::snprintf(text, sizeof text, "%s%2.2d", suffix, static_cast<int>(m_options));
    // The text is kept in a member, so the returned pointer is valid until the next call changes
    // it.
    m_displayName = GetModeName(text);
    return m_displayName.c_str();
}

bool CCodecFullColorAutoB::BuildSubCoders() {
    // Nothing may point at the coders of the sets that are replaced here.
    ClearContextDecodeTables();
    // Falls back to the channel coders alone before the sets are freed. If a later step fails, the
    // count does not cover entries of destroyed coders, and Save can still recognise the table as
    // not built.
    m_subCoderCount = kFullColorChannels;
    m_tokenLookup.clear();
    m_tokenSet.reset();
    // The shell option takes precedence when both token options are set; the literal options below
    // work the same way.
    const int tokenCoders = (m_options & kOptionTokenShells) ? kTokenShellCoders
                            : (m_options & kOptionTokenPair) ? 2
                                                             : 0;
    if (tokenCoders > 0) {
        m_tokenSet = Guarded([] { return std::make_unique<CTokenCoderSet>(); });
        if (!m_tokenSet || !m_tokenSet->Create(tokenCoders, this)) return false;
    }
    const int literalCoders = (m_options & kOptionLiteralContexts)  ? kLiteralContextCoders
                              : (m_options & kOptionLiteralContext) ? 1
                                                                    : 0;
    for (auto& set : m_literalSets) {
        set.reset();
        if (literalCoders == 0) continue;
        set = Guarded([] { return std::make_unique<CLiteralCoderSet>(); });
        if (!set || !set->Create(literalCoders, this)) return false;
    }

    // The order of the entries is part of the saved form: channels, three length coders, literal
    // sets by channel, then token coders. With one literal context per channel and a token pair
    // that makes 3 + 3 + 3 + 2 = 11 entries. Reordering them would assign saved codes to the wrong
    // coders.
    int entry = kFullColorChannels;
    for (CChannelHuffmanCoder* lengthCoder :
         {static_cast<CChannelHuffmanCoder*>(&m_codedLengthCoder),
          static_cast<CChannelHuffmanCoder*>(&m_literalLengthCoder),
          static_cast<CChannelHuffmanCoder*>(&m_segmentCountCoder)}) {
        lengthCoder->SetOwner(this);
        SetSubCoder(entry++, lengthCoder);
    }
    for (auto& set : m_literalSets) {
        if (!set) continue;
        for (int i = 0; i < set->GetCount(); ++i) SetSubCoder(entry++, &set->GetCoder(i));
    }
    if (m_tokenSet) {
        for (int i = 0; i < m_tokenSet->GetCount(); ++i)
            SetSubCoder(entry++, &m_tokenSet->GetCoder(i));
    }
    // Set last, once each entry below the count has a coder.
    m_subCoderCount = entry;
    return true;
}

bool CCodecFullColorAutoB::SetContextThresholds() {
    // Chooses the thresholds for the encoder from the sample depth and the cube level. The decoder
    // does not repeat this choice; it takes both values from the saved form.
    const int sampleBits = GetSampleBits();
    const int level = GetLevel();
    int literal = 0;
    int shell = 0;
    switch (sampleBits) {
        case 1:
        case 2:
        case 3:
        case 4: literal = 1, shell = 1; break;
        case 5: literal = 2, shell = 1; break;
        case 6: literal = 3, shell = 1; break;
        case 7: literal = 4, shell = level > 2 ? 2 : 1; break;
        case 8: literal = 6, shell = level >= 6 ? 3 : level >= 3 ? 2 : 1; break;
        default: break;
    }
    m_literalThreshold = static_cast<uint8_t>(literal);
    // The threshold is the first cube symbol outside the inner shells. For 8 bits and level 4,
    // `shell` is 2 and the threshold is 5 * 5 * 5 = 125, so tokens 0 ... 124 lead to the first
    // coder and larger ones to the second.
    m_tokenThreshold = static_cast<uint16_t>((2 * shell + 1) * (2 * shell + 1) * (2 * shell + 1));
    return true;
}

bool CCodecFullColorAutoB::CreateEncoderWork() {
    // Replaces earlier work with empty blocks; Tokenise allocates them once it knows the row
    // length.
    m_encoderWork = Guarded([] { return std::make_unique<EncoderWork>(); });
    return m_encoderWork != nullptr;
}

bool CCodecFullColorAutoB::BeginPass() {
    ClearContextDecodeTables();
    // The coders are rebuilt for counting but not for coding, because the coding pass has to use
    // the codes made from the counts just gathered. They are in the coder table before the base
    // class begins its pass.
    if (GetMode() == CoderMode::Counting) {
        if (!BuildSubCoders() || !SetContextThresholds() || !CreateEncoderWork()) return false;
    }
    return CCodecFullColorAuto::BeginPass();
}

bool CCodecFullColorAutoB::EndPass() {
    // Read before the base class ends the pass, so the decision below does not depend on what that
    // does to the mode.
    const bool coding = GetMode() == CoderMode::Coding;
    const bool ended = CCodecFullColorAuto::EndPass();
    // The buffers serve both the counting and the coding pass, so they are released after the
    // latter, even when the base class reports a failure.
    if (coding) m_encoderWork.reset();
    return ended;
}

bool CCodecFullColorAutoB::OnStorageOpen() {
    // Prepares pointer lookups that spare the decoder's selection functions a computation.
    // DecodeResidualRow calls this too when it finds the lookups empty.
    if ((m_options & kOptionTokenShells) && m_tokenSet &&
        m_tokenSet->GetCount() == kTokenShellCoders) {
        if (!Guarded([&] {
                m_tokenLookup.assign(kTokenLookupSize, nullptr);
                return true;
            })) {
            return false;
        }
        for (int s = 0; s < kTokenLookupSize; ++s) {
            m_tokenLookup[s] = &m_tokenSet->GetCoder(TokenShellCoder(static_cast<uint32_t>(s)));
        }
    }
    if (m_options & kOptionLiteralContexts) {
        for (int c = 0; c < kFullColorChannels; ++c) {
            CLiteralCoderSet* set = m_literalSets[c].get();
            if (!set || set->GetCount() != kLiteralContextCoders) continue;
            // After a zero the channel's main coder follows, as in LiteralCoderAfter. Entry 0 must
            // be set here because the magnitude table has -1 at that place.
            set->lookup[0] = &GetChannelCoder(c);
            for (int m = 1; m < kLiteralLookupSize; ++m) {
                set->lookup[m] = &set->GetCoder(kLiteralContextOfMagnitude[m]);
            }
        }
    }
    return true;
}

bool CCodecFullColorAutoB::BuildDecodeTables() {
    // The coders' 65,536-entry tables serve only the fast decode table of the own code; decoding
    // frees them once it is prepared. With the token coders nothing reads them, and for a small
    // image filling them for every coder of the sets would be most of the work.
    if (!UsesOwnCoder()) return true;
    return CCodecFullColorAuto::BuildDecodeTables();
}

bool CCodecFullColorAutoB::PrepareDecode() {
    // The coders' tables are rebuilt here; the context tables follow them.
    ClearContextDecodeTables();
    return CCodecFullColorAuto::PrepareDecode();
}

bool CCodecFullColorAutoB::OnStorageClose() {
    // The context decode tables follow the codes, not the storage: they stay for the next opening.
    m_tokenLookup.clear();
    // Frees the memory as well. An empty lookup makes DecodeResidualRow call OnStorageOpen before
    // it decodes again.
    m_tokenLookup.shrink_to_fit();
    for (auto& set : m_literalSets) {
        if (set) set->lookup.fill(nullptr);
    }
    return true;
}

// ---- Saved form ----

bool CCodecFullColorAutoB::SaveVersion1B() {
    // The seven bytes are the token threshold (2), the literal threshold (1) and the options (4),
    // low byte first, written one by one so that the platform's byte order plays no part. A
    // threshold of 343 is stored as 0x57, 0x01.
    BYTE bytes[7];
    bytes[0] = static_cast<BYTE>(m_tokenThreshold);
    bytes[1] = static_cast<BYTE>(m_tokenThreshold >> 8);
    bytes[2] = m_literalThreshold;
    for (int i = 0; i < 4; ++i) bytes[3 + i] = static_cast<BYTE>(m_options >> (8 * i));
    return WriteBytes(bytes, sizeof bytes) && CCodecFullColorAuto::Save();
}

bool CCodecFullColorAutoB::LoadVersion1B() {
    BYTE bytes[7];
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    // Both thresholds come from the data as they were when it was coded. Deriving them anew would
    // make the decoder switch coders at different places if the rules of SetContextThresholds
    // changed.
    m_tokenThreshold = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    m_literalThreshold = bytes[2];
    m_options = 0;
    for (int i = 0; i < 4; ++i) m_options |= static_cast<uint32_t>(bytes[3 + i]) << (8 * i);
    // The coder table must match the saved code records before they are read.
    return BuildSubCoders() && CCodecFullColorAuto::Load() && OnStorageOpen();
}

bool CCodecFullColorAutoB::Save() {
    // A codec that never coded has not built its coder table yet; the reader builds it from the
    // option word, so the saved records must match that table.
    if (m_subCoderCount == kFullColorChannels && !BuildSubCoders()) return false;
    return SaveBlockVersion() && SaveVersion1B();
}

bool CCodecFullColorAutoB::Load() {
    return LoadBlockVersion() && LoadVersion1B();
}

// ---- Encoding a residual row ----

bool CCodecFullColorAutoB::EncodeResidualRow(RESIDUAL_CODE_STATE& state) {
    // A row of one raw pixel has nothing left to code.
    if (state.firstIndex > state.lastIndex) return true;
    // The work buffers exist from the start of the counting pass to the end of the coding pass; a
    // row outside that span is refused.
    if (!m_encoderWork) return ReportError(kTextWrongMode);
    const int count = state.lastIndex - state.firstIndex + 1;
    if (!Tokenise(state.cell, state.stride, count)) return false;
    BitCursor counting;
    // While counting there is no output, and a local cursor takes its place, so that one writing
    // path serves both passes.
    BitCursor& out = state.output ? state.output->cursor : counting;
    return WriteSegments(out, state.output);
}

bool CCodecFullColorAutoB::Tokenise(const BYTE* cells, int stride, int count) {
    EncoderWork& work = *m_encoderWork;
    // The spare room matters for the segments: a row of one large residual already needs two, a
    // coded one of length 0 and a literal one of length 1.
    const int64_t needed = int64_t{count} + 8;
    for (auto* block : {&work.tokens, &work.literals, &work.segments}) {
        if (block->GetCount() < needed && !block->Alloc(needed)) return false;
    }
    uint32_t* tokens = work.tokens.GetData();
    uint32_t* literals = work.literals.GetData();
    uint32_t* segments = work.segments.GetData();
    int tokenCount = 0;
    int literalCount = 0;
    int segmentCount = 0;

    const int level = GetLevel();
    auto cellAt = [&](int i) { return LoadCell(cells + static_cast<ptrdiff_t>(i) * stride); };
    // Tests the three channels as signed values. A residual with one channel beyond the level
    // cannot be a cube symbol and becomes a literal as a whole.
    auto inRange = [level](uint32_t cell) {
        for (int k = 0; k < 3; ++k) {
            const int value = static_cast<int8_t>(cell >> (8 * k));
            if (value < -level || value > level) return false;
        }
        return true;
    };
    auto cubeSymbol = [&](uint32_t cell) {
        return static_cast<uint32_t>(CubeSymbol(static_cast<int8_t>(cell),
                                                static_cast<int8_t>(cell >> 8),
                                                static_cast<int8_t>(cell >> 16)));
    };
    const uint32_t zeroSymbol = cubeSymbol(0);

    int codedPixels = 0;
    int i = 0;
    while (i < count) {
        const uint32_t cell = cellAt(i);
        if (cell == 0) {
            int run = 1;
            while (i + run < count && cellAt(i + run) == 0) ++run;
            // Runs of one or two zeros are written as plain zero symbols, and from three on one
            // token covers the run.
            if (run >= 3) {
                tokens[tokenCount++] = kZeroRunToken | static_cast<uint32_t>(run);
            } else {
                for (int r = 0; r < run; ++r) tokens[tokenCount++] = zeroSymbol;
            }
            codedPixels += run;
            i += run;
        } else if (inRange(cell)) {
            tokens[tokenCount++] = cubeSymbol(cell);
            ++codedPixels;
            ++i;
        } else {
            // The coded length is stored even when it is 0, which keeps coded segments at even
            // positions and literal ones at odd positions.
            segments[segmentCount++] = static_cast<uint32_t>(codedPixels);
            codedPixels = 0;
            int literal = 0;
            literals[literalCount++] = cell;
            ++literal;
            ++i;
            // Two small residuals in a row end the literal segment; one alone stays inside it.
            while (i < count) {
                const uint32_t next = cellAt(i);
                // A lone small residual at the end of the row also stays literal, since no second
                // one follows. For large, small, large, small, small, the literal segment has 3
                // pixels and the segment lengths become 0, 3, 2.
                if (inRange(next) && i + 1 < count && inRange(cellAt(i + 1))) break;
                literals[literalCount++] = next;
                ++literal;
                ++i;
            }
            segments[segmentCount++] = static_cast<uint32_t>(literal);
        }
    }
    // An empty coded segment is not added at the end. A row has at least one pixel here, so at
    // least one segment exists.
    if (codedPixels > 0) segments[segmentCount++] = static_cast<uint32_t>(codedPixels);
    work.tokenCount = tokenCount;
    work.literalCount = literalCount;
    work.segmentCount = segmentCount;
    return true;
}

bool CCodecFullColorAutoB::WriteSegments(BitCursor& out, CRowOutput* output) {
    EncoderWork& work = *m_encoderWork;
    const uint32_t* segments = work.segments.GetData();
    if (!EnsureRoom(output)) return false;
    // Stores the count less one, which cannot be negative because Tokenise produced at least one
    // segment.
    PutNarrowLength(m_segmentCountCoder, static_cast<uint32_t>(work.segmentCount - 1), out);
    // The last length is left out, as the decoder gets it from the row width. Lengths 0, 3, 2 are
    // written as the count 2 followed by 0 and 3.
    for (int s = 0; s + 1 < work.segmentCount; ++s) {
        if (!EnsureRoom(output)) return false;
        if (s % 2 == 0) {
            PutWideLength(m_codedLengthCoder, segments[s], out);
        } else {
            PutNarrowLength(m_literalLengthCoder, segments[s], out);
        }
    }
    // The literals precede the tokens, one whole channel after the other; DecodeResidualRow reads
    // them in this order.
    for (int c = 0; c < kFullColorChannels; ++c) {
        if (!PutLiteralChannel(c, out, output)) return false;
    }
    return PutTokens(out, output);
}

void CCodecFullColorAutoB::PutNarrowLength(CHuffmanCodeBase& coder, uint32_t value,
                                           BitCursor& out) {
    // Length 1500 becomes 131 (1024), 129 (256), 128 (128) and the final symbol 92.
    while (value >= 1024) {
        coder.PutSymbol(kNarrowLengthLargest, out);
        value -= 1024;
    }
    // The value is below 1024 here, so going down through 512, 256 and 128 uses each step at most
    // once and leaves less than 128.
    for (int s = kNarrowLengthLargest - 1; s >= kNarrowLengthStep; --s) {
        const uint32_t step = uint32_t{kNarrowLengthStep} << (s - kNarrowLengthStep);
        if (value >= step) {
            coder.PutSymbol(s, out);
            value -= step;
        }
    }
    // Written even when the rest is 0, because a symbol below 128 is what tells ReadLength to
    // stop.
    coder.PutSymbol(static_cast<int>(value), out);
}

void CCodecFullColorAutoB::PutWideLength(CHuffmanCodeBase& coder, uint32_t value, BitCursor& out) {
    // The same scheme with larger steps: 9000 becomes 261 (8192), 257 (512), 256 (256) and the
    // final symbol 40.
    while (value >= 8192) {
        coder.PutSymbol(kWideLengthLargest, out);
        value -= 8192;
    }
    for (int s = kWideLengthLargest - 1; s >= kWideLengthStep; --s) {
        const uint32_t step = uint32_t{kWideLengthStep} << (s - kWideLengthStep);
        if (value >= step) {
            coder.PutSymbol(s, out);
            value -= step;
        }
    }
    // The closing symbol lies below 256 and is needed even for a rest of 0.
    coder.PutSymbol(static_cast<int>(value), out);
}

CHuffmanCodeBase& CCodecFullColorAutoB::LiteralCoderAfter(int channel, BYTE value) {
    CHuffmanCodeBase& main = GetChannelCoder(channel);
    // Must choose as LiteralDecoderAfter does. With the full set of contexts, a value of magnitude
    // 5 leads to coder 4 and one of 21 or more to the last coder.
    const int magnitude = MagnitudeOf(value);
    if (m_options & kOptionLiteralContexts) {
        // Zero returns here, so the -1 at the start of the magnitude table is not used as a coder
        // index.
        if (magnitude == 0) return main;
        const int coder = magnitude < kLiteralLookupSize ? kLiteralContextOfMagnitude[magnitude]
                                                         : kLiteralContextCoders - 1;
        return m_literalSets[channel]->GetCoder(coder);
    }
    if (m_options & kOptionLiteralContext) {
        // With a single context, small values up to the threshold keep the main coder and larger
        // ones switch to the set's coder 0.
        if (magnitude <= m_literalThreshold) return main;
        return m_literalSets[channel]->GetCoder(0);
    }
    return main;
}

bool CCodecFullColorAutoB::PutLiteralChannel(int channel, BitCursor& out, CRowOutput* output) {
    const EncoderWork& work = *m_encoderWork;
    const uint32_t* literals = work.literals.GetData();
    const int count = work.literalCount;
    CHuffmanCodeBase& main = GetChannelCoder(channel);
    // Each channel starts with its main coder, as the decoder does.
    CHuffmanCodeBase* context = &main;
    auto valueAt = [&](int i) { return static_cast<BYTE>(literals[i] >> (8 * channel)); };
    int i = 0;
    while (i < count) {
        if (!EnsureRoom(output)) return false;
        const BYTE value = valueAt(i);
        if (value != 0) {
            context->PutSymbol(value, out);
            context = &LiteralCoderAfter(channel, value);
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < count && valueAt(i + run) == 0) ++run;
        i += run;
        CHuffmanCodeBase* coder = context;
        if (run >= 3) {
            // Full runs of ten are split off first. A run of 23 is written as 265, 265, 258, and
            // one of 20 as 265, 265, 255.
            while (run >= kLiteralRunLimit) {
                coder->PutSymbol(kLongestLiteralRun, out);
                // The coder chosen by the previous value codes just the first symbol of a run;
                // what follows in the run uses the main coder.
                coder = &main;
                run -= kLiteralRunLimit;
                if (!EnsureRoom(output)) return false;
            }
            // Written after full runs even when nothing is left, since the decoder expects a rest
            // after each symbol 265.
            coder->PutSymbol(kZeroRunBase + run, out);
        } else {
            for (int r = 0; r < run; ++r) {
                coder->PutSymbol(0, out);
                coder = &main;
            }
        }
        // A run ends with a zero, whatever its form, so the next value starts from the main coder.
        context = &main;
    }
    return true;
}

CHuffmanCodeBase& CCodecFullColorAutoB::TokenCoderAfter(uint32_t token) {
    // Without a token set the codec itself codes all the tokens.
    if (!m_tokenSet) return *this;
    // The run flag is tested first, because a flagged token is no cube symbol and must not reach
    // the shell or threshold test.
    if (token & kZeroRunToken) return m_tokenSet->GetCoder(0);
    if (m_options & kOptionTokenShells) return m_tokenSet->GetCoder(TokenShellCoder(token));
    return m_tokenSet->GetCoder(token >= m_tokenThreshold ? 1 : 0);
}

bool CCodecFullColorAutoB::PutTokens(BitCursor& out, CRowOutput* output) {
    const EncoderWork& work = *m_encoderWork;
    const uint32_t* tokens = work.tokens.GetData();
    const int cube = GetCubeSize();
    const int escapes = GetEscapeCount();
    const bool coding = GetMode() == CoderMode::Coding;
    CHuffmanCodeBase* coder = this;
    // Each row starts with the first token coder, which makes it independent of the last token of
    // the row before.
    if (m_tokenSet) coder = &m_tokenSet->GetCoder(0);
    for (int i = 0; i < work.tokenCount; ++i) {
        if (!EnsureRoom(output)) return false;
        const uint32_t token = tokens[i];
        if (token & kZeroRunToken) {
            const int run = static_cast<int>(token & 0xFFFFFF);
            if (run <= 10) {
                // A run of 3 is written at offset 2 after the cube, a run of 10 at offset 9.
                coder->PutSymbol(escapes + cube - 1 + run, out);
            } else {
                coder->PutSymbol(escapes + cube + 10, out);
                // The length of a long run is written apart from the coded symbol, and just while
                // coding; counting covers the symbol above alone.
                if (coding) PutRunLength(run, out);
            }
        } else {
            coder->PutSymbol(static_cast<int>(token), out);
        }
        coder = &TokenCoderAfter(token);
    }
    return true;
}

// ---- Decoding a residual row ----

bool CCodecFullColorAutoB::ReadLength(const CHuffmanCodeBase& coder, CBitReader& shared, bool wide,
                                      int limit, int* length) {
    // The loop works on a copy of the reader, which the compiler keeps in registers.
    CBitReader reader = shared;
    const ScopeExit handBack([&] { shared = reader; });
    // The two length codes differ in their first step and their largest symbol, and the reading is
    // the same. It reverses the writers: 261, 257, 256, 40 gives 8192 + 512 + 256 + 40 = 9000.
    const uint32_t step = wide ? kWideLengthStep : kNarrowLengthStep;
    const uint32_t largest = wide ? kWideLengthLargest : kNarrowLengthLargest;
    int64_t sum = 0;
    for (;;) {
        const uint32_t symbol = DecodeChannelSymbol(coder, reader);
        if (symbol == kNoLongCode || reader.IsOverrun()) return ReportRowDamage(reader);
        if (symbol >= step && symbol <= largest) {
            sum += int64_t{step} << (symbol - step);
        } else if (symbol < step) {
            sum += symbol;
        } else {
            return ReportRowDamage(reader);
        }
        // Checked after each symbol, so damaged data cannot make the sum grow without end, and the
        // result fits in an int.
        if (sum > limit) return ReportRowDamage(reader);
        // A symbol below the first step is the closing part of the length.
        if (symbol < step) break;
    }
    *length = static_cast<int>(sum);
    return true;
}

const CHuffmanCodeBase& CCodecFullColorAutoB::LiteralDecoderAfter(int channel, BYTE value) const {
    const CHuffmanCodeBase& main = GetChannelCoder(channel);
    const int magnitude = MagnitudeOf(value);
    if (m_options & kOptionLiteralContexts) {
        // Needs the lookup that OnStorageOpen fills; DecodeResidualRow sees to that before the
        // context tables are built.
        const CLiteralCoderSet& set = *m_literalSets[channel];
        if (magnitude < kLiteralLookupSize) return *set.lookup[magnitude];
        return set.GetCoder(kLiteralContextCoders - 1);
    }
    if (m_options & kOptionLiteralContext) {
        if (magnitude <= m_literalThreshold) return main;
        return m_literalSets[channel]->GetCoder(0);
    }
    return main;
}

void CCodecFullColorAutoB::ClearContextDecodeTables() {
    // The tables keep pointers to the coders and entries made from their codes, so they must go
    // before coders are replaced or prepared anew.
    for (CContextDecodeTable& table : m_literalDecode) table.Clear();
    m_tokenDecode.Clear();
}

const CHuffmanCodeBase& CCodecFullColorAutoB::TokenDecoderAfter(uint32_t s) const {
    const CHuffmanCodeBase& first = m_tokenSet->GetCoder(0);
    if (m_options & kOptionTokenShells) {
        // `s` counts from the start of the cube, without the escapes. Symbols past the lookup are
        // worked out with the same shell function.
        if (s < m_tokenLookup.size()) return *m_tokenLookup[s];
        return m_tokenSet->GetCoder(TokenShellCoder(s));
    }
    const CHuffmanCodeBase& second = m_tokenSet->GetCount() > 1 ? m_tokenSet->GetCoder(1) : first;
    return s >= m_tokenThreshold ? second : first;
}

bool CCodecFullColorAutoB::BuildContextDecodeTables() {
    // Which coder of `coders` follows each symbol, by the same rules the decoders of the
    // coders follow.
    auto indexOf = [](const std::vector<const CHuffmanCodeBase*>& coders,
                      const CHuffmanCodeBase* coder) {
        const auto found = std::find(coders.begin(), coders.end(), coder);
        return static_cast<uint8_t>(found == coders.end() ? 0 : found - coders.begin());
    };
    return Guarded([&] {
        for (int c = 0; c < kFullColorChannels; ++c) {
            // The channel coder comes first so that it has index 0, the context GetLiteralChannel
            // starts with and returns to after runs.
            std::vector<const CHuffmanCodeBase*> coders = {&GetChannelCoder(c)};
            if (const CLiteralCoderSet* set = m_literalSets[c].get()) {
                for (int i = 0; i < set->GetCount(); ++i) coders.push_back(&set->GetCoder(i));
            }
            // Zero runs and the symbols after them are followed by the channel coder.
            std::vector<uint8_t> next(kZeroRunBase + 1);
            for (int value = 0; value <= kZeroRunBase; ++value) {
                next[value] = indexOf(coders, &LiteralDecoderAfter(c, static_cast<BYTE>(value)));
            }
            if (!m_literalDecode[c].Build(coders, next)) return false;
        }
        // Without token coders the base class decodes the tokens, so the literal tables are
        // enough.
        if (!UsesTokenSet()) return true;
        std::vector<const CHuffmanCodeBase*> coders;
        coders.reserve(static_cast<size_t>(m_tokenSet->GetCount()));
        for (int i = 0; i < m_tokenSet->GetCount(); ++i) coders.push_back(&m_tokenSet->GetCoder(i));
        // Runs, and whatever is not a cube symbol, are followed by the first coder.
        const uint32_t escapes = static_cast<uint32_t>(GetEscapeCount());
        const uint32_t cube = static_cast<uint32_t>(GetCubeSize());
        // Escapes keep the 0 from the initialisation, and run symbols lie beyond the list, so both
        // lead to the first coder.
        std::vector<uint8_t> next(escapes + cube, 0);
        for (uint32_t s = 0; s < cube; ++s)
            next[escapes + s] = indexOf(coders, &TokenDecoderAfter(s));
        return m_tokenDecode.Build(coders, next);
    });
}

bool CCodecFullColorAutoB::GetLiteralChannel(int channel, CBitReader& shared, uint32_t* cells,
                                             int count) {
    // The loop works on a copy of the reader, which the compiler keeps in registers.
    CBitReader reader = shared;
    const ScopeExit handBack([&] { shared = reader; });
    const CContextDecodeTable& table = m_literalDecode[channel];
    constexpr int kMain = 0;
    int context = kMain;
    // Each cell has four bytes, and this call writes byte `channel` of each, leaving the other
    // channels untouched.
    BYTE* bytes = reinterpret_cast<BYTE*>(cells) + channel;
    int i = 0;
    auto zeros = [&](uint32_t symbol) {
        const int run = static_cast<int>(symbol) - kZeroRunBase;
        // A run longer than the remaining values is refused before anything is written past the
        // cells.
        if (run > count - i) return false;
        for (int r = 0; r < run; ++r) bytes[4 * static_cast<ptrdiff_t>(i++)] = 0;
        return true;
    };
    while (i < count) {
        // The table gives the context of the next value with the value.
        uint32_t symbol = table.Decode(context, reader);
        if (symbol == kNoLongCode || reader.IsOverrun()) return ReportRowDamage(reader);
        if (symbol <= kZeroRunBase) {
            bytes[4 * static_cast<ptrdiff_t>(i++)] = static_cast<BYTE>(symbol);
            continue;
        }
        if (symbol > kLongestLiteralRun || !zeros(symbol)) return ReportRowDamage(reader);
        // Each full run of ten zeros is followed by the rest of the run, even when that is none.
        while (symbol == kLongestLiteralRun) {
            context = kMain;
            symbol = table.Decode(context, reader);
            if (symbol == kNoLongCode || reader.IsOverrun()) return ReportRowDamage(reader);
            // Only run symbols are valid here, and 255 now stands for an empty rest instead of a
            // value. After 265, a 257 adds two zeros, making twelve in all.
            if (symbol < kZeroRunBase || symbol > kLongestLiteralRun || !zeros(symbol)) {
                return ReportRowDamage(reader);
            }
        }
        context = kMain;
    }
    return true;
}

bool CCodecFullColorAutoB::GetTokensCtx(CBitReader& shared, uint32_t* cells, int count) {
    // The loop works on a copy of the reader, which the compiler keeps in registers.
    CBitReader reader = shared;
    const ScopeExit handBack([&] { shared = reader; });
    const uint32_t* inverse = GetInverseTable2D();
    if (!inverse || !m_tokenSet) return ReportError(kTextBadFormat);
    const uint32_t cube = static_cast<uint32_t>(GetCubeSize());
    const uint32_t escapes = static_cast<uint32_t>(GetEscapeCount());
    const CContextDecodeTable& table = m_tokenDecode;
    constexpr int kFirst = 0;
    int coder = kFirst;
    int i = 0;
    while (i < count) {
        // Past the row's bytes the reader sees fill bits, which must not pass for pixels.
        if (reader.IsOverrun()) return ReportRowDamage(reader);
        // The table gives the coder of the next token with the token.
        const uint32_t symbol = table.Decode(coder, reader);
        if (symbol < escapes + cube && symbol >= escapes) {
            // The inverse table turns a cube symbol back into a whole residual cell. This path
            // skips the other tests; an overrun is caught at the next turn of the loop or after
            // it.
            cells[i++] = inverse[symbol - escapes];
            continue;
        }
        if (symbol == kNoLongCode || reader.IsOverrun()) return ReportRowDamage(reader);
        int run = 0;
        if (symbol >= escapes + cube && symbol <= escapes + cube + 9) {
            // Reverses PutTokens: offset 0 after the cube is a run of 1 and offset 9 a run of 10.
            run = static_cast<int>(symbol - (escapes + cube - 1));
        } else if (symbol == escapes + cube + 10) {
            run = ReadLongRunLength(reader);
        }
        // Any symbol that is neither in the cube nor a run leaves `run` at 0 and is reported here,
        // as is a run that would pass the end of the row.
        if (run < 1 || run > count - i) return ReportRowDamage(reader);
        std::memset(cells + i, 0, sizeof(uint32_t) * static_cast<size_t>(run));
        i += run;
        coder = kFirst;
    }
    // The last token may have been read past the row's bytes, and the test at the head of the loop
    // no longer sees it.
    return !reader.IsOverrun() || ReportRowDamage(reader);
}

bool CCodecFullColorAutoB::DecodeResidualRow(RESIDUAL_DECODE_STATE& state) {
    if (!state.reader) return ReportError(kTextBadFormat);
    CBitReader& reader = *state.reader;
    const int count = state.pixelCount;
    // A row of one raw pixel has nothing after it.
    if (count == 0) return true;
    // The destination must hold the whole row, since MergeSegments writes without checking.
    if (count < 0 || (state.stride != 3 && state.stride != 4) ||
        int64_t{count} * state.stride > state.end - state.current) {
        return ReportError(kTextBadFormat);
    }
    // The coder sets exist once the codec has coded or loaded an image.
    for (const auto& set : m_literalSets) {
        if (UsesLiteralSets() && !set) return ReportError(kTextWrongMode);
    }
    if (UsesTokenSet() && !m_tokenSet) return ReportError(kTextWrongMode);
    if ((m_options & kOptionTokenShells) && m_tokenLookup.empty() && !OnStorageOpen()) {
        return false;
    }
    if ((m_options & kOptionLiteralContexts) && m_literalSets[0] && !m_literalSets[0]->lookup[0] &&
        !OnStorageOpen()) {
        return false;
    }
    // Built with the first row and kept for the following ones; the lookups above must be filled
    // first, because the construction follows them.
    if (!m_literalDecode[0].IsBuilt() && !BuildContextDecodeTables()) return false;
    const int64_t needed = int64_t{count} + 8;
    for (auto* block : {&m_segmentLengths, &m_tokenCells, &m_literalCells}) {
        if (block->GetCount() < needed && !block->Alloc(needed)) return false;
    }
    uint32_t* lengths = m_segmentLengths.GetData();

    int segments = 0;
    // The stored number is one less than the segment count, so after the increment there are at
    // most count + 1 segments, which the buffer of count + 8 holds.
    if (!ReadLength(m_segmentCountCoder, reader, false, count, &segments)) return false;
    ++segments;
    int64_t sum = 0;
    int literalCount = 0;
    for (int s = 0; s + 1 < segments; ++s) {
        int length = 0;
        const bool coded = s % 2 == 0;
        if (!ReadLength(coded ? static_cast<const CHuffmanCodeBase&>(m_codedLengthCoder)
                              : m_literalLengthCoder,
                        reader, coded, count - static_cast<int>(sum), &length)) {
            return false;
        }
        lengths[s] = static_cast<uint32_t>(length);
        sum += length;
        if (!coded) literalCount += length;
    }
    // The last length is what remains of the row. For 5 pixels with lengths 0 and 3 it is 2, a
    // coded segment, giving 3 literals and 2 coded pixels.
    lengths[segments - 1] = static_cast<uint32_t>(count - sum);
    // An odd last index means that the row ends with a literal segment.
    if ((segments - 1) % 2 == 1) literalCount += count - static_cast<int>(sum);
    const int codedCount = count - literalCount;

    uint32_t* literals = m_literalCells.GetData();
    // The channels fill three bytes of each cell; clearing first makes the fourth byte 0, which
    // MergeSegments<4> copies into the pixel.
    std::memset(literals, 0, sizeof(uint32_t) * static_cast<size_t>(literalCount));
    for (int c = 0; c < kFullColorChannels; ++c) {
        if (!GetLiteralChannel(c, reader, literals, literalCount)) return false;
    }
    uint32_t* tokens = m_tokenCells.GetData();
    if (codedCount > 0) {
        if (UsesTokenSet()) {
            if (!GetTokensCtx(reader, tokens, codedCount)) return false;
        } else {
            // Without token coders the base class decodes the coded pixels into packed 4-byte
            // cells. It uses the same reader, which stands just behind the literals.
            RESIDUAL_DECODE_STATE cells;
            cells.current = reinterpret_cast<BYTE*>(tokens);
            cells.end = cells.current + sizeof(uint32_t) * static_cast<size_t>(codedCount);
            cells.reader = &reader;
            cells.stride = 4;
            cells.pixelCount = codedCount;
            if (!CCodecFullColor::DecodeResidualRow(cells)) return false;
        }
    }

    // The position moves past the row's pixels, by count times the stride, and is changed only
    // once the whole row has decoded.
    state.current = state.stride == 4
                        ? MergeSegments<4>(state.current, tokens, literals, lengths, segments)
                        : MergeSegments<3>(state.current, tokens, literals, lengths, segments);
    return true;
}

}  // namespace qmtrace
