// The SSH server's host keys: private key files in a folder of the sysop's, each with its
// public half beside it (NAME.pub, the line a caller's known_hosts takes), made at the first
// start when missing and refused when anyone but their owner may read them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

struct ssh_key_struct;

namespace host {

struct SshHostKey {
  std::string path;         // the private key's file
  std::string type;         // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
  std::string fingerprint;  // "SHA256:..." as ssh-keygen -l shows it
  std::string publicLine;   // "TYPE BASE64"
  // The key itself (libssh's), for the server to offer; null for a look that only describes.
  std::shared_ptr<ssh_key_struct> key;
};

// The key files looked for, in the order the keys are offered: Ed25519 and RSA are made when
// missing, an ECDSA key is used when the sysop has put one there.
inline constexpr const char* kHostKeyFiles[] = {"ssh_host_ed25519_key", "ssh_host_rsa_key",
                                                "ssh_host_ecdsa_key"};

// The host keys in `folder`. With `make`, the folder (mode 0700) and the missing Ed25519 and
// RSA (3072 bits) keys are made, each written with mode 0600 and its .pub beside it; without,
// a missing key is left out. A key file that its group or others may read, that cannot be
// read or that holds no private key is an error naming the file and what to do.
platform::Result<std::vector<SshHostKey>> LoadHostKeys(const std::string& folder, bool make);

}  // namespace host
