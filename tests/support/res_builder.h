// Writes 32-bit .res files for tests: the empty marker entry, then one entry per resource.
#pragma once

#include <vector>

#include "platform/resources.h"
#include "support/byte_builder.h"

inline void AddResId(ByteBuilder& b, const platform::ResourceId& id) {
  if (id.isNumber) {
    b.U16(0xFFFF);
    b.U16(id.number);
  } else {
    b.Text16(id.name);
  }
}

inline void AddResEntry(ByteBuilder& b, const platform::Resource& r) {
  const std::size_t start = b.Size();
  b.U32(static_cast<std::uint32_t>(r.data.size()));  // DataSize
  const std::size_t headerSize = b.U32(0);           // HeaderSize, filled in below
  AddResId(b, r.type);
  AddResId(b, r.name);
  b.Align(4);
  b.U32(0);           // DataVersion
  b.U16(0x1030);      // MemoryFlags: moveable, pure, discardable
  b.U16(r.language);  // LanguageId
  b.U32(0);           // Version
  b.U32(0);           // Characteristics
  b.Put32(headerSize, static_cast<std::uint32_t>(b.Size() - start));
  b.Append(r.data);
  b.Align(4);
}

inline std::vector<std::uint8_t> MakeResFile(const std::vector<platform::Resource>& resources) {
  ByteBuilder b;
  AddResEntry(b, {platform::ResourceId::Number(0), platform::ResourceId::Number(0), 0, {}});
  for (const auto& r : resources) AddResEntry(b, r);
  return b.bytes;
}
