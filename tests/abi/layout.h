/* Assertions on the layout of a host record, in 32-bit words. */
#pragma once

#include <stddef.h>

#define AT_WORD(record, field, word) \
    _Static_assert(offsetof(record, field) == 4 * (word), #record "." #field " is at word " #word)

#define HAS_WORDS(record, words) \
    _Static_assert(sizeof(record) == 4 * (words), #record " has " #words " words")
