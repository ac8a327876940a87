#pragma once
// The extra file of a key record, which holds what the hive file lacks.
#include "KeyTree.h"

#include <string>
#include <string_view>

// The extra file of a key record: little-endian, "PMKX", format 2, the key
// count, then per key its path, flags (1: volatile), access list, and for a
// volatile key its values (name, type, data) and its class name; every text
// as a 32-bit count of UTF-16 units and the units, every byte block as a
// 32-bit size and the bytes. Format 1, read too, is the same without the
// class names.
std::string EncodeKeyExtra(const TKeyTree& tree);
// Raises EUserError, saying what is wrong, when the bytes are not such a file.
TKeyTree DecodeKeyExtra(std::string_view bytes);
