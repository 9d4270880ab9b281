// The double ends of the library's calls, where the library's code names them.
#pragma once

#include "runtime/runtime.h"

namespace kalk {

using Runtime::FromDouble;
using Runtime::RoundToDouble;
using Runtime::RoundToDoubleUnguarded;

}  // namespace kalk
