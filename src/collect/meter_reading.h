#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "acquire/record_decoder.h"
#include "collect/collected_row.h"
#include "collect/meters_file.h"
#include "collect/periods.h"
#include "collect/store.h"
#include "link/link.h"
#include "link/status.h"
#include "session/device_description.h"

namespace orvanic::collect {

// The device as it described itself when the reading began.
struct IdentifiedDevice {
    std::string name;
    std::string number;
    std::string model;  // "A60.1" and the like; empty when the name gives none
};

// Reads one meter with the program's own exchanges over a link of its port.
// Number texts use '.', so the store and the JSON read the same numbers on
// every machine.
class MeterReading {
public:
    // The link's exchanges take the meter's settings from here on. `stop`,
    // when given and set, ends an archive read before its next period.
    MeterReading(Link& link, const MeterConfig& meter, const std::atomic<bool>* stop = nullptr);

    // Each read's status says what ended it early, its text on one line for
    // the run's summary; ok when it went through.

    // Opens the meter's port and identifies the device.
    Status identify();
    // Opens the meter's port and takes the description an earlier
    // identification of the same device gave, without asking it again.
    Status identifyAs(const DeviceDescription& earlier);
    // What the identification found, for identifyAs.
    const DeviceDescription& description() const { return m_device; }
    IdentifiedDevice device() const;
    // The captions of the columns of a kind's rows, "Дата и время" first.
    std::vector<std::string> captions(ReadKind kind) const;

    // One current-data poll; its period is the computer's time of the poll.
    Status readCurrent(CollectedRow& row);
    // The device clock against the computer's at one moment; the meter's
    // id is the caller's to fill in. A clock that reads as no date or time
    // is a failure: the archives are read by it.
    Status readClock(ClockCheck& check);
    // The archive periods from `first` to `last`, each handed to `take` as
    // soon as it is read. A period the device does not answer for, or
    // answers only garbled or with another period's record, ends the read
    // and is not handed on, so a later run asks for it again; one it has no
    // record of is handed on as a message row.
    Status readArchive(ReadKind kind, PeriodStart first, PeriodStart last,
                       const std::function<void(const CollectedRow&)>& take);

private:
    CollectedRow rowOf(ReadKind kind, std::string period, const RowTexts& texts, bool dataRow) const;

    Link& m_link;
    const MeterConfig& m_meter;
    const std::atomic<bool>* m_stop;
    ExchangeSettings m_line;
    DeviceDescription m_device;
};

}  // namespace orvanic::collect
