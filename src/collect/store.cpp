/*
 * Builds the store named by an address: a PostgreSQL address gets a SqlStore over a PostgreSQL
 * database, and any other text is taken as an SQLite path, which is refused if the file or one of
 * its companion files exists as something other than a regular file. Also derives a column's unit
 * from its caption and words the message a run gets when the store is busy.
 */
#include "collect/store.h"

#include "collect/postgres_database.h"
#include "collect/sql_store.h"
#include "collect/sqlite_database.h"
#include "files/file_error_text.h"
#include "files/named_file.h"
#include "link/trimmed.h"

namespace orvanic::collect {

std::string unitOfCaption(std::string_view caption)
{
    // Trimming comes first, so a caption with trailing spaces still ends in ']'. rfind takes the
    // last '[', so "A [x] [m3]" gives "m3". A lone "]" has no '[' and gives "".
    const std::string_view text = trimmed(caption);
    if (text.empty() || text.back() != ']')
        return {};
    const auto open = text.rfind('[');
    if (open == std::string_view::npos)
        return {};
    // The slice starts after '[' and drops the final ']': for "Q [m3]", open is 2 and the size is
    // 6, so it takes 6 - 2 - 2 = 2 characters, "m3".
    return std::string(trimmed(text.substr(open + 1, text.size() - open - 2)));
}

std::string storeBusyText(const std::string& where)
{
    return "Хранилище «" + where + "» занято другим сбором, который ещё идёт; этот запуск ничего не читал. "
           "Дождитесь конца того сбора (или проверьте, не завис ли он) и запустите снова.";
}

std::unique_ptr<Store> openStore(const std::string& where)
{
    if (where.starts_with("postgresql://") || where.starts_with("postgres://"))
        return std::make_unique<SqlStore>(std::make_unique<PostgresDatabase>(where));
    // SQLite would open a FIFO or a device under the store's name (or its
    // journal's) and wait on it for good.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        // The empty suffix checks the store's own path, and the others check its companion files.
        if (namedFileUsable(where + suffix) == kNotRegularFile)
            throw StoreError("Хранилище «" + where + "»: не открывается: «" + where + suffix
                             + "» — " + fileErrorText(kNotRegularFile));
    }
    return std::make_unique<SqlStore>(std::make_unique<SqliteDatabase>(where));
}

}  // namespace orvanic::collect
