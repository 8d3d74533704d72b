/*
 * Replaces a file by writing a private temporary beside it and renaming that over the target only
 * once every step went well, so the target holds the old content or the new, never a part. On
 * failure the temporary is removed and false is returned; the message functions give the
 * operator's text for that case.
 */
#include "link/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/write_all.h"

namespace orvanic {
namespace {

// A new private file beside `path`; -1 when none can be made.
int makeTemporary(const std::filesystem::path& path, std::string& name)
{
    std::filesystem::path temp = path;
    temp += ".tmp-XXXXXX";
    name = temp.string();
    // mkstemp fills in the X's in place, so `name` ends as the file actually made; keeping it in
    // the target's folder keeps the rename on one file system.
    return ::mkstemp(name.data());
}

// Pieces are gathered up to this much before they are written.
constexpr std::size_t kWriteBlock = 1 << 20;

}  // namespace

bool streamFileAtomically(const std::filesystem::path& path, const std::function<bool(const PieceWriter&)>& produce)
{
    std::string pattern;
    const int fd = makeTemporary(path, pattern);
    if (fd < 0)
        return false;
    std::string pending;
    const PieceWriter put = [&](std::string_view piece) {
        // Small pieces gather in `pending`; once the total would reach 1 MiB, it and the piece go
        // straight out, the piece without a copy. Example: 900 KiB pending plus a 200 KiB piece
        // writes both and empties `pending`.
        if (pending.size() + piece.size() < kWriteBlock) {
            pending.append(piece);
            return true;
        }
        const bool written = writeAll(fd, pending) && writeAll(fd, piece);
        pending.clear();
        return written;
    };
    bool ok = false;
    try {
        ok = produce(put) && writeAll(fd, pending);
    } catch (...) {
        ::close(fd);
        std::remove(pattern.c_str());
        throw;
    }
    ok = ok && ::fsync(fd) == 0;
    // mkstemp makes the file private; give it the usual permissions.
    ok = ok && ::fchmod(fd, 0644) == 0;
    // close runs even after a failure, so the descriptor is never left open.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(pattern.c_str());
    return ok;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view content)
{
    return streamFileAtomically(path, [&](const PieceWriter& put) { return put(content); });
}

bool writeFileAtomically(const std::filesystem::path& path, const std::function<bool(const std::filesystem::path&)>& write)
{
    std::string temporary;
    const int fd = makeTemporary(path, temporary);
    if (fd < 0)
        return false;
    ::close(fd);
    const bool ok = write(temporary) && ::chmod(temporary.c_str(), 0644) == 0 && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

std::string fileNotWrittenText(std::string_view shownName)
{
    return "Не удалось записать файл " + std::string(shownName) + ".";
}

UserMessage fileNotWritten(const std::filesystem::path& file)
{
    return UserMessage::error(fileNotWrittenText(file.string()), caption::kFileError);
}

}  // namespace orvanic
