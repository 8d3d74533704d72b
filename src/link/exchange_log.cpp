/*
 * Writes the exchange log through a stdio file: create truncates, open appends, and each first
 * closes any file it holds. Every record goes through write, which does nothing without an open
 * file; a failed open, write or close reports the path once.
 */
#include "link/exchange_log.h"

namespace orvanic {

ExchangeLog::ExchangeLog(std::filesystem::path path)
    : m_path(std::move(path))
{
}

ExchangeLog::~ExchangeLog()
{
    close();
}

void ExchangeLog::create()
{
    close();
    m_file = std::fopen(m_path.c_str(), "wb");
    if (!m_file)
        failed();
}

void ExchangeLog::open()
{
    close();
    m_file = std::fopen(m_path.c_str(), "ab");
    if (!m_file)
        failed();
}

void ExchangeLog::close()
{
    if (m_file) {
        // A full disk shows here, when the buffered records are flushed.
        if (std::fclose(m_file) != 0)
            failed();
        m_file = nullptr;
    }
}

void ExchangeLog::writeSent(std::span<const std::uint8_t> requestWithCrLf)
{
    write(LogSentLabel);
    write(requestWithCrLf);
}

void ExchangeLog::writeUnsent(std::span<const std::uint8_t> requestWithCrLf)
{
    write(LogUnsentLabel);
    write(requestWithCrLf);
}

void ExchangeLog::writeReceived(std::span<const std::uint8_t> answer)
{
    static constexpr std::uint8_t kCrLf[] = {0x0D, 0x0A};
    write(LogRecvLabel);
    write(answer);
    write(kCrLf);
}

void ExchangeLog::write(std::span<const std::uint8_t> bytes)
{
    // An empty span or a closed log writes nothing; a short fwrite counts as a failure.
    if (m_file && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        failed();
}

void ExchangeLog::failed()
{
    if (m_report && !m_reported)
        m_report(m_path);
    // Set even when no callback is installed, so a callback installed after the first failure is
    // never called.
    m_reported = true;
}

}  // namespace orvanic
