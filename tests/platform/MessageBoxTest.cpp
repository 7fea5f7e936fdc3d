/*
 * Checks that clearing the message sink sends messages to standard error, through the default
 * writer that the restoring call then hands back as the sink it replaced.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"

namespace qmtrace {
namespace {

TEST(MessageBoxTest, AnEmptySinkFallsBackToStandardError) {
    const MessageSink previous = SetMessageSink(nullptr);
    testing::internal::CaptureStderr();
    AfxMessageBox("ワークファイル");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("ワークファイル"), std::string::npos);
    EXPECT_EQ(SetMessageSink(previous), &WriteMessageToStandardError);
}

}  // namespace
}  // namespace qmtrace
