#pragma once

class QThread;

namespace orvanic::gui {

class MainWindow;

// "Запросить данные": the archive dialog, then the read of its periods
// into the table; the same command stops a read that runs.
class ArchiveCommands {
public:
    explicit ArchiveCommands(MainWindow& window) : m_window(window) {}

    void ReadArchiveData();

private:
    MainWindow& m_window;
    QThread* m_archive = nullptr;
    bool m_archiveStopped = false;  // the progress then stays where it stood
};

}  // namespace orvanic::gui
