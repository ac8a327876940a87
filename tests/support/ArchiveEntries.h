#pragma once
// A support request's archive read back with minizip, as a support
// engineer's tool would read it.
#include <optional>
#include <string>
#include <vector>

// The password the archives are encrypted with, as the support team has it.
inline constexpr const char* ArchivePasswordForTests = "K#d4pLmz";

struct TArchiveEntry {
  std::string Name;
  int Method = 0;
  bool Encrypted = false;
  std::optional<std::string> Content;  // empty when it did not unpack with the password
};

// Every entry in the archive's order; none when it does not open.
std::vector<TArchiveEntry> ReadArchive(const std::wstring& path, const char* password);
