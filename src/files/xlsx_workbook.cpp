/*
 * Writes a sheet layout as a one-sheet xlsx workbook through libxlsxwriter. The whole call runs
 * with C number formatting on this thread, and the workbook is built on the temporary path that
 * writeFileAtomically hands over. fill adds the sheet, sizes the columns and writes each cell.
 */
#include "files/xlsx_workbook.h"

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <xlsxwriter.h>

#include "link/atomic_file.h"

namespace orvanic {
namespace {

constexpr const char* kSheetName = "Лист1";

bool fill(lxw_workbook* workbook, const SheetLayout& layout)
{
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, kSheetName);
    lxw_format* bold = workbook_add_format(workbook);
    if (sheet == nullptr || bold == nullptr)
        return false;
    format_set_bold(bold);
    const std::vector<std::size_t> widest = columnCharacters(layout);
    for (std::size_t c = 0; c < widest.size(); ++c) {
        // Width is the widest text plus two, held between 10 and 40: a widest of 3 gives 10, 25
        // gives 27 and 60 gives 40.
        const double width = static_cast<double>(std::clamp<std::size_t>(widest[c] + 2, 10, 40));
        const auto column = static_cast<lxw_col_t>(c);
        if (worksheet_set_column(sheet, column, column, width, nullptr) != LXW_NO_ERROR)
            return false;
    }
    for (const SheetCell& cell : layout.cells) {
        // Layout rows and columns count from 1 and the library's from 0, so cell (1,1) goes to row
        // 0, column 0.
        const auto row = static_cast<lxw_row_t>(cell.row - 1);
        const auto column = static_cast<lxw_col_t>(cell.column - 1);
        lxw_format* format = cell.bold ? bold : nullptr;
        // A cell with a number is written as a number and its text is not used; otherwise the text
        // goes in as a string.
        const lxw_error written = cell.number ? worksheet_write_number(sheet, row, column, *cell.number, format)
                                              : worksheet_write_string(sheet, row, column, cell.text.c_str(), format);
        if (written != LXW_NO_ERROR)
            return false;
    }
    return true;
}

// The library prints numbers with the C library, which follows the
// program's locale; the file must hold "1.5", never "1,5". Set for this
// thread only, so workers formatting at the same time are not disturbed.
class ClassicNumbers {
public:
    // The new locale is a copy of the global one with only its numeric part set to "C". If that
    // fails, m_classic is null and the thread's locale is left as it was.
    ClassicNumbers()
        : m_classic(::newlocale(LC_NUMERIC_MASK, "C", ::duplocale(LC_GLOBAL_LOCALE))),
          m_previous(m_classic ? ::uselocale(m_classic) : nullptr)
    {
    }
    ~ClassicNumbers()
    {
        if (m_classic) {
            ::uselocale(m_previous);
            ::freelocale(m_classic);
        }
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t m_classic;
    locale_t m_previous;
};

}  // namespace

std::optional<UserMessage> writeXlsxWorkbook(const std::filesystem::path& file, const SheetLayout& layout)
{
    const ClassicNumbers classic;
    const bool written = writeFileAtomically(file, [&](const std::filesystem::path& temporary) {
        lxw_workbook* workbook = workbook_new(temporary.c_str());
        if (workbook == nullptr)
            return false;
        // The result of filling is checked only after workbook_close, so the workbook is closed
        // even when a cell failed.
        const bool filled = fill(workbook, layout);
        // Closing writes the file; it also frees the workbook on every path.
        return workbook_close(workbook) == LXW_NO_ERROR && filled;
    });
    if (written)
        return std::nullopt;
    return fileNotWritten(file);
}

}  // namespace orvanic
