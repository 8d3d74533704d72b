#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include "collect/row_output.h"

namespace orvanic::collect {

// Writes each row as its JSON line (see jsonLine) to a file, or to the
// standard output for "-". A file is appended to, so the lines of one run
// follow the previous run's. Each line is handed to the system as soon as it
// is written, so a reader following the file (tail -f) sees every row as it
// is stored. A line is in the file whole or not at all: one cut short (a full
// disk) is taken back, and a torn last line left by an earlier run is cut off
// before the first new one. A file that cannot be opened, or is no regular
// file, fails the output at once: check failure() after constructing it.
class JsonOutput final : public RowOutput {
public:
    // `readerGone` is called once when the reader of the standard output
    // has closed it, so the run can stop rather than read on for nobody.
    explicit JsonOutput(const std::filesystem::path& path, std::function<void()> readerGone = {});
    ~JsonOutput() override;
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    bool write(const CollectedRow& row) override;
    bool finish(std::chrono::milliseconds limit) override;
    std::optional<std::string> failure() const override;

private:
    void fail(int error);
    bool writeWhole(const std::string& line);

    mutable std::mutex m_mutex;
    std::string m_name;  // the file as the user gave it, for messages
    std::function<void()> m_readerGone;
    int m_fd = -1;
    bool m_ownFile = false;
    std::optional<std::string> m_failure;
};

}  // namespace orvanic::collect
