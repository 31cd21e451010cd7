// The memo as text outside (app/memo_text.h) under the names the tool's
// commands use.
#pragma once

#include "app/memo_text.h"

namespace kestrel::tool {

using app::kMemoRowWidth;
using app::memo_lines_to_rows;
using app::memo_rows_to_lines;

}  // namespace kestrel::tool
