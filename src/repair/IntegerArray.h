#pragma once
// An ordered, growable list of 32-bit signed integers; the process
// utilities carry process IDs in it.
#include <cstdint>
#include <vector>

class TIntegerArray {
public:
  void Add(int32_t value) { FItems.push_back(value); }
  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // Raises EInternalError for an index outside the list.
  int32_t Get(int32_t index) const;

private:
  std::vector<int32_t> FItems;
};
