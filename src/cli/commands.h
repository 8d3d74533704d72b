#pragma once

#include "acquire/poll_exchange.h"
#include "cli/cli_options.h"
#include "cli/connection.h"
#include "link/status.h"
#include "files/table_snapshot.h"

namespace orvanic::cli {

// Each command returns the process exit status; messages go to stderr,
// results to stdout.
int runIdentify(Connection& connection, const CliOptions& options);
int runPoll(Connection& connection, const CliOptions& options, PollKind kind);
int runClock(Connection& connection, const CliOptions& options);
int runSetClock(Connection& connection, const CliOptions& options);
int runArchive(Connection& connection, const CliOptions& options);
int runConvert(Connection& connection, const CliOptions& options);
// The device parameters by their catalogue: read prints them, write sets
// NAME=VALUE pairs after the service password. 0 when all went well, 1 on a
// device failure or a value that did not take, 2 on a usage error, a bad
// catalogue, a refused value or a wrong password (then nothing is sent).
int runParams(Connection& connection, const CliOptions& options);
// 0 when a device was found, 1 when none was, 2 on a usage error.
int runScan(Connection& connection, const CliOptions& options);
// Every meter of a meters file into a store: 0 when all were read, 1 when
// some failed (each named), 2 on a bad meters file or store, 130 when stopped.
int runCollect(const CliOptions& options);
// Ends a collection from a signal handler: async-signal-safe.
void stopCollecting() noexcept;

// The table as the window's CSV export writes it, with the connection's
// field selection.
Status writeCsv(const std::string& chosen, const TableSnapshot& table, const Connection& connection);

// Connects as the program does: 0 when connected; otherwise, after the
// message on stderr, the exit status, 1 whatever went wrong (a stop too).
int connectOrReport(Connection& connection);

}  // namespace orvanic::cli
