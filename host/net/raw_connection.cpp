/*
 * Closes an owned connection's descriptors, a shared one only once.
 */
#include "host/net/raw_connection.h"

#include <unistd.h>

namespace host {

RawConnection::~RawConnection() {
  if (!owned_) return;
  if (in_ >= 0) close(in_);
  if (out_ >= 0 && out_ != in_) close(out_);
}

}  // namespace host
