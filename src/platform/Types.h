// The basic types as the library uses them inside: the host's records, with C++ conveniences.
#pragma once

#include "qmtrace/types.h"

constexpr bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}

constexpr POINT operator+(const POINT& a, const POINT& b) {
    return {a.x + b.x, a.y + b.y};
}

constexpr POINT operator-(const POINT& a, const POINT& b) {
    return {a.x - b.x, a.y - b.y};
}

constexpr bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace qmtrace {

using CPoint = POINT;

constexpr COLORREF MakeColor(BYTE red, BYTE green, BYTE blue) {
    return COLORREF{red} | COLORREF{green} << 8 | COLORREF{blue} << 16;
}

constexpr BYTE RedOf(COLORREF color) {
    return static_cast<BYTE>(color);
}

constexpr BYTE GreenOf(COLORREF color) {
    return static_cast<BYTE>(color >> 8);
}

constexpr BYTE BlueOf(COLORREF color) {
    return static_cast<BYTE>(color >> 16);
}

// The base of objects that are owned and deleted through a pointer to their base.
class CObject {
public:
    virtual ~CObject() = default;
};

}  // namespace qmtrace
