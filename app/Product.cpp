/*
 * Gives the product name its one definition, with external linkage.
 */
#include "app/Product.h"

namespace qs {
extern const char* const kProductName;
const char* const kProductName = "Quillsend";
}  // namespace qs
