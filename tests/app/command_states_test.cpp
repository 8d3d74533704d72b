/*
 * Checks, for each application state and for both values of fieldsKnown where given, which
 * commands are enabled and whether the state has a "running" text.
 */
#include <gtest/gtest.h>

#include "app/command_states.h"

namespace orvanic {
namespace {

TEST(CommandStates, TableOfStates)
{
    struct Case {
        AppState state;
        bool fieldsKnown;
        CommandStates expected;  // connect, disconnect, dateTime, current, screen, readData, configFields, mcuParam, scan, stop
        bool saysWhatRuns;
    };
    // Knowing the fields only enables configFields while not connected. The stop command is
    // enabled in exactly the three polling and archive states.
    const Case cases[] = {
        {AppState::NotConnected, false, {true, false, false, false, false, false, false, false, true, false}, false},
        {AppState::NotConnected, true, {true, false, false, false, false, false, true, false, true, false}, false},
        {AppState::Connecting, false, {false, true, false, false, false, false, false, false, false, false}, false},
        {AppState::ConnectedIdle, false, {false, true, true, true, true, true, true, true, false, false}, false},
        {AppState::CurrentDataPolling, false, {false, true, false, true, false, false, true, false, false, true}, true},
        {AppState::ScreenDataPolling, false, {false, true, false, false, true, false, true, false, false, true}, true},
        {AppState::ArchiveRunning, false, {false, true, false, false, false, true, true, false, false, true}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandStatesFor(c.state, c.fieldsKnown), c.expected) << static_cast<int>(c.state);
        // A running text is non-empty exactly for those three states.
        EXPECT_EQ(!runningText(c.state).empty(), c.saysWhatRuns) << static_cast<int>(c.state);
    }
}

}  // namespace
}  // namespace orvanic
