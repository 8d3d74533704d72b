#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "support/test_port.h"

namespace orvanic::test {

// orvanic-sim's device in memory, answering over a TestPort: the same
// scenario text gives the same answers and faults as the simulator on a
// pseudo-terminal, with every delay, gap and silence in scripted time.
class SimDevice {
public:
    // `scenario` is the text of a scenario file; empty for none.
    explicit SimDevice(std::string_view scenario = {});
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // Makes this device answer every request on `port` (it must outlive the port's use).
    void attachTo(TestPort& port);
    TestPort::Reply answer(std::span<const std::uint8_t> request);
    int requestsHeard() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace orvanic::test
