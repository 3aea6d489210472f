/*
 * Writes the whole buffer to the descriptor, looping because write may take only part of it.
 */
#include "logging/writer.h"

#include <errno.h>
#include <unistd.h>

namespace larkspire::logging {

WriteResult FdWriter::Write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Interrupted by a signal before taking any byte: try again.
      if (errno == EINTR) continue;
      return {done, base::SystemError(errno, "write")};
    }
    done += static_cast<std::size_t>(n);
  }
  return {done, nullptr};
}

}  // namespace larkspire::logging
