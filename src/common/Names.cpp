/*
 * Compares and case-folds names through the system's ordinal, case-insensitive calls. The prefix
 * and suffix tests cut the name to the other's length and then ask SameName, so every comparison
 * follows one rule.
 */
#include "Names.h"

#include "WinApi.h"

bool SameName(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool StartsWithName(std::wstring_view name, std::wstring_view prefix) {
  return name.size() >= prefix.size() && SameName(name.substr(0, prefix.size()), prefix);
}

bool EndsWithName(std::wstring_view name, std::wstring_view suffix) {
  return name.size() >= suffix.size() && SameName(name.substr(name.size() - suffix.size()), suffix);
}

// An empty part answers true before FindStringOrdinal is asked; any other part needs a found
// position of 0 or more, since the call gives -1 when the part is absent.
bool HoldsName(std::wstring_view text, std::wstring_view part) {
  return part.empty() || ::FindStringOrdinal(FIND_FROMSTART, text.data(), static_cast<int>(text.size()), part.data(),
                                              static_cast<int>(part.size()), TRUE) >= 0;
}

std::wstring UpperCaseName(std::wstring name) {
  ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

std::wstring LowerCaseName(std::wstring name) {
  ::CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}
