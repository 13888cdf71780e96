// Resources of module files: the 32-bit resource file format (.res) and the resource tables
// of ELF (.rsrc section holding a .res), PE (resource directory) and NE (resource table)
// modules. Module files are outside input: every offset and length is checked, and damaged
// input gives no resources rather than a partial read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A resource type or name: a number, or a name (upper-cased as the format stores it).
struct ResourceId {
  bool isNumber = true;
  std::uint16_t number = 0;
  std::u16string name;

  static ResourceId Number(std::uint16_t n) { return {true, n, {}}; }
  bool operator==(const ResourceId&) const = default;
};

inline constexpr std::uint16_t kResourceTypeDialog = 5;
inline constexpr std::uint16_t kResourceTypeString = 6;
inline constexpr std::uint16_t kResourceTypeVersion = 16;

struct Resource {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0;
  std::vector<std::uint8_t> data;

  bool operator==(const Resource&) const = default;
};

// Parses a 32-bit resource file (as llvm-rc writes it); nullopt when damaged.
std::optional<std::vector<Resource>> ParseResFile(std::span<const std::uint8_t> bytes);

// The resources of a module file (ELF, PE32, PE32+ or NE); nullopt when the file is
// missing, of another kind, or damaged. A module of a known kind that carries no resources
// gives an empty list.
std::optional<std::vector<Resource>> ReadModuleResources(const char* path);

// The same over the bytes of a whole module file.
std::optional<std::vector<Resource>> ParseModuleResources(std::span<const std::uint8_t> file);

// The first resource of that type and name, any language.
const Resource* FindResource(const std::vector<Resource>& resources, const ResourceId& type,
                             const ResourceId& name);

}  // namespace platform
