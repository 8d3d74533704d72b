/*
 * Runs the simulator's device logic in the test process: a scenario text is loaded into a device
 * and a fault plan, and each request written to a TestPort goes through answer. answer splits off
 * one frame, skips frames not addressed to the device, numbers the rest, asks the fault plan what
 * to do with that number, and turns the protocol's reply into a TestPort::Reply with its pieces,
 * gaps, delay or silence.
 */
#include "support/sim_device.h"

#include <stdexcept>
#include <string>

#include "device.h"
#include "device_text.h"
#include "faults.h"
#include "modbus_rtu.h"
#include "own_protocol.h"
#include "request_splitter.h"
#include "scenario.h"
#include "support/temp_dir.h"

namespace orvanic::test {
namespace {

// The simulator's own description when a scenario gives none.
constexpr const char* kDefaultDescription = "1234|X-A40 1|W1|V1|T1|tраб|S|Обрыв|Перегрузка";

// loadScenario takes a path, so non-empty text is first written to a file in a scratch folder;
// empty text gives a default Scenario without touching the disk.
sim::Scenario scenarioFrom(std::string_view text)
{
    if (text.empty())
        return {};
    TempDir dir;
    return sim::loadScenario(dir.write("scenario.txt", text).string());
}

sim::DeviceSetup setupFrom(const sim::Scenario& scenario)
{
    // Several devices on one line are the simulator process's alone.
    if (!scenario.bus.empty())
        throw std::invalid_argument("SimDevice is one device: a scenario with device lines needs SimProcess");
    // Scenarios without a description get the default one, encoded the same way the simulator
    // encodes it.
    return {scenario.address, scenario.description.value_or(sim::encodeDeviceText(kDefaultDescription)), scenario.clock,
            scenario.parameterRules};
}

}  // namespace

// Members are built in declaration order, so own and modbus exist before splitter takes references
// to them; setupFrom may throw here, before any of the state is used.
struct SimDevice::State {
    explicit State(sim::Scenario scenario)
        : device(setupFrom(scenario))
        , faults(std::move(scenario.faults))
    {
    }

    sim::OwnProtocol own;
    sim::ModbusRtu modbus;
    sim::RequestSplitter splitter{sim::ProtocolChoice::Auto, own, modbus};
    sim::Device device;
    sim::FaultPlan faults;
    int requests = 0;
};

SimDevice::SimDevice(std::string_view scenario)
    : m(std::make_unique<State>(scenarioFrom(scenario)))
{
}

SimDevice::~SimDevice() = default;

void SimDevice::attachTo(TestPort& port)
{
    // The callback captures this, so the SimDevice must outlive every write to the port.
    port.setDevice([this](std::span<const std::uint8_t> request) { return answer(request); });
}

int SimDevice::requestsHeard() const { return m->requests; }

// What the simulator does with a request, its timing turned into a reply.
TestPort::Reply SimDevice::answer(std::span<const std::uint8_t> bytes)
{
    m->splitter.append(bytes);
    const std::optional<sim::RequestSplitter::Frame> frame = m->splitter.next();
    // A request is written whole: a part left over is junk the device drops.
    m->splitter.dropPending();
    // Clears the record of dropped bytes as well, so leftovers from one request never carry over
    // to the next.
    m->splitter.takeDropped();
    // Requests that cannot be parsed, or are for another address, get silence and do not count.
    if (!frame || !m->device.answersTo(frame->request.address))
        return TestPort::Reply::silence();
    // Counting starts at 1, so the fault plan sees the first answered request as number 1.
    ++m->requests;
    const std::optional<sim::ArchivePeriod> period = frame->protocol->archivePeriod(frame->request, m->device);
    const sim::FaultKinds faults = m->faults.faultsFor(static_cast<std::uint64_t>(m->requests), period);
    if (faults.streamGap)
        return TestPort::Reply::stream(*faults.streamGap);
    if (faults.silent) {
        TestPort::Reply reply = TestPort::Reply::silence();
        if (faults.vanish)
            reply.thenLost();
        return reply;
    }
    sim::Request asked = frame->request;
    if (faults.answerAddress)
        asked.address = *faults.answerAddress;
    // Sends the protocol's no-data answer when the fault plan asks for it, or when the requested
    // archive period has not yet ended on the device's clock.
    const bool noRecord = faults.noData || (period && !m->device.hasEnded(*period));
    sim::Bytes answer = noRecord ? frame->protocol->noData(asked) : frame->protocol->answer(asked, m->device);
    // An empty answer from the protocol means the device stays silent, so it gets no spoiling and
    // no pieces.
    if (answer.empty())
        return TestPort::Reply::silence();
    answer = sim::spoilAnswer(std::move(answer), faults);
    TestPort::Reply reply = TestPort::Reply::inPieces(answer, faults.pieces, faults.pieceGap, faults.delay);
    if (faults.vanish)
        reply.thenLost();
    return reply;
}

}  // namespace orvanic::test
