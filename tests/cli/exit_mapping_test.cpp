// The exit statuses orvanic-cli gives, from the code a command ended with.

#include <gtest/gtest.h>

#include "cli/exit_status.h"
#include "support/status_print.h"

namespace orvanic::cli {
namespace {

TEST(ExitMapping, EachCodeHasItsDocumentedStatus)
{
    struct Case {
        StatusCode code;
        int whenStopIsAFailure;  // identify, current, screen, clock, set-clock, scan
        int whenStopIsInterrupted;  // archive, convert, params, collect
    };
    const Case cases[] = {
        {StatusCode::Ok, 0, 0},
        {StatusCode::BadInput, 2, 2},
        {StatusCode::Store, 2, 2},
        {StatusCode::Stopped, 1, 130},
        {StatusCode::PortUnavailable, 1, 1},
        {StatusCode::NoAnswer, 1, 1},
        {StatusCode::Garbled, 1, 1},
        {StatusCode::BadAnswer, 1, 1},
        {StatusCode::Refused, 1, 1},
        {StatusCode::NoData, 1, 1},
        {StatusCode::LineLost, 1, 1},
        {StatusCode::Partial, 1, 1},
        {StatusCode::File, 1, 1},
        {StatusCode::Internal, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.code));
        EXPECT_EQ(exitStatus(c.code, StopExit::Failure), c.whenStopIsAFailure);
        EXPECT_EQ(exitStatus(c.code, StopExit::Interrupted), c.whenStopIsInterrupted);
    }
}

}  // namespace
}  // namespace orvanic::cli
