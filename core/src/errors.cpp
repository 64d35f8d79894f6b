/*
 * Turns failures into exceptions that carry a message and a code. InOutError::fromErrno groups
 * related system errors under codes 2 to 5, which InOutMessage words, and keeps the errno beside
 * the code. ErrorDisplayText adds the closing period, which the messages built here leave out.
 */
#include "quorvant/errors.h"

#include <cerrno>

namespace qv {

ConvertError::ConvertError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value"), text_(text) {}

std::string InOutMessage(int code) {
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    default: return "I/O error " + std::to_string(code);
    }
}

InOutError::InOutError(int code, int sysErrno)
    : std::runtime_error(InOutMessage(code)), code_(code), errno_(sysErrno) {}

// Takes the message as given, so a number InOutMessage would name can carry other words.
InOutError::InOutError(int code, const std::string& message, int sysErrno)
    : std::runtime_error(message), code_(code), errno_(sysErrno) {}

FileInUseError::FileInUseError(const std::string& path, int sysErrno, bool writing)
    : InOutError(kCode,
                 "Файл «" + path + "» сейчас " +
                     (writing ? "записывает другая программа" : "занят другой программой") +
                     ". Список в него не записан",
                 sysErrno),
      path_(path),
      writing_(writing) {}

InOutError InOutError::fromErrno(int err) {
    switch (err) {
    case ENOENT: return InOutError(2, err);
    case ENAMETOOLONG:
    case EINVAL:
    case ENOTDIR:
    case EILSEQ: return InOutError(3, err);
    case EMFILE:
    case ENFILE: return InOutError(4, err);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return InOutError(5, err);
    default:
        // Any other code keeps the system's number, even one that equals a
        // named code: EIO is 5 but no access error.
        return InOutError(err, "I/O error " + std::to_string(err), err);
    }
}

std::string ErrorDisplayText(const std::string& message) {
    // Compares the last byte: letters and digits lie above '.', while '.', '!' and ')' don't and
    // stay as they are. The unsigned cast makes the last byte of a UTF-8 Cyrillic letter count as
    // above too, where char is signed.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace qv
