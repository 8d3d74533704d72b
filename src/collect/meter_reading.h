#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquire/record_decoder.h"
#include "collect/collected_row.h"
#include "collect/meters_file.h"
#include "collect/periods.h"
#include "collect/store.h"
#include "session/session.h"

namespace orvanic::collect {

// The device as it described itself when the reading began.
struct IdentifiedDevice {
    std::string name;
    std::string number;
    std::string model;  // "A60.1" and the like; empty when the name gives none
};

// What ended a read early, for the run's summary; none when it went through.
using ReadFailure = std::optional<std::string>;

// Reads one meter with the program's own exchanges over the session's link.
// Number texts use '.', so the store and the JSON read the same numbers on
// every machine.
class MeterReading {
public:
    MeterReading(Session& session, const MeterConfig& meter);

    // Opens the meter's port and identifies the device.
    ReadFailure identify();
    IdentifiedDevice device() const;
    // The captions of the columns of a kind's rows, "Дата и время" first.
    std::vector<std::string> captions(ReadKind kind) const;

    // One current-data poll; its period is the computer's time of the poll.
    ReadFailure readCurrent(CollectedRow& row);
    // The device clock against the computer's at one moment; the meter's
    // id is the caller's to fill in.
    ReadFailure readClock(ClockCheck& check);
    // The archive periods from `first` to `last`, each handed to `take` as
    // soon as it is read. A period the device does not answer for ends the
    // read and is not handed on, so a later run asks for it again; one it
    // has no record of is handed on as a message row.
    ReadFailure readArchive(ReadKind kind, PeriodStart first, PeriodStart last,
                            const std::function<void(const CollectedRow&)>& take);

private:
    CollectedRow rowOf(ReadKind kind, std::string period, const RowTexts& texts, bool dataRow) const;

    Session& m_session;
    const MeterConfig& m_meter;
};

}  // namespace orvanic::collect
