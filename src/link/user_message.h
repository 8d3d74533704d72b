#pragma once

#include <string>
#include <string_view>

namespace orvanic {

// How serious a message is; the message box shows the matching icon.
enum class MessageKind { Information, Warning, Error };

// A message box's text and caption, as the operator reads them, and its
// kind. Made only through the named constructors, so that every place that
// tells the operator something says how serious it is.
struct UserMessage {
    std::string text;
    std::string caption;
    MessageKind kind;
    // For an exchange that failed: true when asking again may succeed (the
    // answer came garbled), false when it must stop (no port, no answer).
    bool mayRetry;

    static UserMessage information(std::string text, std::string_view caption)
    {
        return {std::move(text), caption, MessageKind::Information, false};
    }
    static UserMessage warning(std::string text, std::string_view caption)
    {
        return {std::move(text), caption, MessageKind::Warning, false};
    }
    static UserMessage error(std::string text, std::string_view caption)
    {
        return {std::move(text), caption, MessageKind::Error, false};
    }
    // An exchange's answer that failed its check: the same request may go again.
    static UserMessage retryableWarning(std::string text, std::string_view caption)
    {
        return {std::move(text), caption, MessageKind::Warning, true};
    }

    bool operator==(const UserMessage&) const = default;

private:
    UserMessage(std::string messageText, std::string_view messageCaption, MessageKind messageKind, bool retry)
        : text(std::move(messageText))
        , caption(messageCaption)
        , kind(messageKind)
        , mayRetry(retry)
    {
    }
};

namespace caption {
inline constexpr std::string_view kError = "Сообщение об ошибке";
inline constexpr std::string_view kAttention = "Внимание";
// Files that cannot be named, read or written.
inline constexpr std::string_view kFileError = "Ошибка";
}  // namespace caption

namespace text {
inline constexpr std::string_view kPortUnavailable = "Порт либо отсутствует, либо занят другим устройством.";
// Added under kPortUnavailable when the system refused the port to the user.
inline constexpr std::string_view kPortPermissionHint =
    "Нет прав на работу с портом. Добавьте пользователя в группу dialout "
    "(sudo usermod -aG dialout имя_пользователя) и войдите в систему заново.";
// A port that could not be opened because the program holds too many files.
inline constexpr std::string_view kTooManyFilesHint =
    "Программе не хватило открытых файлов (предел открытых файлов). "
    "Уменьшите число портов, читаемых сразу (--parallel), или поднимите предел (ulimit -n).";
inline constexpr std::string_view kNoAnswer = "Устройство не отвечает.";
// Also the caption of a table row whose answer failed its checksum.
inline constexpr std::string_view kCrcError = "Ошибка CRC";
inline constexpr std::string_view kModbusOnlyLine =
    "Шлюз Modbus TCP (modbus-tcp://) передаёт только протокол Modbus. Выберите протокол Modbus.";
inline constexpr std::string_view kNotConnected = "Прибор не подключен";
inline constexpr std::string_view kNoSelfDescription =
    "Прибор не сообщил свой номер и название. Подключение отменено. Проверьте адрес и протокол прибора.";
}  // namespace text

// Adds a line of detail under a message's text; nothing when it is empty.
inline std::string withDetail(std::string_view text, std::string_view detail)
{
    std::string joined(text);
    if (!detail.empty())
        joined.append("\n").append(detail);
    return joined;
}

// The exchange failures every command tells alike. `detail` names the
// address and the reason when a network connection has dropped.
inline UserMessage noAnswerMessage(std::string_view detail = {})
{
    return UserMessage::error(withDetail(text::kNoAnswer, detail), caption::kError);
}
inline UserMessage crcErrorMessage()
{
    return UserMessage::retryableWarning(std::string(text::kCrcError), caption::kAttention);
}
// `text` is the port's text: kPortUnavailable, with the hint where it applies.
inline UserMessage portUnavailableMessage(std::string text)
{
    return UserMessage::error(std::move(text), caption::kError);
}

}  // namespace orvanic
