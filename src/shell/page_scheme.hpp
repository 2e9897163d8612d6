#pragma once
// Serves the embedded page under "halvern://app/...": each answer is the decompressed file,
// with its content type and, for HTML, the Content-Security-Policy header.

#include <webkit2/webkit2.h>

#include <span>

#include "src/shell/embedded_files.hpp"

namespace halvern {

void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files);

}  // namespace halvern
