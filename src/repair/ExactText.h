#pragma once
// Text that must come back exactly (key paths, value names that may hold
// any UTF-16) in files of plain ASCII lines: the backup store's "Exact..."
// keys and the access-list journal.
#include <optional>
#include <string>
#include <string_view>

// The exact-text encoding of the "Exact..." keys: every UTF-16 code unit
// from '!' to '~' except '%' stands for itself, every other one (blanks,
// control characters, non-ASCII letters, lone surrogates, '%') is written as
// '%' and four upper-case hexadecimal digits. The result has no blank, no
// control character and no character outside ASCII.
std::wstring EscapeExact(std::wstring_view text);
// The reverse; empty when the text is not in that encoding.
std::optional<std::wstring> UnescapeExact(std::wstring_view text);
