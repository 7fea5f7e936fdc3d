#include <gmock/gmock.h>

#include "foundation/ErrorRecord.h"

namespace {

// A failure that one test leaves pending would make the allocations of the next one fail.
class ErrorResetter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& /*test*/) override { qmtrace::ResetError(); }
};

}  // namespace

// An impossible size must come back as null, as it does from the real heap.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ErrorResetter);
    return RUN_ALL_TESTS();
}
