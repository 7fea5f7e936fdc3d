// What the tests of the full-colour codecs share: pictures, a codec with a memory stream, and a
// plain bit-by-bit reading of the row format that knows nothing of the decoders' tables.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/CodecFullColor.h"
#include "BasicBitmap/codec/CodecTestSupport.h"

namespace qmtrace {

enum class Picture { Flat, Ramp, Noise, Mixed };

// Rows of `width` pixels of `bits` (24 or 32) bits; byte 3 of 32-bit pixels is noise, which no
// codec keeps.
inline Image MakeFullColorImage(int width, int height, int bits, Picture picture,
                                uint32_t seed = 7) {
    std::mt19937 random(seed);
    const int p = bits / 8;
    Image image(height, std::vector<BYTE>(static_cast<size_t>(width) * p));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE* pixel = &image[y][static_cast<size_t>(x) * p];
            for (int c = 0; c < p; ++c) {
                BYTE value = 0;
                switch (picture) {
                    case Picture::Flat: value = static_cast<BYTE>(40 + 70 * c); break;
                    case Picture::Ramp: value = static_cast<BYTE>(x * (c + 1) + 3 * y); break;
                    case Picture::Noise: value = static_cast<BYTE>(random()); break;
                    case Picture::Mixed: {
                        // Flat stretches, small steps and steep edges.
                        const int band = (x / 7 + y / 3) % 4;
                        value = band == 0   ? static_cast<BYTE>(200 - c)
                                : band == 1 ? static_cast<BYTE>(x + y + c)
                                : band == 2 ? static_cast<BYTE>(random() % 5 + 100 * c)
                                            : static_cast<BYTE>(random());
                        break;
                    }
                }
                pixel[c] = c == 3 ? static_cast<BYTE>(random()) : value;
            }
        }
    }
    return image;
}

// A full-colour codec with its byte stream in memory and a source image of the given depth.
template <class Codec>
class FullColorStreamCodec : public StreamCodec<Codec> {
public:
    explicit FullColorStreamCodec(int bits) {
        m_image.Create(1, 1, 1, bits, 200, 200, true, false, false);
        this->SetSourceImage(&m_image);
    }

private:
    CBitmapS m_image;
};

// Bytes 0, 1, 2 of every pixel of a row.
inline std::vector<BYTE> ColourBytes(const std::vector<BYTE>& row, int bytesPerPixel) {
    std::vector<BYTE> out;
    for (size_t at = 0; at + bytesPerPixel <= row.size(); at += bytesPerPixel) {
        out.insert(out.end(), row.begin() + at, row.begin() + at + 3);
    }
    return out;
}

// A canonical code rebuilt from its lengths, read one bit at a time.
class NaiveCode {
public:
    NaiveCode() = default;
    NaiveCode(const BYTE* lengths, int symbolCount) {
        std::vector<std::pair<int, int>> order;
        for (int s = 0; s < symbolCount; ++s) {
            if (lengths[s] != 0) order.push_back({lengths[s], s});
        }
        std::sort(order.begin(), order.end());
        if (order.size() == 1) {
            m_codes[{1, 1}] = order[0].second;
            return;
        }
        uint64_t code = 0;
        int length = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0) ++code;
            code <<= order[i].first - length;
            length = order[i].first;
            m_codes[{length, code}] = order[i].second;
        }
    }

    // The next symbol, -1 when no code matches within 64 bits or the bits run out.
    template <class Bits>
    int Read(Bits& bits) const {
        uint64_t code = 0;
        for (int length = 1; length <= 64; ++length) {
            const int bit = bits.Next();
            if (bit < 0) return -1;
            code = code << 1 | static_cast<uint64_t>(bit);
            const auto found = m_codes.find({length, code});
            if (found != m_codes.end()) return found->second;
        }
        return -1;
    }

private:
    std::map<std::pair<int, uint64_t>, int> m_codes;
};

class NaiveBits {
public:
    NaiveBits(const BYTE* data, int size) : m_data(data), m_size(size) {}
    int Next() {
        if (m_at >= int64_t{m_size} * 8) return -1;
        const int bit = m_data[m_at / 8] >> (7 - m_at % 8) & 1;
        ++m_at;
        return bit;
    }
    int Take(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const int bit = Next();
            if (bit < 0) return -1;
            value = value << 1 | bit;
        }
        return value;
    }

private:
    const BYTE* m_data;
    int m_size;
    int64_t m_at = 0;
};

// The triples of the colour cube of level n in symbol order.
inline std::vector<std::array<int, 3>> NaiveCube(int n) {
    std::vector<std::array<int, 3>> cube;
    for (int r = 0; r <= n; ++r) {
        for (int a = -r; a <= r; ++a) {
            for (int b = -r; b <= r; ++b) {
                for (int c = -r; c <= r; ++c) {
                    if (std::max({std::abs(a), std::abs(b), std::abs(c)}) == r) {
                        cube.push_back({a, b, c});
                    }
                }
            }
        }
    }
    return cube;
}

// One row read plainly: the items in order (for format checks) and the triples they stand for.
struct NaiveRow {
    bool ok = false;
    std::array<int, 3> raw{};  // pixel 0, when it was written raw
    std::vector<std::string> items;
    std::vector<std::array<int, 3>> triples;  // signed differences, or residual bytes
};

// Reads `count` triples of a row after `raw` raw pixel bytes: cube symbols, escapes with the
// magnitudes of the dimension (|d| in one dimension; r or -r - 1 in two), runs and the long-run
// field.
inline NaiveRow NaiveReadRow(const CCodecFullColor& codec, const std::vector<BYTE>& lengths,
                             const std::array<std::vector<BYTE>, 3>& channels, const BYTE* data,
                             int size, bool rawPixel, int count) {
    NaiveRow row;
    const int n = codec.GetLevel();
    const int t = CubeSizeOfLevel(n);
    const int e = codec.GetEscapeCount();
    const auto cube = NaiveCube(n);
    const NaiveCode own(lengths.data(), static_cast<int>(lengths.size()));
    std::array<NaiveCode, 3> channel;
    for (int k = 0; k < 3; ++k) {
        channel[k] = NaiveCode(channels[k].data(), static_cast<int>(channels[k].size()));
    }
    NaiveBits bits(data, size);
    if (rawPixel) {
        for (int k = 0; k < 3; ++k) row.raw[k] = bits.Take(codec.GetSampleBits());
    }
    const bool oneDimensional = codec.GetDimension() == 1;
    while (static_cast<int>(row.triples.size()) < count) {
        const int s = own.Read(bits);
        if (s < 0) return row;
        if (s < t) {
            row.items.push_back("cube " + std::to_string(s));
            row.triples.push_back(cube[s]);
        } else if (s < t + e) {
            std::array<int, 3> triple{};
            std::string item = "escape " + std::to_string(s - t);
            for (int k = 0; k < 3; ++k) {
                const int m = channel[k].Read(bits);
                if (m < 0) return row;
                const bool negative = ((s - t) >> k & 1) != 0;
                triple[k] = oneDimensional ? (negative ? -m : m) : (negative ? ~m & 0xFF : m);
                item += " " + std::to_string(m);
            }
            row.items.push_back(item);
            row.triples.push_back(triple);
        } else if (s <= t + e + 10) {
            int run = s - (t + e - 1);
            std::string item = "run " + std::to_string(run);
            if (s == t + e + 10) {
                if (bits.Take(1) == 0) {
                    run = 11 + bits.Take(4);
                    item = "long 0 " + std::to_string(run);
                } else if (bits.Take(1) == 0) {
                    run = 27 + bits.Take(8);
                    item = "long 10 " + std::to_string(run);
                } else {
                    run = 283 + bits.Take(24);
                    item = "long 11 " + std::to_string(run);
                }
            }
            row.items.push_back(item);
            for (int i = 0; i < run; ++i) row.triples.push_back({0, 0, 0});
        } else {
            return row;
        }
    }
    row.ok = static_cast<int>(row.triples.size()) == count;
    return row;
}

// The code lengths of a codec's own coder and its channel coders.
inline std::vector<BYTE> OwnLengths(const CCodecFullColor& codec) {
    const BYTE* lengths = codec.GetCodeLengths();
    return {lengths, lengths + codec.GetSymbolCount()};
}

inline std::array<std::vector<BYTE>, 3> ChannelLengths(const CCodecFullColor& codec) {
    std::array<std::vector<BYTE>, 3> out;
    for (int k = 0; k < 3; ++k) {
        const CChannelHuffmanCoder& coder = codec.GetChannelCoder(k);
        const BYTE* lengths = coder.GetCodeLengths();
        out[k].assign(lengths, lengths + coder.GetSymbolCount());
    }
    return out;
}

inline int LongestLength(const std::vector<BYTE>& lengths) {
    return lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
}

}  // namespace qmtrace
