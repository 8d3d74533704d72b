// The settings dialog applies its changes on the window's thread while a poll
// runs on its own: the change must reach the poll's next exchange, and
// nothing of it may be read half-written (ThreadSanitizer watches this test).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "acquire/poll_exchange.h"
#include "gui/session.h"
#include "session/connect_device.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using namespace std::chrono_literals;

TEST(SettingsChange, ReachesTheNextExchangeOfARunningPoll)
{
    const test::TempDir dir;
    const std::filesystem::path oldDir = std::filesystem::current_path();
    // The working directory is switched to the fresh temporary one, so the log file, looked for as
    // QN.log inside it, starts out absent. The old directory is restored at the end.
    std::filesystem::current_path(dir.path());
    const std::filesystem::path log = dir.path() / "QN.log";
    {
        test::SimProcess sim;
        Session session;
        ExchangeSettings line = session.line();
        line.port = sim.portPath();
        line.address = 1;
        session.setLine(line);
        Identified found = identifyDevice(session.link, session.line());
        ASSERT_TRUE(found.device);
        takeDevice(session, std::move(*found.device));
        ASSERT_FALSE(std::filesystem::exists(log)) << "logging starts switched off";

        // The poll as the window's worker runs it, without the wait between polls.
        std::atomic<bool> polling{true};
        std::atomic<int> polls{0};
        // The poller holds its own shared pointer to the description, so it reads one fixed layout
        // whatever the window's session takes meanwhile.
        const std::shared_ptr<const DeviceDescription> device = session.sharedDevice();
        std::thread poller([&] {
            RowTexts texts{};
            while (polling) {
                // A fixed clock text and "," as the separator keep each poll the same. The loop
                // stops at the first answer not received, so polls counts only completed
                // exchanges.
                const PollResult result = pollDevice(session.link, device->layout, PollKind::Current, ",", [] { return std::string("12:00:00"); }, texts);
                if (result.received != ReceiveResult::Received)
                    break;
                ++polls;
            }
        });

        // The dialog's "Применить", again and again while the poll goes on:
        // the log switched on, the energy unit and the speed text changed.
        Settings settings = currentSettings(session);
        settings.devLogFile = true;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        int applied = 0;
        // Applying goes on until at least 50 applies have run and the log file exists, or until
        // the 10 s deadline passes.
        while (std::chrono::steady_clock::now() < deadline && (applied < 50 || !std::filesystem::exists(log))) {
            // Odd and even applies alternate the energy unit and the speed text, so each apply
            // changes values the poll thread may be reading.
            settings.devTypeEnergy = static_cast<std::uint8_t>(applied % 2);
            settings.devVelocity = applied % 2 == 0 ? "9600" : "09600";
            applySettings(session, settings);
            ++applied;
            std::this_thread::sleep_for(2ms);
        }
        const int pollsAtLastChange = polls;
        // Two more completed polls are awaited because one may already have been running when the
        // last change came. The second then runs wholly under the final settings.
        while (polls < pollsAtLastChange + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        polling = false;
        poller.join();
        session.link.closePort();

        EXPECT_GE(polls, pollsAtLastChange + 2) << "the poll went on through the changes";
        ASSERT_TRUE(std::filesystem::exists(log)) << "the next exchange logs";
        const std::string logged = test::readFile(log);
        // rfind with position 0 checks only for a prefix, so this holds only if logging began at
        // the start of an exchange's sent part.
        EXPECT_EQ(logged.rfind(std::string(LogSentLabel.begin(), LogSentLabel.end()), 0), 0u)
            << "the log starts with a whole exchange";
        EXPECT_NE(logged.find(std::string(LogRecvLabel.begin(), LogRecvLabel.end())), std::string::npos);
    }
    std::filesystem::current_path(oldDir);
}

TEST(WindowSession, SettingsGoInAndOutAsTheFileHasThem)
{
    Session session;
    ExchangeSettings line = session.line();
    line.address = 17;
    line.pollSeconds = 5;
    session.setLine(line);
    const Settings fromFile{"/dev/ttyUSB3", "96OO", 7, 1, 1, true};
    applySettings(session, fromFile);
    EXPECT_EQ(currentSettings(session), fromFile) << "a speed that is no number is kept as written";
    // The speed text "96OO" holds letters O, not zeros. It does not parse as a number and gives
    // speed 0, while currentSettings still returns the text as written.
    EXPECT_EQ(session.line().speed, 0);
    EXPECT_EQ(session.line().address, 17) << "the file keeps no address";
    EXPECT_EQ(session.line().pollSeconds, 5);
    // With default Settings the speed becomes 9600, and the third argument sets the seconds
    // between polls.
    applySettings(session, Settings{}, 9);
    EXPECT_EQ(session.line().pollSeconds, 9);
    EXPECT_EQ(session.line().speed, 9600);
}

TEST(WindowSession, AWorkersDescriptionStaysAsItWasWhenTheWindowTakesAnother)
{
    Session session;
    session.window.serviceAccess = true;
    DeviceDescription first;
    first.layout.DeviceName = "X-A40 1";
    first.layout.CountFields = 2;
    first.layout.NameFields[0] = ShortText::fromUnicode(U"Дата и время");
    first.layout.NameFields[1] = ShortText::fromUnicode(U"W1 [ГДж]");
    // StatusIndex 6 lies beyond the two fields. It stays in the first description only so that the
    // worker's copy can be told apart later.
    first.indexes.StatusIndex = 6;
    takeDevice(session, first);
    EXPECT_EQ(session.window.fieldSelection.Count, 2) << "every column selected";
    EXPECT_TRUE(session.window.fieldSelection.FieldItem[1].Flag);

    const std::shared_ptr<const DeviceDescription> worker = session.sharedDevice();
    beginConnecting(session);
    EXPECT_FALSE(session.window.serviceAccess) << "a new connection asks for the password again";
    // Connecting resets the special index to 2, the value that also means "no such field".
    EXPECT_EQ(session.device().indexes.StatusIndex, 2);
    takeDevice(session, DeviceDescription{});
    forgetModel(session);
    EXPECT_EQ(session.device().model, DeviceModel::none);
    EXPECT_EQ(session.window.fieldSelection.Count, 0);
    // The worker's pointer still shows the first description's name and index after the window has
    // taken an empty one and forgotten the model.
    EXPECT_EQ(worker->layout.DeviceName, "X-A40 1");
    EXPECT_EQ(worker->indexes.StatusIndex, 6);
}

}  // namespace
}  // namespace orvanic
