#pragma once
// Text to the console program's standard output and error: UTF-16 to a
// console window, UTF-8 bytes to a pipe or file.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

void WriteOutput(std::wstring_view text);
void WriteError(std::wstring_view text);

// Registry names are any UTF-16, lone surrogates too, which no UTF-8 text,
// and so no nlohmann::json string, can hold. Every string of a value given to
// DumpJson is made by ToJsonString; DumpJson writes a lone surrogate as its
// escape \udxxx (lowercase hex digits) and everything else as nlohmann does,
// so that reading the JSON gives back the UTF-16 exactly.
std::string ToJsonString(std::wstring_view text);
// The text a ToJsonString result was made from.
std::wstring FromJsonString(std::string_view carried);
std::wstring DumpJson(const nlohmann::ordered_json& value);
