// The module's own resource file, as the build wrote it, and its dialog templates read from
// it as a host reads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/dialog/dialog_template.h"
#include "platform/resources.h"

namespace testutil {

// The resources of the build's lorvexf.res; none when it cannot be read.
inline std::vector<platform::Resource> ModuleResources() {
  std::ifstream in(std::string(LORVEXF_BINARY_DIR) + "/resources/lorvexf.res", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto r = platform::ParseResFile(bytes);
  return r ? *r : std::vector<platform::Resource>{};
}

// Dialog template `number` of `res`, parsed; a test failure, and nothing, when it is missing
// or cannot be read.
inline std::optional<host::DialogTemplate> ModuleDialogTemplate(
    const std::vector<platform::Resource>& res, std::uint16_t number) {
  const auto* r = platform::FindResource(res, platform::ResourceId::Number(5),
                                         platform::ResourceId::Number(number));
  if (!r) {
    ADD_FAILURE() << "no dialog " << number;
    return std::nullopt;
  }
  auto t = host::ParseDialogTemplate(r->data);
  if (!t) {
    ADD_FAILURE() << "dialog " << number << ": " << t.reason();
    return std::nullopt;
  }
  return *t;
}

}  // namespace testutil
