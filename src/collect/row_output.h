#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "collect/collected_row.h"

namespace orvanic::collect {

// Somewhere every stored row also goes (a JSON lines file, an MQTT broker).
// An output that fails never throws into the caller's store work: it says
// so through failure() and refuses further rows, so the collector can keep
// storing and report the output at the end. Safe to call from several
// threads at once.
class RowOutput {
public:
    virtual ~RowOutput() = default;

    // Hands one row on. False when the output has failed (now or before);
    // the row is then not written and failure() says why.
    virtual bool write(const CollectedRow& row) = 0;

    // Completes what was handed on, waiting at most `limit` for it, and
    // closes the output. True when every row written reached its
    // destination; no rows may be written afterwards.
    virtual bool finish(std::chrono::milliseconds limit) = 0;

    // Why the output failed, in words for the user; nothing while it works.
    virtual std::optional<std::string> failure() const = 0;
};

}  // namespace orvanic::collect
