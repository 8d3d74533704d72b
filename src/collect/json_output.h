#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "collect/row_output.h"

namespace orvanic::collect {

// Writes each row as its JSON line (see jsonLine) to a file, or to the
// standard output for "-". A file is appended to, so the lines of one run
// follow the previous run's. Each line is handed to the system as soon as it
// is written, so a reader following the file (tail -f) sees every row as it
// is stored. A file that cannot be opened fails the output at once: check
// failure() after constructing it.
class JsonOutput final : public RowOutput {
public:
    explicit JsonOutput(const std::filesystem::path& path);
    ~JsonOutput() override;
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    bool write(const CollectedRow& row) override;
    bool finish(std::chrono::milliseconds limit) override;
    std::optional<std::string> failure() const override;

private:
    void fail(int error);

    mutable std::mutex m_mutex;
    std::string m_name;  // the file as the user gave it, for messages
    std::FILE* m_file = nullptr;
    bool m_ownFile = false;
    std::optional<std::string> m_failure;
};

}  // namespace orvanic::collect
