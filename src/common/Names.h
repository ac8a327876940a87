#pragma once
// Names as the file system and the registry compare them: ordinally,
// without regard to letter case.
#include <string>
#include <string_view>

bool SameName(std::wstring_view a, std::wstring_view b);
// Whether the name begins with the prefix, compared so.
bool StartsWithName(std::wstring_view name, std::wstring_view prefix);
// Whether the name ends with the suffix, compared so.
bool EndsWithName(std::wstring_view name, std::wstring_view suffix);
// Whether the text holds the part anywhere, compared so; an empty part is in every text.
bool HoldsName(std::wstring_view text, std::wstring_view part);
// The name in upper case as the system folds it: equal names give equal texts.
std::wstring UpperCaseName(std::wstring name);
// The name in lower case as the system folds it, for texts that show names so.
std::wstring LowerCaseName(std::wstring name);
