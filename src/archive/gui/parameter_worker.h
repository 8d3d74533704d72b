#pragma once

#include <QString>
#include <QThread>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "archive/parameter_catalogue.h"
#include "archive/parameter_table.h"
#include "archive/parameter_write.h"
#include "gui/session.h"

namespace orvanic::gui {

// Reads the device parameters off the window's thread: the catalogue's
// registers, or without one the registers the device's own read asks for.
// The window takes the result once the thread has finished.
class ParameterReadWorker : public QThread {
    Q_OBJECT
public:
    ParameterReadWorker(Session& session, std::optional<ParameterCatalogue> catalogue, QString decimalSeparator,
                QObject* parent = nullptr);

    const ParameterReadResult& result() const { return m_result; }

protected:
    void run() override;

private:
    Link& m_link;
    const std::shared_ptr<const DeviceDescription> m_device;
    std::optional<ParameterCatalogue> m_catalogue;
    std::string m_decimalSeparator;
    ParameterReadResult m_result;
};

// Writes the changes the window checked and the operator confirmed, reads
// them back, and adds them to the record of changes in the data folder.
class ParameterWriteWorker : public QThread {
    Q_OBJECT
public:
    ParameterWriteWorker(Session& session, ParameterCatalogue catalogue, std::vector<ParameterChange> changes,
                 QString decimalSeparator, QObject* parent = nullptr);

    const ParameterWriteResult& result() const { return m_result; }
    const ParameterCatalogue& catalogue() const { return m_catalogue; }
    // False when the record of changes could not be written.
    bool recorded() const { return m_recorded; }

protected:
    void run() override;

private:
    // Taken on the window's thread when the write is asked for.
    Link& m_link;
    const std::shared_ptr<const DeviceDescription> m_device;
    const std::uint8_t m_address;
    const bool m_serviceAccess;
    const std::filesystem::path m_dataFolder;
    ParameterCatalogue m_catalogue;
    std::vector<ParameterChange> m_changes;
    std::string m_decimalSeparator;
    ParameterWriteResult m_result;
    bool m_recorded = true;
};

}  // namespace orvanic::gui
