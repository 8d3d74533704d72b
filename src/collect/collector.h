#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collect/collected_row.h"
#include "collect/meters_file.h"
#include "collect/store.h"
#include "link/status.h"

namespace orvanic::collect {

// What a run did with one meter, for its summary.
struct MeterSummary {
    std::string meter;
    int periods = 0;   // rows stored
    int messages = 0;  // of those, message rows
    std::optional<double> clockDifferenceSeconds;
    // The clock is out of step beyond the meter's tolerance: what to do.
    std::optional<std::string> clockWarning;
    Status status;                   // ok, or why the meter was not read to the end
    std::vector<std::string> notes;  // what the operator should know, e.g. new columns
};

struct CollectSettings {
    // Every row stored new or changed, once stored (a period read again with
    // the same values is not), and a meter's clock check where `read` names
    // the clock or the clock is out of step; called from the ports' threads
    // one at a time.
    std::function<void(const CollectedRow&)> stored;
    // What a port's thread is doing now ("boiler-house-3: daily 2026-11-05"),
    // for a progress line per port; called from that thread.
    std::function<void(std::size_t port, const std::string& doing)> progress;
    // Set (from a signal handler too) to end the run: each port's thread
    // stops after the period in flight, which the lines' wake cuts short.
    const std::atomic<bool>* stop = nullptr;
    // The workers' wake handles (eventfds), given before any worker starts:
    // writing 8 bytes to one wakes whatever wait its line is in.
    std::function<void(const std::vector<int>& handles)> wakeHandles;
    // At most this many ports are read at once, each by a worker of its own;
    // a worker opens one port at a time, so a fleet of thousands of ports
    // stays within the open-file limit.
    std::size_t parallel = kDefaultParallel;
    static constexpr std::size_t kDefaultParallel = 32;
};


// Reads every meter into the store: the meters of one port one after another,
// the ports side by side, by a pool of at most `parallel` workers. Ports are
// told apart by their canonical name, so one line written two ways is still
// read by one worker. Per meter, the device clock first; then per kind, from
// the last stored period (again, as it may have been incomplete), the oldest
// provisional one or `since`, up to the last period the device's clock has
// ended. One meter's failure is told in its summary and the others go on.
// The summaries are in the meters' order; the run and its
// results are in the store too.
std::vector<MeterSummary> collectMeters(const std::vector<MeterConfig>& meters, Store& store, const CollectSettings& settings);

// The ports the meters are on, as their first meter writes them, in the
// order of that meter; one line written two ways is one port. The index is
// the one `progress` is called with.
std::vector<std::string> portsOf(const std::vector<MeterConfig>& meters);

}  // namespace orvanic::collect
