/*
 * Reads one element, raising EInternalError with the valid range for any index below zero or at
 * Count() or beyond.
 */
#include "IntegerArray.h"

#include "common/Win32Error.h"

#include <string>

int32_t TIntegerArray::Get(int32_t index) const {
  if (index < 0 || index >= Count())
    throw EInternalError(L"TIntegerArray index " + std::to_wstring(index) + L" outside 0.." + std::to_wstring(Count()));
  return FItems[static_cast<size_t>(index)];
}
