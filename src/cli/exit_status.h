#pragma once

#include "link/status.h"

namespace orvanic::cli {

// How a command tells a stop (Ctrl-C, a signal, a closed stdout) by its exit
// status. Each command says which once; scripts rely on both.
enum class StopExit {
    // 1, as any failure: the commands that only print what they read
    // (identify, current, screen, clock, set-clock, scan), and the
    // identification every device command begins with.
    Failure,
    // 130, as a shell tells Ctrl-C: the commands that write files, a store or
    // the device's parameters (archive, convert, params, collect).
    Interrupted,
};

// The exit status of a command that ended with `code`: 0 when it is ok; 2
// when what was given cannot be used (options, names, values, a meters
// file, a store) and nothing was done; a stop as `onStop` says; 1 for every
// other failure.
int exitStatus(StatusCode code, StopExit onStop);

// Prints the status's text on stderr as a line of its own (nothing for an
// empty text: the message was told already) and gives its exit status.
int reportedExit(const Status& status, StopExit onStop);

}  // namespace orvanic::cli
