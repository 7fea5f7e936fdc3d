#include "platform/Text.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>

namespace qmtrace {
namespace {

// Puts the calling thread, and only it, into the "C" locale for a scope.
class CLocaleScope {
public:
    CLocaleScope() = default;
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
    ~CLocaleScope() {
        if (!m_plain) return;
        uselocale(m_previous);
        freelocale(m_plain);
    }

private:
    locale_t m_plain = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t m_previous = uselocale(m_plain);
};

// What stands in the output for input that cannot be converted.
struct Substitute {
    char output;
    size_t inputBytes;
};

Substitute SubstituteForUtf8(std::string_view rest) {
    const auto leadingOnes = [](char byte) {
        return static_cast<size_t>(std::countl_one(static_cast<unsigned char>(byte)));
    };
    const size_t length = leadingOnes(rest.front());
    const bool wellFormed = length >= 2 && length <= 4 && length <= rest.size() &&
                            std::ranges::all_of(rest.substr(1, length - 1),
                                                [&](char byte) { return leadingOnes(byte) == 1; });
    return wellFormed ? Substitute{'?', length} : Substitute{rest.front(), 1};
}

Substitute SubstituteForCp932(std::string_view /*rest*/) {
    return {'?', 1};
}

std::string Convert(std::string_view text, const char* from, const char* to,
                    Substitute (*substituteFor)(std::string_view rest)) {
    // The worst case is a one-byte katakana, which takes three bytes in UTF-8.
    constexpr size_t kMostGrowth = 3;
    std::string result(text.size() * kMostGrowth, '\0');

    iconv_t converter = iconv_open(to, from);
    if (reinterpret_cast<intptr_t>(converter) == -1) return result.assign(text);

    char* in = const_cast<char*>(text.data());
    char* out = result.data();
    size_t inLeft = text.size();
    size_t outLeft = result.size();
    while (inLeft > 0) {
        iconv(converter, &in, &inLeft, &out, &outLeft);
        if (inLeft == 0) break;
        const Substitute substitute = substituteFor({in, inLeft});
        *out++ = substitute.output;
        --outLeft;
        in += substitute.inputBytes;
        inLeft -= substitute.inputBytes;
    }
    iconv_close(converter);
    result.resize(result.size() - outLeft);
    return result;
}

// Made before, and destroyed after, every static object that may ask for a text. The calls that
// another thread may make while a call runs ask for texts too, so the texts are taken one at a
// time.
[[gnu::init_priority(101)]] std::map<std::string, std::string, std::less<>> g_lastingTexts;
std::mutex g_lastingTextsLock;

}  // namespace

std::string FormatV(const char* format, va_list arguments) {
    const CLocaleScope plainLocale;
    va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measured);
    va_end(measured);

    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatV(format, arguments);
    va_end(arguments);
    return text;
}

std::string ToCp932(std::string_view utf8) {
    return Convert(utf8, "UTF-8", "CP932", SubstituteForUtf8);
}

std::string FromCp932(std::string_view cp932) {
    return Convert(cp932, "CP932", "UTF-8", SubstituteForCp932);
}

const char* LastingCp932(std::string_view utf8) noexcept {
    try {
        const std::lock_guard lock(g_lastingTextsLock);
        auto found = g_lastingTexts.find(utf8);
        if (found == g_lastingTexts.end())
            found = g_lastingTexts.emplace(utf8, ToCp932(utf8)).first;
        return found->second.c_str();
    } catch (...) {
        return "";  // out of memory, or the lock could not be taken
    }
}

}  // namespace qmtrace
