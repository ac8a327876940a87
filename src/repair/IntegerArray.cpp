#include "IntegerArray.h"

#include <stdexcept>
#include <string>

int32_t TIntegerArray::Get(int32_t index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("TIntegerArray index " + std::to_string(index) + " outside 0.." + std::to_string(Count()));
  return FItems[static_cast<size_t>(index)];
}
