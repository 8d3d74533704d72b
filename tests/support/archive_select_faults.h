#pragma once

// Modbus archive reads whose period select goes wrong, for every reader of
// the archive (the exchange itself, the window, the CLI, the collector): a
// read of 05.03.2017, hours 10 to 12, from the simulator. A device that
// misses a select answers with the record selected before, which carries
// that period's own hour and date; no row may hold it as this period's.

#include <ostream>
#include <string>
#include <vector>

namespace orvanic::test {

inline std::string selectFaultHour(int h)
{
    return (h < 10 ? "0" : "") + std::to_string(h) + ":05.03.2017";
}

inline std::string selectFaultWrong(int h)
{
    return selectFaultHour(h) + " - Ошибка структуры данных";
}

struct SelectFault {
    const char* name;
    std::string scenario;
    std::vector<std::string> rows;  // the captions, one an exchange, as the window and the CLI show them
    std::vector<int> storedHours;   // what the collector keeps: it stops at a period it could not read
    int lostSelects;                // each costs the select's answer limit
    friend void PrintTo(const SelectFault& f, std::ostream* os) { *os << f.name; }
};

inline const std::vector<SelectFault>& selectFaults()
{
    static const std::vector<SelectFault> faults = {
        // Hour 11's select is lost: the read gives hour 10's record, hour 11
        // is asked again and comes.
        {"SelectLostOnce",
         "fault select=05.03.2017/11 times=1 silent\n",
         {selectFaultHour(10), selectFaultWrong(11), selectFaultHour(11), selectFaultHour(12)},
         {10, 11, 12},
         1},
        {"SelectLostTwice",
         "fault select=05.03.2017/11 times=2 silent\n",
         {selectFaultHour(10), selectFaultWrong(11), selectFaultWrong(11), selectFaultHour(11), selectFaultHour(12)},
         {10, 11, 12},
         2},
        // The read's first select is lost: the device still holds a record
        // an earlier read selected.
        {"FirstSelectLost",
         "archive-selected 05.03.2017/09\nfault select=05.03.2017/10 times=1 silent\n",
         {selectFaultWrong(10), selectFaultHour(10), selectFaultHour(11), selectFaultHour(12)},
         {10, 11, 12},
         1},
        // A server that acknowledges every select and keeps one record:
        // only the period that record is of gets values.
        {"SelectIgnored",
         "archive-selected 05.03.2017/12\nfault select=* ignore\n",
         {selectFaultWrong(10), selectFaultWrong(10), selectFaultWrong(10), selectFaultWrong(11), selectFaultWrong(11),
          selectFaultWrong(11), selectFaultHour(12)},
         {},
         0},
    };
    return faults;
}

}  // namespace orvanic::test
