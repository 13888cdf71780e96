/*
 * Finds or makes the server's host keys and hands each back with the texts that describe it.
 * LoadHostKeys walks the fixed list of file names; a file that is there goes through ReadKey, and
 * a missing one that may be made goes through MakeKey. Both finish in Describe, which takes
 * ownership of the raw libssh key and fills in the rest. The first failure ends the whole load, so
 * a caller gets the complete list or a reason, not a part of it.
 */
#include "host/net/ssh_host_keys.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

namespace fs = std::filesystem;

// The deleter is needed because the key is an opaque libssh type that only ssh_key_free can
// release; the last copy of an SshHostKey frees it.
std::shared_ptr<ssh_key_struct> Owned(ssh_key key) {
  return std::shared_ptr<ssh_key_struct>(key, [](ssh_key k) { ssh_key_free(k); });
}

// Keeps the permission bits and drops the file type: 0100640 becomes "0640". Four octal digits and
// the final NUL fit in the buffer.
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Writes text to path through a new file beside it, made with `mode` from the start (never
// wider for a moment), then renamed into place.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  const std::string temporary = path + ".new";
  // A leftover from an interrupted run would make O_EXCL fail below. O_EXCL in turn makes sure
  // that the file is new, so it does not take over an old file's mode or follow a link.
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0;  // whatever the umask took away, exactly `mode`
  for (std::size_t at = 0; ok && at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename gives it the real name. The calls stand before `&&
  // ok` so that they run even after a failed write; otherwise the descriptor would leak.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

// What a caller's client shows of the key: its type, fingerprint and public line.
platform::Result<SshHostKey> Describe(const std::string& path, ssh_key raw) {
  SshHostKey k;
  k.path = path;
  // Ownership passes here, before anything can fail, so an early return frees the key too. Callers
  // must not free `raw` once they have called Describe.
  k.key = Owned(raw);
  const char* type = ssh_key_type_to_char(ssh_key_type(raw));
  k.type = type ? type : "unknown";
  unsigned char* hash = nullptr;
  std::size_t length = 0;
  char* base64 = nullptr;
  if (ssh_get_publickey_hash(raw, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK ||
      ssh_pki_export_pubkey_base64(raw, &base64) != SSH_OK) {
    ssh_clean_pubkey_hash(&hash);
    return platform::Failure{path + ": its public half cannot be made"};
  }
  char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  k.fingerprint = fingerprint ? fingerprint : "";
  k.publicLine = k.type + " " + base64;
  ssh_string_free_char(fingerprint);
  ssh_string_free_char(base64);
  ssh_clean_pubkey_hash(&hash);
  return k;
}

// Writes the private file first and the .pub second, because the public line is only known after
// Describe. An export that fails skips the write and counts as not written.
platform::Result<SshHostKey> MakeKey(const std::string& path, ssh_keytypes_e type, int bits) {
  ssh_key raw = nullptr;
  if (ssh_pki_generate(type, bits, &raw) != SSH_OK)
    return platform::Failure{path + ": a new host key cannot be made"};
  char* text = nullptr;
  const bool exported =
      ssh_pki_export_privkey_base64(raw, nullptr, nullptr, nullptr, &text) == SSH_OK;
  std::string privateText = exported ? text : "";
  if (text) {
    std::memset(text, 0, std::strlen(text));
    ssh_string_free_char(text);
  }
  if (!privateText.empty() && privateText.back() != '\n') privateText += '\n';
  const bool written = exported && WriteFile(path, privateText, 0600);
  const int error = errno;
  std::fill(privateText.begin(), privateText.end(), '\0');
  if (!written) {
    // Describe has not yet taken the key over, so this path frees it by hand.
    ssh_key_free(raw);
    return platform::Failure{path + ": a new host key cannot be written (" + std::strerror(error) +
                             ")"};
  }
  platform::Result<SshHostKey> k = Describe(path, raw);
  if (k && !WriteFile(path + ".pub", k->publicLine + " plughost\n", 0644))
    return platform::Failure{path + ".pub: cannot be written (" + std::strerror(errno) + ")"};
  return k;
}

platform::Result<SshHostKey> ReadKey(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return platform::Failure{path + ": is not a file"};
  // Any bit for group or others is refused: 0640 & 077 leaves 040, while 0600 leaves 0.
  if (st.st_mode & 077)
    return platform::Failure{path + ": others may read this host key (mode " +
                             ModeText(st.st_mode) + "); make it the owner's only: chmod 600 " +
                             path};
  ssh_key raw = nullptr;
  // With neither a passphrase nor a callback to ask for one, an encrypted key fails here instead
  // of stopping the start at a prompt.
  if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &raw) != SSH_OK)
    return platform::Failure{path +
                             ": holds no private key libssh can read (a key with a passphrase "
                             "cannot be used)"};
  return Describe(path, raw);
}

}  // namespace

platform::Result<std::vector<SshHostKey>> LoadHostKeys(const std::string& folder, bool make) {
  std::error_code ec;
  // Only a folder made here gets its mode set; one that already exists keeps the mode its owner
  // chose.
  if (make && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return platform::Failure{folder + ": the host keys' folder cannot be made"};
    chmod(folder.c_str(), 0700);
  }
  std::vector<SshHostKey> keys;
  for (const char* name : kHostKeyFiles) {
    const std::string path = (fs::path(folder) / name).string();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      // Only ENOENT counts as missing. Any other error, such as a folder that cannot be searched,
      // is reported, since a key may well be there and must not be replaced by a new one.
      if (errno != ENOENT) return platform::Failure{path + ": " + std::strerror(errno)};
      const bool ecdsa = std::strcmp(name, "ssh_host_ecdsa_key") == 0;
      if (!make || ecdsa) continue;
      const bool rsa = std::strcmp(name, "ssh_host_rsa_key") == 0;
      platform::Result<SshHostKey> k =
          MakeKey(path, rsa ? SSH_KEYTYPE_RSA : SSH_KEYTYPE_ED25519, rsa ? 3072 : 0);
      if (!k) return platform::Failure{k.reason()};
      keys.push_back(std::move(*k));
      continue;
    }
    platform::Result<SshHostKey> k = ReadKey(path, st);
    if (!k) return platform::Failure{k.reason()};
    keys.push_back(std::move(*k));
  }
  // Without `make` this can be an empty list, which is not an error here.
  return keys;
}

}  // namespace host
