#pragma once
// A compiled PCRE2 pattern over UTF-16 text, matched with the JIT where the
// platform has one. One object serves one thread at a time.
#include "common/Win32Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A pattern that does not compile or a match the library gave up on.
class ERegexError : public EUserError {
public:
  using EUserError::EUserError;
};

// The groups of one match, as views into the matched text.
class TRegexMatch {
public:
  TRegexMatch(std::wstring_view subject, std::vector<std::pair<size_t, size_t>> groups)
      : FSubject(subject), FGroups(std::move(groups)) {}
  // Group 0 is the whole match; an unset or unknown group is empty.
  std::wstring_view Group(size_t index) const;
  size_t Start(size_t index) const { return index < FGroups.size() ? FGroups[index].first : 0; }

private:
  std::wstring_view FSubject;
  std::vector<std::pair<size_t, size_t>> FGroups;  // start, length
};

class TRegex {
public:
  // Options are PCRE2 compile options (PCRE2_CASELESS, PCRE2_MULTILINE, ...).
  explicit TRegex(std::wstring_view pattern, uint32_t options = 0);
  ~TRegex();
  TRegex(TRegex&&) noexcept;
  TRegex& operator=(TRegex&&) noexcept;

  // The first match at or after the start of the text.
  std::optional<TRegexMatch> Match(std::wstring_view subject) const;

private:
  struct TCompiled;
  std::unique_ptr<TCompiled> FCompiled;
};
