/*
 * Turns an errno value, or the program's own kNotRegularFile, into a short Russian phrase for file
 * messages; any other code falls back to the C library's strerror text.
 */
#include "files/file_error_text.h"

#include <cerrno>
#include <cstring>

#include "files/named_file.h"

namespace orvanic {

std::string fileErrorText(int error)
{
    switch (error) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES:
    case EPERM: return "нет доступа";
    case ENOSPC: return "нет места на диске";
    case EROFS: return "файловая система только для чтения";
    case EISDIR: return "это папка";
    case kNotRegularFile: return "это не обычный файл (канал или устройство)";
    case EFBIG: return "файл слишком велик";
    case EPIPE: return "читающая сторона закрыта";
    default: return std::strerror(error);
    }
}

}  // namespace orvanic
