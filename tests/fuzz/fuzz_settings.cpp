// The settings file QN.cfg, and what the program makes of its values: the
// connection fields, the port's path and the pause between reads.

#include <string_view>

#include "fuzz_check.h"
#include "link/port_name.h"
#include "session/settings.h"

using namespace orvanic;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Settings read = parseSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    // Whatever was read is written back so that it reads the same.
    FUZZ_CHECK(parseSettings(formatSettings(read)) == read);

    // Into the line settings and back, as the window keeps them.
    const ExchangeSettings line = withSettings(ExchangeSettings{}, read);
    FUZZ_CHECK(settingsOf(line, read.devVelocity) == read);
    (void)portPath(line.port);
    FUZZ_CHECK(receivePauseMs(19200, line.speed) >= 0);
    return 0;
}
