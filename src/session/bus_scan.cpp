#include "session/bus_scan.h"

#include <utility>

#include "link/cp1251.h"
#include "link/identity_exchange.h"
#include "link/port_name.h"
#include "session/connect_device.h"

namespace orvanic {
namespace {

// A silent address costs the whole first-byte limit, so the limit is short
// and made of what an answer really needs: the request going out (the write
// returns before its bytes are on the line), the device's turnaround, for
// which 200 ms is generous, and two characters of the answer. That is about
// 310 ms at 1200 bit/s and 215 ms at 9600.
constexpr auto kTurnaround = std::chrono::milliseconds(200);
constexpr int kBitsPerCharacter = 10;  // start, 8 data, stop
constexpr int kLongestRequest = 11;    // the own protocol's identification
constexpr int kAnswerCharacters = 2;
constexpr int kSlowestSpeed = 1200;

enum class Probe { Silent, Garbled, Found, Interrupted };

Probe probe(Link& link, Protocol protocol, std::uint8_t address, FoundDevice& found)
{
    auto exchange = link.begin();
    const auto limits = ReceiveLimits::firstByteWithin(scanFirstByteLimit(exchange.settings().speed));
    const Identity identity = askIdentity(exchange, protocol, address, limits);
    switch (identity.answer) {
    case IdentityAnswer::Described:
        break;
    case IdentityAnswer::Interrupted:
        return Probe::Interrupted;
    case IdentityAnswer::NoAnswer:
        return Probe::Silent;
    case IdentityAnswer::Garbled:
    case IdentityAnswer::Refused:
    case IdentityAnswer::OtherSender:
        return Probe::Garbled;
    }
    const SelfDescription& d = identity.description;
    found = FoundDevice{address, {protocol}, u32ToUtf8(d.name), u32ToUtf8(d.number)};
    return Probe::Found;
}

}  // namespace

std::vector<Protocol> protocolsOf(ScanProtocols choice)
{
    switch (choice) {
    case ScanProtocols::Own:
        return {Protocol::Own};
    case ScanProtocols::Modbus:
        return {Protocol::Modbus};
    case ScanProtocols::Both:
        break;
    }
    return {Protocol::Own, Protocol::Modbus};
}

std::chrono::milliseconds scanFirstByteLimit(int speed)
{
    const int bitsPerSecond = speed > 0 ? speed : kSlowestSpeed;
    const int characters = kLongestRequest + kAnswerCharacters;
    return kTurnaround + std::chrono::milliseconds(characters * kBitsPerCharacter * 1000 / bitsPerSecond + 1);
}

ScanOutcome scanBus(Link& link, const std::string& port, const ScanRequest& request, const ScanCallbacks& callbacks)
{
    ScanOutcome outcome;
    if (!link.openPort()) {
        outcome.end = ScanEnd::PortUnavailable;
        outcome.message = portUnavailableMessage(portUnavailableText(link));
        return outcome;
    }
    {
        // The search begins the log anew; each probe then adds its exchange.
        const auto start = link.begin(Link::Logging::Fresh);
    }
    std::vector<Protocol> protocols = protocolsOf(request.protocols);
    // A Modbus TCP gateway would put an own-protocol request in a Modbus frame.
    if (!carriesOwnProtocol(port))
        std::erase(protocols, Protocol::Own);
    const int addresses = request.from <= request.to ? request.to - request.from + 1 : 0;
    const int total = addresses * static_cast<int>(protocols.size());
    int done = 0;
    for (int address = request.from; address <= request.to && outcome.end == ScanEnd::Completed; ++address) {
        std::optional<FoundDevice> atAddress;
        for (const Protocol protocol : protocols) {
            FoundDevice device;
            const Probe result = probe(link, protocol, static_cast<std::uint8_t>(address), device);
            if (result == Probe::Interrupted) {
                outcome.end = ScanEnd::Interrupted;
                break;
            }
            if (result == Probe::Garbled)
                ++outcome.garbled;
            // The first answer names the device; a later one adds its protocol.
            if (result == Probe::Found) {
                if (atAddress)
                    atAddress->protocols.push_back(protocol);
                else
                    atAddress = std::move(device);
            }
            if (callbacks.progress)
                callbacks.progress(++done, total);
        }
        if (atAddress) {
            ++outcome.found;
            if (callbacks.found)
                callbacks.found(*atAddress);
        }
    }
    link.closePort();
    return outcome;
}

}  // namespace orvanic
