#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing (as root), or prints the
# command and fails. Sourced by ./run and ./test:  ensure_deps build|test|fuzz
ensure_deps() {
  local need=(cmake:cmake g++:g++ make:make llvm-rc-14:llvm-14 lld-link-14:lld-14
              /usr/include/curses.h:libncurses-dev /usr/include/crypt.h:libcrypt-dev
              /usr/include/archive.h:libarchive-dev /usr/include/libssh/server.h:libssh-dev)
  need+=(sz:lrzsz)  # downloads with ZMODEM (sz, and rz for their tests)
  case "$1" in
    test|fuzz)
      need+=(/usr/include/gtest/gtest.h:libgtest-dev /usr/include/gmock/gmock.h:libgmock-dev
             /usr/include/benchmark/benchmark.h:libbenchmark-dev tmux:tmux telnet:inetutils-telnet kermit:ckermit
             ssh:openssh-client
             /usr/lib/python3/dist-packages/pexpect/__init__.py:python3-pexpect
             /usr/lib/python3/dist-packages/pyte/__init__.py:python3-pyte) ;;
  esac
  if [[ $1 == fuzz ]]; then
    need+=(clang-14:clang-14
           "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev")
  fi
  local missing=() item what package
  for item in "${need[@]}"; do
    what=${item%%:*}; package=${item##*:}
    if [[ $what == /* ]]; then
      compgen -G "$what" >/dev/null && continue
    else
      command -v "$what" >/dev/null 2>&1 && continue
    fi
    missing+=("$package")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing ${missing[*]}..." >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2 && return 0
    echo "apt-get could not install ${missing[*]}" >&2
    return 1
  fi
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  return 1
}
