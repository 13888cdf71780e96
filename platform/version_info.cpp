// Version blocks: validation of the whole tree, and lookups along a path of keys.
#include "platform/version_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/ansi.h"
#include "platform/byte_reader.h"
#include "platform/cp1252.h"
#include "platform/resources.h"

namespace platform {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view kRootKey = "VS_VERSION_INFO";
// Real blocks nest four deep (root, StringFileInfo, language table, string).
constexpr int kMaxDepth = 16;

enum class Layout { k32, k16 };

struct Node {
  std::uint64_t end = 0;   // one past the node's last byte
  std::uint16_t type = 0;  // 32-bit layout only: 1 text, 0 binary
  std::uint16_t valueLength = 0;
  std::string key;  // code page 1252
  std::uint64_t valueAt = 0;
  std::uint64_t valueBytes = 0;
  std::uint64_t childrenAt = 0;
};

// The node at `at`, which must end by `limit`. Offsets count from the start of the block,
// which the resource places on a DWORD boundary.
std::optional<Node> ReadNode(Bytes block, std::uint64_t at, std::uint64_t limit, Layout layout) {
  const auto length = LoadU16(block, at);
  const auto valueLength = LoadU16(block, at + 2);
  if (!length || !valueLength || !RangeFits(at, *length, limit)) return std::nullopt;
  Node node;
  node.end = at + *length;
  node.valueLength = *valueLength;
  const Bytes own = block.first(static_cast<std::size_t>(node.end));

  std::uint64_t pos = at + 4;
  if (layout == Layout::k32) {
    const auto type = LoadU16(own, pos);
    if (!type) return std::nullopt;
    node.type = *type;
    pos += 2;
    std::u16string key;
    for (;;) {
      const auto c = LoadU16(own, pos);
      if (!c) return std::nullopt;  // no NUL inside the node
      pos += 2;
      if (*c == 0) break;
      key.push_back(static_cast<char16_t>(*c));
    }
    node.key = Utf16ToCp1252(key);
  } else {
    for (;;) {
      const auto c = LoadU8(own, pos);
      if (!c) return std::nullopt;
      ++pos;
      if (*c == 0) break;
      node.key.push_back(static_cast<char>(*c));
    }
  }

  const bool text = layout == Layout::k32 && node.type == 1;
  node.valueBytes = text ? std::uint64_t{node.valueLength} * 2 : node.valueLength;
  // The padding after the key may be cut off at the node's end when no value follows.
  node.valueAt = std::min(*AlignUp4(pos), node.end);
  if (node.valueBytes > node.end - node.valueAt) {
    // Some compilers count a text value in bytes; a text is ended by its NUL anyway.
    if (!text) return std::nullopt;
    node.valueBytes = node.end - node.valueAt;
  }
  node.childrenAt = std::min(*AlignUp4(node.valueAt + node.valueBytes), node.end);
  return node;
}

std::optional<Layout> DetectLayout(Bytes block) {
  const auto matchesAt = [&](std::uint64_t at, std::uint64_t step) {
    for (std::size_t i = 0; i <= kRootKey.size(); ++i) {
      const char want = i < kRootKey.size() ? kRootKey[i] : '\0';
      const auto c = LoadU8(block, at + i * step);
      if (!c || *c != static_cast<std::uint8_t>(want)) return false;
      if (step == 2 && LoadU8(block, at + i * step + 1) != std::uint8_t{0}) return false;
    }
    return true;
  };
  if (matchesAt(6, 2)) return Layout::k32;
  if (matchesAt(4, 1)) return Layout::k16;
  return std::nullopt;
}

// Calls visit(child) for each child of `parent`; false when a child is damaged or the visit
// says so. Every child must have a nonzero length, so the walk always moves on.
template <class Visit>
bool ForEachChild(Bytes block, const Node& parent, Layout layout, Visit&& visit) {
  std::uint64_t pos = parent.childrenAt;
  while (pos < parent.end) {
    const auto child = ReadNode(block, pos, parent.end, layout);
    if (!child || child->end == pos) return false;
    if (!visit(*child)) return false;
    pos = *AlignUp4(child->end);
  }
  return true;
}

bool CheckTree(Bytes block, const Node& node, Layout layout, int depth) {
  if (depth > kMaxDepth) return false;
  return ForEachChild(block, node, layout, [&](const Node& child) {
    return CheckTree(block, child, layout, depth + 1);
  });
}

std::optional<std::pair<Node, Layout>> ReadRoot(Bytes block) {
  const auto layout = DetectLayout(block);
  if (!layout) return std::nullopt;
  const auto root = ReadNode(block, 0, block.size(), *layout);
  if (!root || root->key != kRootKey) return std::nullopt;
  return std::make_pair(*root, *layout);
}

bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToUpperAnsi(static_cast<unsigned char>(x)) ==
                  ToUpperAnsi(static_cast<unsigned char>(y));
         });
}

// The sound version block of a module file, or nullopt.
std::optional<std::vector<std::uint8_t>> ReadVersionBlock(const char* path) {
  const auto resources = ReadModuleResources(path);
  if (!resources) return std::nullopt;
  const Resource* r =
      FindResource(*resources, ResourceId::Number(kResourceTypeVersion), ResourceId::Number(1));
  if (r == nullptr) return std::nullopt;
  const auto length = LoadU16(r->data, 0);
  if (!length || *length > r->data.size()) return std::nullopt;
  std::vector<std::uint8_t> block(r->data.begin(), r->data.begin() + *length);
  if (!IsVersionBlock(block)) return std::nullopt;
  return block;
}

}  // namespace

bool IsVersionBlock(Bytes block) {
  const auto root = ReadRoot(block);
  return root && CheckTree(block, root->first, root->second, 0);
}

std::uint32_t GetFileVersionInfoSize(const char* path) {
  const auto block = ReadVersionBlock(path);
  return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool GetFileVersionInfo(const char* path, std::span<std::uint8_t> out) {
  const auto block = ReadVersionBlock(path);
  if (!block || block->size() > out.size()) return false;
  std::copy(block->begin(), block->end(), out.begin());
  return true;
}

std::optional<VersionValue> VerQueryValue(Bytes block, const char* subBlock) {
  const auto root = ReadRoot(block);
  if (!root || subBlock == nullptr) return std::nullopt;
  const Layout layout = root->second;
  Node node = root->first;

  std::vector<std::string_view> path;
  for (std::string_view rest = subBlock; !rest.empty();) {
    const std::size_t cut = std::min(rest.find('\\'), rest.size());
    if (cut > 0) path.push_back(rest.substr(0, cut));
    rest.remove_prefix(std::min(cut + 1, rest.size()));
  }
  for (std::string_view key : path) {
    std::optional<Node> found;
    const bool sound = ForEachChild(block, node, layout, [&](const Node& child) {
      if (SameKey(child.key, key)) found = child;
      return !found;  // stop at the first match
    });
    (void)sound;  // damage after the match does not matter to this lookup
    if (!found) return std::nullopt;
    node = *found;
  }

  VersionValue value;
  const Bytes bytes = block.subspan(static_cast<std::size_t>(node.valueAt),
                                    static_cast<std::size_t>(node.valueBytes));
  // The 16-bit layout has no type word: the values under StringFileInfo are its texts.
  value.isText = layout == Layout::k32 ? node.type == 1
                                       : path.size() == 3 && SameKey(path[0], "StringFileInfo");
  if (!value.isText) {
    value.bytes = bytes;
    value.length = static_cast<std::uint32_t>(bytes.size());
    return value;
  }
  if (layout == Layout::k32) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(*LoadU16(bytes, i));
      if (c == 0) break;
      text.push_back(c);
    }
    value.text = Utf16ToCp1252(text);
  } else {
    const auto nul = std::find(bytes.begin(), bytes.end(), 0);
    value.text.assign(bytes.begin(), nul);
  }
  value.length = node.valueLength == 0 ? 0 : static_cast<std::uint32_t>(value.text.size() + 1);
  return value;
}

}  // namespace platform
