// The list of users online on the BBS, kept current from host broadcasts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <span>

// One host record for an online user, stored as the whole 113 bytes received.
struct OnlineUserEntry {
  static constexpr std::size_t kSize = 113;
  std::array<std::uint8_t, kSize> bytes{};

  std::uint32_t id() const;          // bytes 0..3, little-endian
  std::uint32_t userNumber() const;  // bytes 4..7, little-endian
  std::uint8_t node() const;         // byte 8
};

class OnlineUserList {
 public:
  // Copies one 113-byte record to the front. Returns false (and changes nothing) when no
  // memory can be had for it.
  bool PushFront(std::span<const std::uint8_t, OnlineUserEntry::kSize> record) noexcept;
  // Removes the entry nearest the front whose id matches; false when none has it.
  bool RemoveFirst(std::uint32_t id) noexcept;
  void Clear() noexcept;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::list<OnlineUserEntry> entries_;
};
