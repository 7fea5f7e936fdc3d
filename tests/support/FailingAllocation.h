// Makes one allocation fail, whether it comes from operator new or the malloc family.
#pragma once

#include <cstdint>

namespace qmtrace {

// While it lives, the allocation with the given number, counting from 0, fails. Keep assertions
// outside its scope: they allocate too.
class FailingAllocation {
public:
    explicit FailingAllocation(int64_t number);
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    ~FailingAllocation();

    // Whether that allocation was reached.
    bool Happened() const;
};

// While it lives, remembers the largest single allocation asked for, whether or not it was given.
class LargestAllocation {
public:
    LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;
    ~LargestAllocation();

    int64_t Bytes() const;
};

// Runs `operation` again and again with its first, second, ... allocation failing, and calls
// `check` with each result, until a run needs no more. Returns the number of failed runs.
template <class Operation, class Check>
int64_t ForEachFailingAllocation(Operation operation, Check check) {
    for (int64_t number = 0;; ++number) {
        bool happened = false;
        auto result = [&] {
            const FailingAllocation failure(number);
            auto outcome = operation();
            happened = failure.Happened();
            return outcome;
        }();
        if (!happened) return number;
        check(result);
    }
}

}  // namespace qmtrace
