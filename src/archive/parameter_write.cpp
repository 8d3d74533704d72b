/*
 * Writes checked changes into the device and checks each one by reading it back. writeParameters
 * refuses address 0 or a connection without service access before sending anything. It encodes
 * every change into register words, groups the parameters' spans into Write Multiple Registers
 * requests and sends them in order, stopping at the first failure. It then reads back the
 * acknowledged ranges and compares the bytes, marking each outcome Written or NotTaken. Each
 * outcome starts as NotSent. Unchecked marks one that was acknowledged or whose fate is unknown.
 * parameterWriteMessage and writeStateText turn these states into the operator's message and the
 * log's result field.
 */
#include "archive/parameter_write.h"

#include "archive/parameter_table.h"
#include "link/modbus.h"

namespace orvanic {
namespace {

using enum StatusCode;

RegisterRange span(const CatalogueParameter& parameter)
{
    return {parameter.firstRegister, static_cast<std::uint16_t>(registerCount(parameter.form))};
}

bool within(const RegisterRange& range, const CatalogueParameter& parameter)
{
    // Only the parameter's first register is tested. With start 10 and count 4, a parameter
    // starting at 10 through 13 counts as inside the range.
    return parameter.firstRegister >= range.start && parameter.firstRegister < range.start + range.count;
}

// One Write Multiple Registers of the range's new values.
StatusCode writeRange(Link& link, const RegisterRange& range, const RegisterWords& values, std::uint8_t& exceptionCode)
{
    auto exchange = link.begin(Link::Logging::Off);
    const std::uint8_t address = exchange.settings().address;
    // Any register of the range with no entry in `values` goes out as a zero word, through
    // registerBytes.
    exchange.send(modbus::writeMultipleRegisters(address, range.start, registerBytes(values, range.start, range.count)));
    const ReceiveResult received =
        exchange.receive(ReceiveLimits{}, ExpectedAnswer::modbus(modbus::kWriteMultipleRegisters));
    if (received != ReceiveResult::Received)
        return missingAnswerCode(received);
    // The acknowledgement must echo the range's start and count.
    return checkParameterWriteAnswer(exchange.answer(), address, range.start, range.count, exceptionCode);
}

std::string joinedNames(const ParameterWriteResult& result, const ParameterCatalogue& catalogue,
                        ParameterWriteState state, bool withReadBack = false)
{
    std::string names;
    for (const ParameterWriteOutcome& outcome : result.outcomes) {
        if (outcome.state != state)
            continue;
        names += "\n  " + catalogue.parameters[outcome.change.parameter].name;
        // Only the NotTaken list carries the read-back value, and only the Refused list carries
        // the exception code.
        if (withReadBack)
            names += ": записано " + outcome.change.newText + ", в приборе " + outcome.readBackText;
        else if (state == ParameterWriteState::Refused)
            names += " (код ошибки " + std::to_string(outcome.exceptionCode) + ")";
    }
    return names;
}

std::string failureText(StatusCode failure)
{
    switch (failure) {
    case NoAnswer: return "Прибор не ответил.";
    case Garbled: return "Ответ прибора искажён (ошибка контрольной суммы).";
    case BadAnswer: return "Прибор передал неверный ответ.";
    // Refused, Stopped and Ok have no text here. Refused codes are shown for each parameter
    // instead.
    default: return {};
    }
}

}  // namespace

StatusCode checkParameterWriteAnswer(std::span<const std::uint8_t> answer, std::uint8_t address, std::uint16_t start,
                                     std::uint16_t count, std::uint8_t& exceptionCode)
{
    if (const auto head = checkParameterAnswerHead(answer, address, modbus::kWriteMultipleRegisters, exceptionCode))
        return *head;
    // Words are read high byte first from two bytes at `at`.
    const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>((answer[at] << 8) | answer[at + 1]); };
    // The Write Multiple Registers acknowledgement is 8 bytes: address, function, start, count and
    // CRC.
    if (answer[1] != modbus::kWriteMultipleRegisters || answer.size() != 8 || word(2) != start || word(4) != count)
        return BadAnswer;
    return Ok;
}

ParameterWriteResult writeParameters(Link& link, std::uint8_t address, bool serviceAccess,
                                     const ParameterCatalogue& catalogue, const std::vector<ParameterChange>& changes,
                                     std::string_view decimalSeparator)
{
    ParameterWriteResult result;
    // Address 0 would reach every device on the line, so nothing is sent.
    if (address == 0) {
        result.broadcast = true;
        return result;
    }
    if (!serviceAccess) {
        result.noAccess = true;
        return result;
    }
    RegisterWords values;
    std::vector<RegisterRange> spans;
    for (const ParameterChange& change : changes) {
        const CatalogueParameter& parameter = catalogue.parameters[change.parameter];
        // Outcomes follow the order of `changes`, and any that no write reaches stay NotSent.
        result.outcomes.push_back({change, ParameterWriteState::NotSent, 0, {}});
        const std::vector<std::uint8_t> bytes = encodeParameterValue(parameter.form, change.value);
        // A Float or Int32 value gives 4 bytes, which fill firstRegister and firstRegister + 1. An
        // Int16 value fills only firstRegister.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            values[static_cast<std::uint16_t>(parameter.firstRegister + i / 2)] =
                static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]);
        spans.push_back(span(parameter));
    }
    const auto outcomesIn = [&](const RegisterRange& range, auto&& action) {
        for (ParameterWriteOutcome& outcome : result.outcomes) {
            if (within(range, catalogue.parameters[outcome.change.parameter]))
                action(outcome);
        }
    };

    std::vector<RegisterRange> acknowledged;
    for (const RegisterRange& range : groupRegisters(spans, kMaxWriteRegisters)) {
        std::uint8_t code = 0;
        // Each grouped range is one exchange, and the ranges go out in order.
        const StatusCode written = writeRange(link, range, values, code);
        if (written == Ok) {
            acknowledged.push_back(range);
            outcomesIn(range, [](ParameterWriteOutcome& o) { o.state = ParameterWriteState::Unchecked; });
            continue;
        }
        result.failure = written;
        if (written == Refused)
            outcomesIn(range, [code](ParameterWriteOutcome& o) {
                o.state = ParameterWriteState::Refused;
                o.exceptionCode = code;
            });
        else
            outcomesIn(range, [](ParameterWriteOutcome& o) { o.state = ParameterWriteState::Unchecked; });
        // Ranges after the failure are not sent, so their parameters stay NotSent.
        break;
    }
    // The read-back needs at least one acknowledged range and a write that was not interrupted.
    if (acknowledged.empty() || result.interrupted())
        return result;

    // The device's word on each write is only that it was received: the
    // read-back tells whether the value was kept.
    const RegisterRead read = readRegisters(link, groupRegisters(acknowledged, kMaxReadRegisters));
    if (read.outcome != Ok) {
        // A write failure already recorded is kept, unless the read-back was stopped, in which
        // case the stop wins.
        if (result.failure == Ok || read.outcome == Stopped)
            result.failure = read.outcome;
        return result;
    }
    for (ParameterWriteOutcome& outcome : result.outcomes) {
        if (outcome.state != ParameterWriteState::Unchecked)
            continue;
        const CatalogueParameter& parameter = catalogue.parameters[outcome.change.parameter];
        // Parameters of the failed range are Unchecked too, but their registers were not read, so
        // they keep that state.
        if (!read.words.contains(parameter.firstRegister))
            continue;  // in the write that failed, so not read back
        const std::size_t count = registerCount(parameter.form);
        // The registers are compared exactly, not as numbers. A value the device stores with any
        // change shows as NotTaken, with the device's own text.
        const bool kept = registerBytes(read.words, parameter.firstRegister, count)
                       == registerBytes(values, parameter.firstRegister, count);
        outcome.state = kept ? ParameterWriteState::Written : ParameterWriteState::NotTaken;
        outcome.readBackText = parameterText(parameter, read.words, decimalSeparator);
    }
    return result;
}

UserMessage parameterWriteMessage(const ParameterWriteResult& result, const ParameterCatalogue& catalogue)
{
    using enum ParameterWriteState;
    if (result.broadcast)
        return UserMessage::error("Параметры не записаны: по адресу 0 запись выполнили бы все приборы линии сразу "
                                  "(широковещательная запись). Укажите собственный адрес прибора и подключитесь заново.",
                                  caption::kAttention);
    if (result.noAccess)
        return UserMessage::error("Параметры не записаны: запись возможна только после ввода пароля в этом подключении.",
                                  caption::kAttention);
    std::size_t written = 0;
    for (const ParameterWriteOutcome& outcome : result.outcomes)
        written += outcome.state == Written ? 1 : 0;
    // An empty outcome list also takes this branch, reporting zero parameters written.
    if (written == result.outcomes.size())
        return UserMessage::information("Параметры записаны в прибор и проверены чтением (" + std::to_string(written)
                                            + "):" + joinedNames(result, catalogue, Written),
                                        caption::kAttention);

    std::string text = written == 0 ? "Параметры не записаны." : "Записаны не все параметры.";
    if (written > 0)
        text += "\n\nЗаписаны и проверены чтением:" + joinedNames(result, catalogue, Written);
    if (const std::string names = joinedNames(result, catalogue, NotTaken, true); !names.empty())
        text += "\n\nПрибор подтвердил запись, но сохранил прежнее значение:" + names;
    if (const std::string names = joinedNames(result, catalogue, Refused); !names.empty())
        text += "\n\nПрибор отказал в записи:" + names;
    if (const std::string names = joinedNames(result, catalogue, Unchecked); !names.empty())
        text += "\n\nНе удалось проверить, приняты ли прибором. " + failureText(result.failure) + names;
    if (const std::string names = joinedNames(result, catalogue, NotSent); !names.empty())
        text += "\n\nНе отправлены после ошибки:" + names;
    text += "\n\nПроверенные чтением значения таблица показывает такими, как они в приборе; остальные остались "
            "такими, как введены. Исправьте их и запишите снова или считайте параметры заново.";
    // The message is an error when nothing was written and a warning when some parameters were.
    return written == 0 ? UserMessage::error(std::move(text), caption::kAttention)
                        : UserMessage::warning(std::move(text), caption::kAttention);
}

std::string writeStateText(const ParameterWriteOutcome& outcome)
{
    switch (outcome.state) {
    case ParameterWriteState::Written: return "записан";
    case ParameterWriteState::NotTaken: return "не принят: в приборе " + outcome.readBackText;
    case ParameterWriteState::Refused: return "отказ прибора, код " + std::to_string(outcome.exceptionCode);
    case ParameterWriteState::Unchecked: return "не проверен";
    case ParameterWriteState::NotSent: return "не отправлен";
    }
    // Reached only for a state value outside the listed ones.
    return {};
}

}  // namespace orvanic
