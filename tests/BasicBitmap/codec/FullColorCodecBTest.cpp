/*
 * Checks codec B of the automatic full-colour codecs against a second decoder written here for
 * clarity, not speed. That decoder rebuilds the codes from their lengths, reads a row bit by bit
 * and must arrive at the residuals the encoder prepared. Other tests look at the parts on their
 * own: how lengths split into symbols, how the option word shapes the table of coders, how the
 * combined context table decodes, and which symbols a chosen row produces in the counting pass.
 * Round trips over options, levels and widths and tests with damaged data close the file. The
 * positions of the coders in the table are written into the reference decoder as numbers, so both
 * must change together.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/FullColor2DTestSupport.h"
#include "BasicBitmap/codec/FullColorCodecB.h"

namespace qmtrace {
namespace {

// ---- Length codes ----

std::vector<int> LengthSymbols(bool wide, uint32_t value) {
    // Codes one length in counting mode and reads the symbols back from the counts. Counts keep no
    // order, so the symbols are listed from the highest down, which puts the largest steps first
    // and the remainder last.
    CCodecFullColorAutoB codec;
    CWideLengthCoder wideCoder;
    CNarrowLengthCoder narrowCoder;
    // The two coders are different classes, so one side is cast to the common base to give the
    // conditional expression a single type.
    CHuffmanCodeBase& coder = wide ? static_cast<CHuffmanCodeBase&>(wideCoder) : narrowCoder;
    EXPECT_TRUE(coder.AllocCounts(coder.GetSymbolCount()));
    coder.SetMode(CoderMode::Counting);
    BitCursor cursor;
    if (wide) {
        codec.PutWideLength(coder, value, cursor);
    } else {
        codec.PutNarrowLength(coder, value, cursor);
    }
    std::vector<int> symbols;
    for (int s = coder.GetSymbolCount() - 1; s >= 0; --s) {
        for (uint64_t i = 0; i < coder.GetCounts()[s]; ++i) symbols.push_back(s);
    }
    return symbols;
}

TEST(AutoCodecBLengthTest, LengthsAreSummedFromTheLargestStep) {
    EXPECT_EQ(LengthSymbols(false, 127), (std::vector<int>{127}));
    EXPECT_EQ(LengthSymbols(false, 128), (std::vector<int>{128, 0}));
    // Symbol 128 + k adds 128 << k, and a symbol below 128 ends the length: 1024 + 256 + 128 + 92
    // = 1500. An exact 128 therefore still needs a closing 0, as in the case above.
    EXPECT_EQ(LengthSymbols(false, 1500), (std::vector<int>{131, 129, 128, 92}));
    EXPECT_EQ(LengthSymbols(false, 0), (std::vector<int>{0}));
    EXPECT_EQ(LengthSymbols(true, 300), (std::vector<int>{256, 44}));
    // In the wide coder symbol 256 + k adds 256 << k. 261 is the last of its 262 symbols, so its
    // step of 8192 is repeated: 2 * 8192 + 2048 + 1024 + 512 + 32 = 20000.
    EXPECT_EQ(LengthSymbols(true, 20000), (std::vector<int>{261, 261, 259, 258, 257, 32}));
}

TEST(AutoCodecBTest, OptionWordsShapeTheCoderTable) {
    struct Case {
        int options;
        int entries;
        int ownSymbols;
    };
    // Six entries are fixed: three channel coders and three length coders. Bit 4 adds nine per
    // channel, bit 1 one per channel, bit 8 ten token coders and bit 2 two of them. So 12 gives 6
    // + 27 + 10 = 43 and 3 gives 6 + 3 + 2 = 11. With token coders in the table the codec's own
    // coder shrinks to 2 symbols.
    for (const Case c : {Case{0, 6, 4925}, Case{12, 43, 2}, Case{3, 11, 2}, Case{16, 6, 4925},
                         Case{4, 33, 4925}, Case{8, 16, 2}}) {
        CCodecFullColorAutoB codec;
        codec.SetCodecParam4(c.options);
        ASSERT_TRUE(codec.BuildSubCoders());
        EXPECT_EQ(codec.GetSubCoderCount(), c.entries) << c.options;
        EXPECT_EQ(codec.GetSymbolCount(), c.ownSymbols) << c.options;
        EXPECT_EQ(codec.UsesOwnCoder(), c.ownSymbols != 2);
        for (int i = 0; i < codec.GetSubCoderCount(); ++i) {
            const int symbols = codec.GetSubCoder(i)->GetSymbolCount();
            // The sizes are those of a channel coder, the wide and the narrow length coder, and a
            // token coder, in this order.
            EXPECT_TRUE(symbols == 266 || symbols == 262 || symbols == 132 || symbols == 4924)
                << symbols;
        }
    }
}

TEST(AutoCodecBTest, ContextThresholdsFollowSampleBitsAndLevel) {
    struct Case {
        int sampleBits, level, literal, token;
    };
    // The token thresholds are odd cubes, 27, 125 and 343, that is, the number of triples whose
    // values stay within 1, 2 or 3. Cube symbols are numbered shell by shell, so one comparison
    // with the threshold separates small triples from large ones.
    for (const Case c :
         {Case{8, 8, 6, 343}, Case{8, 2, 6, 27}, Case{8, 4, 6, 125}, Case{7, 3, 4, 125},
          Case{7, 2, 4, 27}, Case{6, 8, 3, 27}, Case{5, 8, 2, 27}, Case{1, 8, 1, 27}}) {
        CCodecFullColorAutoB codec;
        codec.SetSampleBits(c.sampleBits);
        codec.SetCodecParam1(c.level);
        ASSERT_TRUE(codec.SetContextThresholds());
        EXPECT_EQ(codec.GetLiteralThreshold(), c.literal) << c.sampleBits << " " << c.level;
        EXPECT_EQ(codec.GetTokenThreshold(), c.token) << c.sampleBits << " " << c.level;
    }
}

// ---- The decode table of a context coder set ----

// A coder of `n` symbols with the given code lengths and the decode tables of the cube coders:
// a short table of `shortBits`, then the prefix table and the long lists.
class LengthsCoder : public CHuffmanCodeBase {
public:
    LengthsCoder(const std::vector<BYTE>& lengths, int shortBits)
        : m_count(static_cast<int>(lengths.size())) {
        EXPECT_TRUE(SetCodeLengths(m_count, lengths.data())) << TakeError();
        EXPECT_TRUE(BuildShortTable(shortBits));
        // The short table covers codes up to shortBits long, and the next table starts one bit
        // above it, so the two arguments have to move together.
        EXPECT_TRUE(BuildMultiLevelTables(15, shortBits + 1, 17, 8, 15, 0, nullptr));
        FreeDecodeTables();
    }
    int GetSymbolCount() const override { return m_count; }

private:
    int m_count;
};

// Lengths of a complete code over `n` symbols whose lengths grow one by one up to `longest`, the
// rest at the longest lengths; with `holes` every seventh symbol has no code.
std::vector<BYTE> SkewedLengths(int n, int longest, bool holes) {
    // With n = 266 and longest = 9, symbols 0 to 7 get lengths 1 to 8 and 258 symbols remain. They
    // need 9 more bits, where 512 places are available: 254 symbols take two places each at length
    // 16 and 4 take one at length 17. That fills the remaining 1/256 of the code space exactly.
    std::vector<BYTE> lengths(n, 0);
    int s = 0;
    for (int length = 1; length < longest && s < n; ++length)
        lengths[s++] = static_cast<BYTE>(length);
    // The remaining symbols share the last 2^-(longest - 1) of the code space at two lengths.
    const int rest = n - s;
    int bits = 0;
    while ((1 << bits) < rest) ++bits;
    for (int k = 0; k < rest; ++k) {
        const bool shorter = k < (1 << bits) - rest;
        lengths[s + k] = static_cast<BYTE>(longest - 1 + bits - (shorter ? 1 : 0));
    }
    if (holes) {
        // Removing codes without changing the other lengths leaves the code incomplete, so some
        // bit patterns belong to no symbol.
        for (int k = 3; k < n; k += 7) lengths[k] = 0;
    }
    return lengths;
}

TEST(ContextDecodeTableTest, DecodesAsTheCodersThemselves) {
    // The coder list below holds plain pointers, so the objects must be owned elsewhere for as
    // long as the table is used. Holding them through unique_ptr keeps their addresses when this
    // vector grows.
    std::vector<std::unique_ptr<LengthsCoder>> owned;
    auto coder = [&](const std::vector<BYTE>& lengths, int shortBits) {
        owned.push_back(std::make_unique<LengthsCoder>(lengths, shortBits));
        return owned.back().get();
    };
    std::vector<BYTE> loneZero(300, 0), loneOther(300, 0);
    loneZero[0] = 1;
    loneOther[17] = 1;
    const std::vector<const CHuffmanCodeBase*> coders = {
        coder(SkewedLengths(266, 9, false), 11),    // codes up to 17 bits
        coder(SkewedLengths(4924, 6, true), 10),    // a wide alphabet with holes
        coder(SkewedLengths(4924, 14, false), 15),  // a short table wider than the index
        coder(SkewedLengths(600, 20, false), 10),   // codes beyond the prefix table
        coder(loneZero, 11),                        // symbol 0 alone: a one-bit code
        coder(loneOther, 11),
        coder(std::vector<BYTE>(300, 0), 11),  // no code at all
    };
    std::vector<uint8_t> next(5000);
    for (size_t s = 0; s < next.size(); ++s) next[s] = static_cast<uint8_t>(s * 7 % coders.size());
    CContextDecodeTable table;
    ASSERT_TRUE(table.Build(coders, next)) << TakeError();

    std::mt19937 random(3);
    for (int trial = 0; trial < 400; ++trial) {
        // Streams of each coder's own codes, of random bits, and of all ones (the fill).
        std::vector<BYTE> bytes(40);
        for (BYTE& b : bytes) b = trial % 5 == 4 ? 0xFF : static_cast<BYTE>(random());
        // Up to 6 bytes are cut from the end, so the streams run out at different places and
        // reading past the end is compared too.
        CBitReader expected(bytes.data(), bytes.size() - trial % 7, 0, true);
        // The copy starts at the same bit and then advances on its own, which lets the two
        // positions be compared after each symbol.
        CBitReader actual = expected;
        int expectedCoder = trial % static_cast<int>(coders.size());
        int actualCoder = expectedCoder;
        for (int step = 0; step < 60; ++step) {
            // The reference decodes with the single coder and looks up the following coder itself.
            // A result outside the list, such as kNoLongCode, leads back to coder 0. The table
            // must match in symbol, coder, bit position and overrun, because an error in the
            // position alone would only show up in a later symbol.
            const uint32_t symbol = DecodeChannelSymbol(*coders[expectedCoder], expected);
            expectedCoder = symbol < next.size() ? next[symbol] : 0;
            ASSERT_EQ(table.Decode(actualCoder, actual), symbol) << trial << " " << step;
            ASSERT_EQ(actualCoder, expectedCoder);
            ASSERT_EQ(actual.GetBitOffset(), expected.GetBitOffset());
            ASSERT_EQ(actual.IsOverrun(), expected.IsOverrun());
            // After a pattern without a code or an overrun there is no meaningful next symbol, so
            // the trial ends, but only once that last state has been compared.
            if (symbol == CHuffmanCodeBase::kNoLongCode || expected.IsOverrun()) break;
        }
    }
}

// ---- A decoder that reads one bit at a time ----

// The canonical code of a coder, rebuilt from its code lengths alone.
class NaiveCode {
public:
    // Codes are handed out in order of length and then symbol, each one up from the last and
    // shifted left when the length grows. Lengths 2, 1, 3, 3 for symbols 0 to 3 give 10, 0, 110
    // and 111. A coder without lengths ends up with no codes.
    explicit NaiveCode(const CHuffmanCodeBase& coder) {
        const BYTE* lengths = coder.GetCodeLengths();
        std::vector<std::pair<int, int>> coded;
        for (int s = 0; lengths && s < coder.GetSymbolCount(); ++s) {
            if (lengths[s] != 0) coded.push_back({lengths[s], s});
        }
        std::sort(coded.begin(), coded.end());
        // A lone symbol does not get the code 0 that the general rule would give: its code is a 1
        // followed by zeros, so a one-bit code is the bit 1.
        if (coded.size() == 1) {
            m_codes[{coded[0].first, uint64_t{1} << (coded[0].first - 1)}] = coded[0].second;
            return;
        }
        uint64_t code = 0;
        int previous = coded.empty() ? 0 : coded[0].first;
        for (const auto& [length, symbol] : coded) {
            code <<= (length - previous);
            previous = length;
            m_codes[{length, code++}] = symbol;
        }
    }
    const std::map<std::pair<int, uint64_t>, int>& Codes() const { return m_codes; }

private:
    // The key needs the length besides the value, since 0 and 00 have the same value but are
    // different codes.
    std::map<std::pair<int, uint64_t>, int> m_codes;
};

class NaiveReader {
public:
    explicit NaiveReader(const CODED_ROW_RECORD& record)
        : m_bytes(record.data, record.data + record.byteCount) {}
    // Bits are taken from the highest of each byte down, so the first three of 0xA0 read as 5.
    // Running out of bytes gives nullopt instead of filler bits, and the bits consumed before that
    // stay consumed.
    std::optional<uint32_t> Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit >= m_bytes.size() * 8) return std::nullopt;
            value = value << 1 | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1);
            ++m_bit;
        }
        return value;
    }
    // Adds one bit at a time and looks the code up at each length. No code is the beginning of
    // another, so the first hit is the right one. The limit of 63 ends the search on patterns
    // without a code and keeps the value within 64 bits.
    std::optional<int> Symbol(const NaiveCode& code) {
        uint64_t value = 0;
        for (int length = 1; length <= 63; ++length) {
            const auto bit = Bits(1);
            if (!bit) return std::nullopt;
            value = value << 1 | *bit;
            const auto found = code.Codes().find({length, value});
            if (found != code.Codes().end()) return found->second;
        }
        return std::nullopt;
    }

private:
    std::vector<BYTE> m_bytes;
    size_t m_bit = 0;
};

// The residual cells of one row of codec B, read from the row's bytes with the codes of `codec`.
class NaiveRowDecoder {
public:
    // Copies the codes in table order, so m_codes[i] belongs to GetSubCoder(i). The codec is
    // itself a coder, and its own code is kept apart in m_own. Only a reference to the codec is
    // stored, so it has to outlive this object.
    explicit NaiveRowDecoder(const CCodecFullColorAutoB& codec) : m_codec(codec) {
        for (int i = 0; i < codec.GetSubCoderCount(); ++i)
            m_codes.emplace_back(*codec.GetSubCoder(i));
        m_own.emplace(codec);
    }

    // A row holds, in this order, the raw first pixel if it is not predicted from above, the
    // segment count, the segment lengths, the literals of channel 0, 1 and 2, and last the tokens.
    // Each part must be read to its exact end, as nothing marks where the next one begins. Returns
    // nullopt when the bytes run out or a run overshoots.
    std::optional<std::vector<uint32_t>> Decode(const CODED_ROW_RECORD& record, bool raw,
                                                int width) {
        NaiveReader reader(record);
        std::vector<uint32_t> cells;
        if (raw) {
            uint32_t pixel = 0;
            for (int k = 0; k < 3; ++k) {
                const auto value = reader.Bits(m_codec.GetSampleBits());
                if (!value) return std::nullopt;
                pixel |= *value << (8 * k);
            }
            cells.push_back(pixel);
        }
        const int count = width - (raw ? 1 : 0);
        // A raw pixel in a row of width 1 is the whole row; not even a segment count follows it.
        if (count == 0) return cells;
        // The number read is one less than the number of segments, since the last length is not
        // stored. Segments alternate, starting with a coded one: even ones use the wide length
        // coder 3, odd ones the narrow coder 4.
        const auto segmentCount = Length(reader, m_codes[5], 128);
        if (!segmentCount) return std::nullopt;
        std::vector<int> lengths;
        int sum = 0;
        for (int s = 0; s < *segmentCount; ++s) {
            const auto length =
                s % 2 == 0 ? Length(reader, m_codes[3], 256) : Length(reader, m_codes[4], 128);
            if (!length) return std::nullopt;
            lengths.push_back(*length);
            sum += *length;
        }
        // The last segment takes whatever is left. With 3 pixels and a single stored length of 0,
        // the lengths become 0 and 3: an empty coded segment and three literals.
        lengths.push_back(count - sum);
        int literalCount = 0;
        for (size_t s = 1; s < lengths.size(); s += 2) literalCount += lengths[s];
        std::vector<uint32_t> literals(literalCount, 0);
        // The channels come one after another, each across all the literal pixels of the row, and
        // each adds its own byte to the same cells.
        for (int c = 0; c < 3; ++c) {
            if (!Literals(reader, c, literals)) return std::nullopt;
        }
        std::vector<uint32_t> tokens;
        if (!Tokens(reader, count - literalCount, tokens)) return std::nullopt;
        // Literals and tokens were read as two separate lists. This loop puts them back into pixel
        // order, taking from one list or the other as the segments alternate.
        size_t next[2] = {0, 0};
        for (size_t s = 0; s < lengths.size(); ++s) {
            for (int k = 0; k < lengths[s]; ++k) {
                cells.push_back(s % 2 == 0 ? tokens[next[0]++] : literals[next[1]++]);
            }
        }
        return cells;
    }

private:
    std::optional<int> Length(NaiveReader& reader, const NaiveCode& code, int step) {
        int sum = 0;
        for (;;) {
            const auto symbol = reader.Symbol(code);
            if (!symbol) return std::nullopt;
            if (*symbol < step) return sum + *symbol;
            // A symbol at or above the step adds a power-of-two multiple of it and asks for
            // another symbol; the first one below the step ends the sum.
            sum += step << (*symbol - step);
        }
    }

    // Literal context coders of channel c start after the channel coders, the length coders and
    // the sets of the channels before.
    const NaiveCode& LiteralCoder(int channel, int magnitude) {
        const uint32_t options = m_codec.GetOptions();
        // Bit 4 takes precedence over bit 1 when both are set, here and in the choice further
        // down.
        const int perChannel = (options & 4) ? 9 : (options & 1) ? 1 : 0;
        auto extra = [&](int i) -> const NaiveCode& {
            return m_codes[6 + channel * perChannel + i];
        };
        if (options & 4) {
            if (magnitude == 0) return m_codes[channel];
            // Magnitude 5 is the first to need bound 6, at index 4; for channel 2 that is entry 6
            // + 2 * 9 + 4 = 28. Magnitudes of signed bytes end at 128, so the last bound catches
            // the rest.
            const int bounds[9] = {1, 2, 3, 4, 6, 8, 12, 20, 1000};
            for (int i = 0; i < 9; ++i) {
                if (magnitude <= bounds[i]) return extra(i);
            }
        }
        if ((options & 1) && magnitude > m_codec.GetLiteralThreshold()) return extra(0);
        return m_codes[channel];
    }

    bool Literals(NaiveReader& reader, int channel, std::vector<uint32_t>& cells) {
        const NaiveCode* context = &m_codes[channel];
        size_t i = 0;
        while (i < cells.size()) {
            auto symbol = reader.Symbol(*context);
            if (!symbol) return false;
            if (*symbol < 256) {
                cells[i++] |= static_cast<uint32_t>(*symbol) << (8 * channel);
                // The coder for the next symbol depends on the size of this residual as a signed
                // byte: 255 counts as -1 and has magnitude 1, not 255.
                context = &LiteralCoder(channel, std::abs(static_cast<int8_t>(*symbol)));
                continue;
            }
            // Symbols 256 to 265 skip 1 to 10 zeros, which the cells already hold. 265 also
            // announces that the run goes on: the next symbol adds another 0 to 10, where 255
            // means 0, so 23 zeros read as 265, 265, 258. These follow-up symbols use the plain
            // channel coder, not the context.
            i += *symbol - 255;
            while (*symbol == 265) {
                symbol = reader.Symbol(m_codes[channel]);
                if (!symbol || *symbol < 255) return false;
                i += *symbol - 255;
            }
            context = &m_codes[channel];
        }
        // A run that skips past the last cell makes the row invalid.
        return i == cells.size();
    }

    // Chooses the coder for the token after this symbol. -1 stands for no cube symbol before it,
    // as after a zero run, and leads to the first coder.
    const NaiveCode& TokenCoderAfter(int symbol, const NaiveCode* first) {
        const uint32_t options = m_codec.GetOptions();
        if (!(options & 10)) return *m_own;
        if (symbol < 0) return *first;
        if (options & 8) {
            int shell = 0;
            // The shell is the largest magnitude in the triple. Symbol 0 is shell 0, 1 to 26 are
            // shell 1 and 27 to 124 are shell 2, so symbol 100 leads to the third of the ten
            // coders.
            while (shell < 9 && symbol >= (2 * shell + 1) * (2 * shell + 1) * (2 * shell + 1)) {
                ++shell;
            }
            return first[std::min(shell, 9)];
        }
        return first[symbol >= m_codec.GetTokenThreshold() ? 1 : 0];
    }

    bool Tokens(NaiveReader& reader, int count, std::vector<uint32_t>& tokens) {
        const int n = m_codec.GetLevel();
        const int cube = (2 * n + 1) * (2 * n + 1) * (2 * n + 1);
        const uint32_t options = m_codec.GetOptions();
        const size_t tokenCoders = (options & 8) ? 10 : (options & 2) ? 2 : 0;
        // Token coders are the last entries of the table, so they are found from its end whatever
        // literal coders come before: with options 12 the first is 43 - 10 = 33. Without any, the
        // codec's own code takes their place.
        const NaiveCode* first = tokenCoders > 0 ? &m_codes[m_codes.size() - tokenCoders] : &*m_own;
        const NaiveCode* coder = first;
        while (static_cast<int>(tokens.size()) < count) {
            const auto symbol = reader.Symbol(*coder);
            if (!symbol) return false;
            if (*symbol < cube) {
                tokens.push_back(CubeCell(*symbol, n));
                coder = &TokenCoderAfter(*symbol, first);
                continue;
            }
            // Symbols from the cube size up are zero runs, numbered so that cube - 1 + r means r
            // zeros.
            int run = *symbol - (cube - 1);
            // The last symbol stands for 11 zeros or more and is followed by plain bits. A 0 and 4
            // bits cover 11 to 26, 10 and 8 bits cover 27 to 282, and 11 and 24 bits start at 283.
            // A run of 30 is thus 1, 0 and then 3 in eight bits.
            if (*symbol == cube + 10) {
                const auto a = reader.Bits(1);
                if (!a) return false;
                if (*a == 0) {
                    run = 11 + static_cast<int>(reader.Bits(4).value_or(0));
                } else if (reader.Bits(1).value_or(1) == 0) {
                    run = 27 + static_cast<int>(reader.Bits(8).value_or(0));
                } else {
                    run = 283 + static_cast<int>(reader.Bits(24).value_or(0));
                }
            }
            for (int r = 0; r < run; ++r) tokens.push_back(0);
            coder = &TokenCoderAfter(-1, first);
        }
        // The loop also stops when a run goes beyond the count, so the exact size has to be
        // checked afterwards.
        return static_cast<int>(tokens.size()) == count;
    }

    // The triple of cube symbol s, counted shell by shell.
    static uint32_t CubeCell(int symbol, int n) {
        // Walks through the shells from the centre outwards and counts only triples whose largest
        // magnitude equals r, so no triple is counted twice. Symbol 0 is (0, 0, 0) and symbol 1 is
        // (-1, -1, -1), packed as 0xFFFFFF with channel 0 in the low byte.
        int number = 0;
        for (int r = 0; r <= n; ++r) {
            for (int a = -r; a <= r; ++a) {
                for (int b = -r; b <= r; ++b) {
                    for (int c = -r; c <= r; ++c) {
                        if (std::max({std::abs(a), std::abs(b), std::abs(c)}) != r) continue;
                        if (number++ == symbol) {
                            return static_cast<uint32_t>(static_cast<BYTE>(a)) |
                                   static_cast<uint32_t>(static_cast<BYTE>(b)) << 8 |
                                   static_cast<uint32_t>(static_cast<BYTE>(c)) << 16;
                        }
                    }
                }
            }
        }
        return 0;
    }

    const CCodecFullColorAutoB& m_codec;
    std::vector<NaiveCode> m_codes;
    std::optional<NaiveCode> m_own;
};

// Checks every row of a compressed image against the bit-by-bit decoder; the cells it reads
// must be those the encoder prepared.
void CheckAgainstNaiveDecoder(CCodecFullColorAutoB& loaded, CCodecFullColorAutoB& encoder,
                              const Image& image, int width) {
    NaiveRowDecoder naive(loaded);
    for (size_t y = 0; y < image.size(); ++y) {
        const BYTE* previous = y ? image[y - 1].data() : nullptr;
        RESIDUAL_ROW_INFO info;
        info.width = width;
        info.row = image[y].data();
        info.previousRow = previous;
        // The encoder still has its mode and mask, so it can prepare the same residuals again from
        // the picture. Its upperReference also tells the decoder whether the row starts with a raw
        // pixel, which the row's bytes do not reveal.
        ASSERT_TRUE(encoder.PrepareResidualRow(info)) << TakeError();
        const auto cells = naive.Decode(*loaded.GetRowRecord(static_cast<int>(y), false),
                                        !info.upperReference, width);
        ASSERT_TRUE(cells) << "row " << y;
        ASSERT_EQ(cells->size(), static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) {
            uint32_t expected = 0;
            // Only the three colour bytes are copied, leaving the top byte 0 as in the decoded
            // cells. This layout matches those cells on a little-endian machine.
            std::memcpy(&expected, info.residuals + 4 * x, 3);
            ASSERT_EQ((*cells)[x], expected) << "row " << y << " pixel " << x;
        }
    }
}

// An image whose left differences in each channel are values whose counts double from one to
// the next, so that the literal codes grow beyond 16 bits.
Image SkewedImage(int width) {
    // The difference 9 occurs once, 18 twice and so on up to 171, which occurs 262144 times. Each
    // count exceeds the sum of the smaller ones, so building a Huffman code adds one bit per step
    // and 19 values reach 18 bits.
    std::vector<int> differences;
    for (int v = 1; v <= 19; ++v) {
        for (int i = 0; i < (1 << (v - 1)); ++i) differences.push_back(v * 9);
    }
    // Pixel 0 has no left difference, so a row holds width - 1 of them. The division rounds up,
    // and the resize fills the last row with the most frequent value, which does not disturb the
    // skew.
    const int height = static_cast<int>((differences.size() + width - 2) / (width - 1));
    differences.resize(static_cast<size_t>(height) * (width - 1), 19 * 9);
    std::mt19937 random(5);
    Image image(height, std::vector<BYTE>(static_cast<size_t>(width) * 3, 0));
    for (int k = 0; k < 3; ++k) {
        std::shuffle(differences.begin(), differences.end(), random);
        size_t next = 0;
        for (auto& row : image) {
            for (int x = 1; x < width; ++x) {
                // Differences add up modulo 256 along the row, so the pixel values wrap but the
                // left differences stay as chosen.
                row[x * 3 + k] = static_cast<BYTE>(row[(x - 1) * 3 + k] + differences[next++]);
            }
        }
    }
    return image;
}

struct NaiveCase {
    int options;
    int mask;
    int mode;
    int level;
};

TEST(AutoCodecBNaiveDecoderTest, RowsReadBitByBitGiveTheEncodedResiduals) {
    for (const NaiveCase c :
         {NaiveCase{12, 7, 200, 8}, NaiveCase{0, 7, 200, 8}, NaiveCase{3, 8, 105, 8},
          NaiveCase{16, 0, 300, 2}, NaiveCase{12, 0, 100, 0}, NaiveCase{5, 7, 200, 15}}) {
        for (const PictureKind kind : {PictureKind::Photo, PictureKind::Noise}) {
            SCOPED_TRACE(testing::Message() << "options " << c.options << ", mode " << c.mode);
            const int width = 61;
            const Image image = ColourPicture(kind, width, 9, 3, c.options + 3);
            auto configure = [&](CCodecFullColorAutoB& codec) {
                codec.SetCodecParam4(c.options);
                codec.SetCodecParam2(c.mask);
                codec.SetCodecParam3(c.mode);
                codec.SetCodecParam1(c.level);
            };
            TestCodec<CCodecFullColorAutoB> coder(24);
            configure(coder.codec);
            ASSERT_TRUE(Compress(coder.codec, image, width)) << TakeError();
            ASSERT_TRUE(coder.codec.Save());
            TestCodec<CCodecFullColorAutoB> loaded(24);
            // This codec is not configured: the options, the level and the code lengths that the
            // reference decoder asks for must come from the saved block.
            loaded.codec.stream = coder.codec.stream;
            ASSERT_TRUE(loaded.codec.Load()) << TakeError();
            CopyRows(coder.codec, loaded.codec, 9, width);
            CheckAgainstNaiveDecoder(loaded.codec, coder.codec, image, width);
        }
    }
}

TEST(AutoCodecBNaiveDecoderTest, CodesLongerThanSixteenBits) {
    const int width = 4000;
    const Image image = SkewedImage(width);
    for (const int options : {0, 12}) {
        auto configure = [&](CCodecFullColorAutoB& codec) {
            codec.SetCodecParam4(options);
            codec.SetCodecParam2(0);
            codec.SetCodecParam3(100);
            // At level 0 the cube holds only the zero triple, so the nonzero differences of this
            // picture become literals and load the channel coders.
            codec.SetCodecParam1(0);
        };
        TestCodec<CCodecFullColorAutoB> coder(24);
        configure(coder.codec);
        ASSERT_TRUE(Compress(coder.codec, image, width)) << TakeError();
        int longest = 0;
        for (int i = 0; i < coder.codec.GetSubCoderCount(); ++i) {
            longest = std::max(longest, coder.codec.GetSubCoder(i)->GetLongestCodeLength());
        }
        // Confirms that the picture really produces long codes; otherwise the checks after it
        // would pass without testing them.
        EXPECT_GT(longest, 16);
        CheckRoundTrip<CCodecFullColorAutoB>(image, 24, configure);
        TestCodec<CCodecFullColorAutoB> loaded(24);
        ASSERT_TRUE(coder.codec.Save());
        loaded.codec.stream = coder.codec.stream;
        ASSERT_TRUE(loaded.codec.Load()) << TakeError();
        CopyRows(coder.codec, loaded.codec, static_cast<int>(image.size()), width);
        CheckAgainstNaiveDecoder(loaded.codec, coder.codec, image, width);
    }
}

// ---- Segments of chosen rows ----

// A one-row image in mode 100 whose left differences are `differences` (pixel 0 is 100, 100,
// 100); the row's segments as the bit-by-bit decoder reads them.
std::vector<BYTE> RowWithDifferences(const std::vector<std::array<int, 3>>& differences) {
    // One more pixel than there are differences, since the first pixel is the start value. A first
    // difference of {9, 0, 0} makes the second pixel 109, 100, 100.
    std::vector<BYTE> row(3 * (differences.size() + 1), 100);
    for (size_t x = 0; x < differences.size(); ++x) {
        for (int k = 0; k < 3; ++k) {
            row[3 * (x + 1) + k] = static_cast<BYTE>(row[3 * x + k] + differences[x][k]);
        }
    }
    return row;
}

// The symbols of the coders after counting one row: segment count coder, the length coders.
struct CountedRow {
    std::vector<uint64_t> segmentCounts, codedLengths, literalLengths, channel0, own;
};

CountedRow CountRow(const std::vector<BYTE>& row, int options = 0) {
    TestCodec<CCodecFullColorAutoB> coder(24);
    CCodecFullColorAutoB& codec = coder.codec;
    codec.SetCodecParam4(options);
    // Mask 0 fixes the mode, so there is no sampling pass and the first pass already counts
    // symbols. The counts are read straight after the row, without ending the pass.
    codec.SetCodecParam2(0);
    codec.SetCodecParam3(100);
    const int width = static_cast<int>(row.size() / 3);
    EXPECT_TRUE(codec.Begin(0) && codec.BeginPass()) << TakeError();
    EXPECT_TRUE(codec.EncodeRow(0, 0, nullptr, row.data(), width)) << TakeError();
    auto counts = [](const CHuffmanCodeBase* coder) {
        return std::vector<uint64_t>(coder->GetCounts(),
                                     coder->GetCounts() + coder->GetSymbolCount());
    };
    return {counts(codec.GetSubCoder(5)), counts(codec.GetSubCoder(3)),
            counts(codec.GetSubCoder(4)), counts(codec.GetSubCoder(0)), counts(&codec)};
}

uint64_t Total(const std::vector<uint64_t>& counts) {
    uint64_t sum = 0;
    for (const uint64_t c : counts) sum += c;
    return sum;
}

TEST(AutoCodecBSegmentTest, SegmentsOfChosenRows) {
    // 17 * 17 * 17 triples with values from -8 to 8. Symbols below T are triples, T - 1 + r is a
    // run of r zeros, and T + 10 is the long run.
    const int T = 4913;
    {  // all residuals in range: one coded segment, count 0, no length
        // -8 and 8 are the outermost values that still fit the cube, so three tokens are counted
        // in the codec's own coder.
        const CountedRow row = CountRow(RowWithDifferences({{1, 2, 3}, {0, 0, 0}, {-8, 8, 0}}));
        EXPECT_EQ(row.segmentCounts[0], 1u);
        EXPECT_EQ(Total(row.codedLengths), 0u);
        EXPECT_EQ(Total(row.own), 3u);
    }
    {  // out of range first: an empty coded segment, then a literal one ending the row
        // 9 is the first value outside the cube. As a row starts with a coded segment, an empty
        // one has to come first, and its length 0 is stored.
        const CountedRow row = CountRow(RowWithDifferences({{9, 0, 0}, {1, 1, 1}, {20, 0, 0}}));
        EXPECT_EQ(row.segmentCounts[1], 1u) << "two segments";
        EXPECT_EQ(row.codedLengths[0], 1u) << "the empty coded segment";
        EXPECT_EQ(Total(row.literalLengths), 0u) << "the last length is implied";
        EXPECT_EQ(Total(row.own), 0u) << "one small residual alone stays literal";
    }
    {  // two small residuals end the literal segment
        // The segments are 0 coded, 1 literal and 2 coded pixels. The stored count is 2, and the
        // last length is left to the decoder.
        const CountedRow row = CountRow(RowWithDifferences({{9, 0, 0}, {1, 1, 1}, {1, 1, 1}}));
        EXPECT_EQ(row.segmentCounts[2], 1u) << "three segments";
        EXPECT_EQ(row.literalLengths[1], 1u);
        EXPECT_EQ(Total(row.own), 2u);
    }
    {  // zero runs: 1 and 2 are cube symbols, 3 ... 10 short runs, 11 a long run
        std::vector<std::array<int, 3>> d;
        for (const int run : {1, 2, 3, 10, 11}) {
            for (int i = 0; i < run; ++i) d.push_back({0, 0, 0});
            d.push_back({1, 0, 0});
        }
        const CountedRow row = CountRow(RowWithDifferences(d));
        // The runs of 1 and 2 zeros are spelled out as single zero triples, 1 + 2 = 3 in total.
        // The run of 11 is the shortest that takes the long form.
        EXPECT_EQ(row.own[0], 3u) << "zero cube symbols";
        EXPECT_EQ(row.own[T - 1 + 3], 1u);
        EXPECT_EQ(row.own[T - 1 + 10], 1u);
        EXPECT_EQ(row.own[T + 10], 1u);
    }
    {  // literal zero runs: 10 zeros give 265 and 255, 23 give 265, 265, 258, 2 give 0, 0
        std::vector<std::array<int, 3>> d;
        for (const int run : {10, 23, 2}) {
            // A difference of 100 in channel 1 keeps each pixel outside the cube, so the zeros of
            // channel 0 are coded as literals.
            for (int i = 0; i < run; ++i) d.push_back({0, 100, 0});
            d.push_back({50, 100, 0});
        }
        const CountedRow row = CountRow(RowWithDifferences(d));
        // One 265 comes from the run of 10 and two from the run of 23. The run of 10 then needs
        // 255 to end it, because 265 always expects a follow-up.
        EXPECT_EQ(row.channel0[265], 3u);
        EXPECT_EQ(row.channel0[255], 1u);
        EXPECT_EQ(row.channel0[258], 1u);
        EXPECT_EQ(row.channel0[0], 2u);
        EXPECT_EQ(row.channel0[50], 3u);
    }
}

// ---- Round trips and damage ----

TEST(AutoCodecBRoundTripTest, OptionsPicturesAndWidths) {
    for (const int options : {0, 1, 2, 3, 4, 8, 12, 16, 19, 28}) {
        for (const int width : {1, 2, 3, 200}) {
            for (const PictureKind kind :
                 {PictureKind::Flat, PictureKind::Noise, PictureKind::Photo}) {
                SCOPED_TRACE(testing::Message() << "options " << options << ", width " << width);
                const Image image = ColourPicture(kind, width, 6, 4, width);
                const auto block = CheckRoundTrip<CCodecFullColorAutoB>(
                    image, 32, [&](CCodecFullColorAutoB& codec) { codec.SetCodecParam4(options); });
                ASSERT_GE(block.size(), 8u);
                EXPECT_EQ(block[0], 1);
                EXPECT_EQ(block[3], 6) << "literal threshold";
                EXPECT_EQ(block[4], options) << "option word, unknown bits kept";
            }
        }
    }
}

TEST(AutoCodecBRoundTripTest, SmallestAndLargestLevels) {
    // Level 0 leaves one triple in the cube and level 15 has 31 * 31 * 31 = 29791, which covers
    // both a tiny and a very large token alphabet.
    for (const int level : {0, 15}) {
        for (const int options : {0, 3, 12}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", options " << options);
            const Image image = ColourPicture(PictureKind::Photo, 45, 5, 3, level);
            CheckRoundTrip<CCodecFullColorAutoB>(image, 24, [&](CCodecFullColorAutoB& codec) {
                codec.SetCodecParam1(level);
                codec.SetCodecParam4(options);
            });
        }
    }
}

TEST(AutoCodecBDamageTest, DamageEndsInPixelsOrARecordedError) {
    // 0 uses no context coders, 3 chooses them by thresholds, and 12 by magnitude ranges and cube
    // shells.
    for (const int options : {0, 3, 12}) CheckDamageIsContained<CCodecFullColorAutoB>(options);
}

TEST(AutoCodecBDamageTest, ACodecThatNeverCodedDecodesNothing) {
    CCodecFullColorAutoB codec;
    BYTE bytes[8] = {};
    BYTE* end = bytes + 8;
    CBitReader reader(bytes, 8);
    RESIDUAL_DECODE_STATE state;
    state.current = bytes;
    state.end = end;
    state.reader = &reader;
    // The buffers fit the request, 2 pixels of 4 bytes in 8 bytes, so the refusal must come from
    // the codec having no coding state, not from a lack of room.
    state.stride = 4;
    state.pixelCount = 2;
    EXPECT_FALSE(codec.DecodeResidualRow(state));
    EXPECT_EQ(TakeError(), kTextWrongMode);
}

TEST(AutoCodecBDamageTest, ARowCutShortIsShort) {
    const int width = 64;
    const Image image = ColourPicture(PictureKind::Noise, width, 2, 3);
    TestCodec<CCodecFullColorAutoB> coder(24);
    ASSERT_TRUE(Compress(coder.codec, image, width)) << TakeError();
    CODED_ROW_RECORD* record = coder.codec.GetRowRecord(1, false);
    // Only the recorded size is halved; the bytes stay in memory, so the decoder has to respect
    // byteCount. The tables are intact, and the expected error is therefore short data.
    record->byteCount /= 2;
    EXPECT_TRUE(DecodeOneRow(coder.codec, coder.codec, image, 1, width, 24).empty());
    EXPECT_EQ(TakeError(), kTextDataShort);
}

}  // namespace
}  // namespace qmtrace
