#pragma once

namespace qs {
// The product's name as users see it; data folders and the log are named after it.
extern const char* const kProductName;
}  // namespace qs
