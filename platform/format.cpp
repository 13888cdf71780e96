// Bounded wsprintf-style formatting.
#include "platform/format.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Writes into the buffer up to its capacity and drops the rest.
class Output {
 public:
  Output(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void Put(char c) {
    if (used_ < capacity_) buffer_[used_++] = c;
  }
  void Repeat(char c, std::size_t count) {
    count = std::min(count, capacity_ - used_);
    std::memset(buffer_ + used_, c, count);
    used_ += count;
  }
  void Write(const char* text, std::size_t length) {
    length = std::min(length, capacity_ - used_);
    std::memcpy(buffer_ + used_, text, length);
    used_ += length;
  }
  bool Full() const { return used_ >= capacity_; }
  std::size_t Used() const { return used_; }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

struct Spec {
  bool left = false;       // '-': pad on the right
  bool alternate = false;  // '#': 0x prefix for hexadecimal
  bool zero = false;       // '0': pad numbers with zeros
  bool isLong = false;     // 'l': 32-bit integer
  std::size_t width = 0;
  std::size_t precision = 0;
  bool hasPrecision = false;
};

// Widths and precisions beyond the output limit all mean the same; the clamp keeps the
// parse from overflowing.
std::size_t ReadCount(const char*& f) {
  std::size_t n = 0;
  while (*f >= '0' && *f <= '9') {
    n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(*f - '0'), kFormatLimit + 1);
    ++f;
  }
  return n;
}

void Pad(Output& out, const Spec& spec, std::size_t contentLength, const char* content) {
  const std::size_t fill = spec.width > contentLength ? spec.width - contentLength : 0;
  if (!spec.left) out.Repeat(' ', fill);
  out.Write(content, contentLength);
  if (spec.left) out.Repeat(' ', fill);
}

void PutInteger(Output& out, const Spec& spec, const FormatArg* arg, char type) {
  const std::int64_t raw = arg != nullptr && arg->kind != FormatArg::Kind::kText ? arg->value : 0;
  bool negative = false;
  std::uint32_t magnitude = 0;
  if (type == 'd' || type == 'i') {
    const std::int32_t v = spec.isLong ? static_cast<std::int32_t>(static_cast<std::uint32_t>(raw))
                                       : static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
    negative = v < 0;
    magnitude = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  } else {
    magnitude = spec.isLong ? static_cast<std::uint32_t>(raw)
                            : static_cast<std::uint16_t>(static_cast<std::uint64_t>(raw));
  }

  const unsigned base = (type == 'x' || type == 'X') ? 16 : 10;
  const char* digitSet = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[16];
  std::size_t count = 0;
  do {
    digits[count++] = digitSet[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  std::reverse(digits, digits + count);

  char prefix[2];
  std::size_t prefixLength = 0;
  if (negative) {
    prefix[prefixLength++] = '-';
  } else if (spec.alternate && base == 16 && !(count == 1 && digits[0] == '0')) {
    prefix[prefixLength++] = '0';
    prefix[prefixLength++] = type;
  }

  // A precision is a minimum digit count ("%.0d" of 0 still prints "0").
  std::size_t zeros = spec.hasPrecision && spec.precision > count ? spec.precision - count : 0;
  std::size_t length = prefixLength + zeros + count;
  if (spec.zero && !spec.left && !spec.hasPrecision && spec.width > length) {
    zeros += spec.width - length;
    length = spec.width;
  }
  const std::size_t fill = spec.width > length ? spec.width - length : 0;
  if (!spec.left) out.Repeat(' ', fill);
  out.Write(prefix, prefixLength);
  out.Repeat('0', zeros);
  out.Write(digits, count);
  if (spec.left) out.Repeat(' ', fill);
}

// %[-][#][0][width][.precision][l|h], the flags in that order; f is left at the type letter.
Spec ReadSpec(const char*& f) {
  Spec spec;
  if (*f == '-') spec.left = true, ++f;
  if (*f == '#') spec.alternate = true, ++f;
  if (*f == '0') spec.zero = true, ++f;
  spec.width = ReadCount(f);
  if (*f == '.') {
    ++f;
    spec.hasPrecision = true;
    spec.precision = ReadCount(f);
  }
  if (*f == 'l') {
    spec.isLong = true;
    ++f;
  } else if (*f == 'h') {
    ++f;
  }
  return spec;
}

// One conversion of `type`; `arg` is its argument, null when none is left.
void PutConversion(Output& out, const Spec& spec, char type, const FormatArg* arg) {
  switch (type) {
    case 's': {
      const char* text =
          arg != nullptr && arg->kind == FormatArg::Kind::kText ? arg->text : nullptr;
      if (text == nullptr) text = "(null)";
      const std::size_t limit = spec.hasPrecision ? spec.precision : kFormatLimit + 1;
      Pad(out, spec, strnlen(text, limit), text);
      break;
    }
    case 'c': {
      // The low byte; a NUL is written and counted like any other character.
      const char c = static_cast<char>(
          arg != nullptr && arg->kind != FormatArg::Kind::kText ? arg->value & 0xFF : 0);
      Pad(out, spec, 1, &c);
      break;
    }
    default:
      PutInteger(out, spec, arg, type);
      break;
  }
}

// Whether a conversion of `type` takes an argument.
bool TakesArgument(char type) {
  return type == 's' || type == 'c' || type == 'd' || type == 'i' || type == 'u' || type == 'x' ||
         type == 'X';
}

}  // namespace

std::size_t FormatArgs(char* buffer, std::size_t size, const char* format,
                       std::span<const FormatArg> args) {
  if (buffer == nullptr || size == 0) return 0;
  Output out(buffer, std::min(size - 1, kFormatLimit));
  std::size_t next = 0;

  const char* f = format != nullptr ? format : "";
  while (*f != '\0' && !out.Full()) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    ++f;
    if (*f == '%') {
      out.Put('%');
      ++f;
      continue;
    }
    const Spec spec = ReadSpec(f);
    const char type = *f;
    if (type == '\0') break;  // a conversion cut off by the end of the format prints nothing
    ++f;
    if (TakesArgument(type)) {
      PutConversion(out, spec, type, next < args.size() ? &args[next++] : nullptr);
    } else {
      // An unsupported conversion, or a '%' after flags, takes no argument and prints its
      // letter.
      Pad(out, spec, 1, &type);
    }
  }
  buffer[out.Used()] = '\0';
  return out.Used();
}

}  // namespace platform
