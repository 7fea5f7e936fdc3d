// The one sort of the coders' tables. It is a merge sort whose handling of equal keys is part of
// the saved files: the order of equal counts decides the Huffman tree, and so the code lengths
// that are stored. std::sort, std::stable_sort and heaps would all give other files.
#pragma once

#include <span>
#include <utility>

namespace qmtrace {

inline constexpr int kElementSortCutoff = 6;

// Sorts `elements` so that for no pair does a later element precede an earlier one, where
// `precedes(a, b)` says that a comes strictly before b. Below the cutoff an exchange sort swaps
// two elements only when the later one precedes; a merge takes the second half's element unless
// the first half's precedes it. `scratch` holds at least as many elements.
template <class T, class Precedes>
void ElementSort(std::span<T> elements, std::span<T> scratch, Precedes precedes) {
    const size_t count = elements.size();
    if (count < kElementSortCutoff) {
        for (size_t i = 0; i + 1 < count; ++i) {
            for (size_t j = i + 1; j < count; ++j) {
                if (precedes(elements[j], elements[i])) std::swap(elements[i], elements[j]);
            }
        }
        return;
    }
    const size_t half = count / 2;
    ElementSort(elements.first(half), scratch, precedes);
    ElementSort(elements.subspan(half), scratch, precedes);

    size_t first = 0;
    size_t second = half;
    size_t out = 0;
    while (first < half && second < count) {
        scratch[out++] =
            precedes(elements[first], elements[second]) ? elements[first++] : elements[second++];
    }
    while (first < half) scratch[out++] = elements[first++];
    while (second < count) scratch[out++] = elements[second++];
    for (size_t i = 0; i < count; ++i) elements[i] = scratch[i];
}

}  // namespace qmtrace
