/*
 * Turns a status code into the process exit status, printing the text first for reportedExit.
 */
#include "cli/exit_status.h"

#include <iostream>

namespace orvanic::cli {

int exitStatus(StatusCode code, StopExit onStop)
{
    switch (code) {
    case StatusCode::Ok:
        return 0;
    case StatusCode::BadInput:
    case StatusCode::Store:
        return 2;
    case StatusCode::Stopped:
        // Example: Stopped gives 130 with Interrupted and 1 with Failure; Store joins BadInput at
        // 2.
        return onStop == StopExit::Interrupted ? 130 : 1;
    default:
        return 1;
    }
}

int reportedExit(const Status& status, StopExit onStop)
{
    if (!status.text.empty())
        std::cerr << status.text << '\n';
    return exitStatus(status.code, onStop);
}

}  // namespace orvanic::cli
