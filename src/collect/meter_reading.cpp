/*
 * Reads one meter over a link. The constructor turns the meter's configuration into exchange
 * settings and gives the link a copy of them. identify or identifyAs then fills the device
 * description that captions, rowOf and readArchive depend on, so one of them must succeed before
 * any read. readCurrent and readArchive turn the decoded texts of each answer into CollectedRow
 * values, while readClock compares the device clock with the computer's. Every failure comes back
 * as a Status whose text is flattened to one line, and a stop is reported as stopped rather than
 * as a device fault.
 */
#include "collect/meter_reading.h"

#include <ctime>

#include "acquire/clock_difference.h"
#include "acquire/device_clock.h"
#include "acquire/poll_exchange.h"
#include "archive/archive_exchange.h"
#include "session/connect_device.h"
#include "session/settings.h"

namespace orvanic::collect {
namespace {

const std::string kDecimalPoint = ".";

ArchiveType archiveType(ReadKind kind)
{
    // Any kind other than Hourly or Monthly maps to the daily archive.
    return kind == ReadKind::Hourly ? ArchiveType::Hourly : kind == ReadKind::Monthly ? ArchiveType::Monthly : ArchiveType::Daily;
}

// A failure with its text on one line, as the summary shows it.
Status failed(StatusCode code, std::string text)
{
    // Newlines become spaces, so the text fits the summary's single line.
    for (char& c : text)
        c = c == '\n' ? ' ' : c;
    return Status::failure(code, std::move(text));
}

// An answer that did not come (the code says how).
Status noAnswer(const Link& link, StatusCode code)
{
    return failed(code, noAnswerMessage(link.failureDetail()).text);
}

// An answer that did not come, or whose wait a stop cut short: the run's
// results must not blame the device for a stop.
Status missingAnswer(const Link& link, ReceiveResult received)
{
    // missingAnswerCode classifies the receive result. Only its Stopped code becomes a plain stop;
    // any other code gets the link's failure detail as its text.
    const StatusCode code = missingAnswerCode(received);
    return code == StatusCode::Stopped ? Status::stopped() : noAnswer(link, code);
}


}  // namespace

MeterReading::MeterReading(Link& link, const MeterConfig& meter, const std::atomic<bool>* stop)
    : m_link(link)
    , m_meter(meter)
    , m_stop(stop)
{
    m_line.port = meter.port;
    m_line.speed = velocityValue(meter.speed);
    m_line.protocol = meter.protocol;
    m_line.address = meter.address;
    m_line.energyUnit = meter.energy;
    // The lambda captures a copy of m_line, so later changes to m_line do not reach the link.
    link.takeSettingsFrom([line = m_line] { return line; });
}

Status MeterReading::identify()
{
    Identified found = identifyDevice(m_link, m_line);
    if (found.device) {
        m_device = std::move(*found.device);
        return Status::success();
    }
    // The identification's own code is kept; only its text is flattened.
    const Status& status = found.outcome.status;
    return failed(status.code, status.text);
}

Status MeterReading::identifyAs(const DeviceDescription& earlier)
{
    // Only the port is opened here. The device is not asked, and the earlier description is used
    // as it stands.
    if (!m_link.openPort())
        return failed(StatusCode::PortUnavailable, portUnavailableText(m_link));
    m_device = earlier;
    return Status::success();
}

IdentifiedDevice MeterReading::device() const
{
    return {m_device.layout.DeviceName, m_device.layout.DeviceNumber, std::string(modelDesignation(m_device.model))};
}

std::vector<std::string> MeterReading::captions(ReadKind kind) const
{
    std::vector<std::string> captions = columnCaptions(m_device.layout, protocolOf(m_line.protocol));
    // For Modbus the last two columns are renamed: archive kinds get the hour and date columns,
    // and a current poll gets the hour and count columns. A list of fewer than two captions is
    // left as it is.
    if (protocolOf(m_line.protocol) == Protocol::Modbus && captions.size() >= 2) {
        const bool archive = kind != ReadKind::Current;
        captions[captions.size() - 2] = archive ? kArchiveHourColumn : kPollHourColumn;
        captions[captions.size() - 1] = archive ? kArchiveDateColumn : kPollCountColumn;
    }
    return captions;
}

CollectedRow MeterReading::rowOf(ReadKind kind, std::string period, const RowTexts& texts, bool dataRow) const
{
    CollectedRow row;
    row.meter = m_meter.name;
    row.deviceNumber = m_device.layout.DeviceNumber;
    row.kind = kind;
    row.period = std::move(period);
    if (!dataRow) {
        // A message row carries texts[0] as its message and has no values.
        row.message = texts[0];
        return row;
    }
    const std::vector<std::string> columns = captions(kind);
    // Column 0, the date and time, is skipped because the period already holds it. The loop stops
    // at the shorter of captions and texts, and each cell keeps both its parsed number and its
    // text.
    for (std::size_t c = 1; c < columns.size() && c < texts.size(); ++c)
        row.values.push_back(CellValue{columns[c], cellNumber(texts[c]), texts[c]});
    return row;
}

Status MeterReading::readCurrent(CollectedRow& row)
{
    RowTexts texts{};
    std::string period;
    // The period is set to the computer's time when pollDevice asks for the caption, so it marks
    // the moment of the poll rather than the call.
    const auto caption = [&] {
        period = localIsoText(std::chrono::system_clock::now());
        return period;
    };
    const PollResult result = pollDevice(m_link, m_device.layout, PollKind::Current, kDecimalPoint, caption, texts);
    if (result.received != ReceiveResult::Received)
        return missingAnswer(m_link, result.received);
    if (result.row == RowKind::CrcError)
        return Status::failure(StatusCode::Garbled, std::string(text::kCrcError));
    // An unchanged answer gives no row, only a NoData failure.
    if (result.row == RowKind::Unchanged)
        return Status::failure(StatusCode::NoData, "Прибор не передал новых данных.");
    // Any answer other than a data row becomes a message row.
    row = rowOf(ReadKind::Current, period, texts, result.row == RowKind::Data);
    return Status::success();
}

Status MeterReading::readClock(ClockCheck& check)
{
    // The computer's time is taken once, before the device is asked; both its text and its
    // calendar fields come from that one instant.
    const auto pcNow = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(pcNow);
    std::tm local{};
    localtime_r(&t, &local);
    // readClock is given the computer's current year.
    const ClockReading reading = orvanic::readClock(m_link, local.tm_year + 1900);
    if (reading.received != ReceiveResult::Received)
        return missingAnswer(m_link, reading.received);
    if (reading.garbled || !reading.clock.date || !reading.clock.time)
        // The collector cannot tell which periods have ended without it.
        return Status::failure(reading.garbled ? StatusCode::Garbled : StatusCode::BadAnswer,
                               "Прибор передал неверные дату или время; архивы не читаются, пока часы прибора не установлены "
                               "(orvanic-cli set-clock).");
    const CalendarDate& d = *reading.clock.date;
    const TimeOfDay& tod = *reading.clock.time;
    check.pcTime = localIsoText(pcNow);
    check.deviceTime = isoText(d, tod);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets: tm_year 126 with tm_mon 10
    // gives November 2026.
    check.differenceSeconds = static_cast<double>(clockDifferenceSeconds(
        d, tod, {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, {local.tm_hour, local.tm_min, local.tm_sec}));
    return Status::success();
}

Status MeterReading::readArchive(ReadKind kind, PeriodStart first, PeriodStart last,
                                 const std::function<void(const CollectedRow&)>& take)
{
    // The archive type is set on a copy of the layout, so m_device itself stays as identified.
    DeviceLayout device = m_device.layout;
    device.TypeReport = static_cast<std::uint8_t>(archiveType(kind));
    ArchiveWalk walk = startArchiveWalk(archiveType(kind), first.date, last.date, first.hour, last.hour);
    RowTexts texts{};
    for (;;) {
        // The stop is checked before each period, so a stop ends the read between periods and
        // never inside one.
        if (m_stop && m_stop->load())
            return Status::stopped();
        // The period text is taken before the exchange and before afterArchiveExchange, which may
        // move the walk on.
        const std::string period = periodIso(walk);
        const ArchivePeriodResult result = readArchivePeriod(m_link, device, walk, kDecimalPoint, texts);
        if (result.interrupted)
            return Status::stopped();
        if (result.portLost)
            return noAnswer(m_link, StatusCode::LineLost);
        if (result.outcome == ArchiveOutcome::NoAnswer)
            return noAnswer(m_link, StatusCode::NoAnswer);
        // A Repeat step asks for the same period again and hands nothing on.
        const WalkStep step = afterArchiveExchange(walk, asksAgain(result.outcome));
        if (step == WalkStep::Repeat)
            continue;
        // A record that never came whole, or never as its own period's, is
        // asked for again next time rather than kept as a message.
        if (result.outcome == ArchiveOutcome::CrcError)
            return Status::failure(StatusCode::Garbled, std::string(text::kCrcError) + " за период " + period + ".");
        if (result.outcome == ArchiveOutcome::WrongPeriod)
            return Status::failure(StatusCode::BadAnswer, "Ошибка структуры данных за период " + period
                                   + ": прибор передаёт запись другого периода. Проверьте линию связи и настройку прибора.");
        // The row is handed on before the Finished check, so the last period is taken too. A Data
        // outcome gives a data row; any other outcome that reaches here gives a message row.
        take(rowOf(kind, period, texts, result.outcome == ArchiveOutcome::Data));
        if (step == WalkStep::Finished)
            return Status::success();
    }
}

}  // namespace orvanic::collect
