#pragma once

#include "base/utf8.hpp"

#include <string_view>

namespace telmor::util {

using ::telmor::is_valid_utf8;

}  // namespace telmor::util
