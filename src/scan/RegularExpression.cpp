/*
 * Wraps the PCRE2 16-bit library: the constructor compiles the pattern, tries JIT compilation and
 * allocates match data sized from the pattern. Match runs from offset zero and turns the output
 * vector into start and length pairs that TRegexMatch reads back as views into the subject. The
 * compiled code and match data live together in TCompiled and are freed by its destructor. Every
 * Match call writes into that one match data block.
 */
#include "RegularExpression.h"

#include <pcre2.h>

static_assert(sizeof(wchar_t) == sizeof(PCRE2_UCHAR16), "UTF-16 text is matched in place");

struct TRegex::TCompiled {
  pcre2_code* Code = nullptr;
  pcre2_match_data* MatchData = nullptr;
  ~TCompiled() {
    pcre2_match_data_free(MatchData);
    pcre2_code_free(Code);
  }
};

std::wstring_view TRegexMatch::Group(size_t index) const {
  // Match stores a group that took no part with start PCRE2_UNSET, so it yields an empty view,
  // like an index past the end.
  if (index >= FGroups.size() || FGroups[index].first == PCRE2_UNSET) return {};
  return FSubject.substr(FGroups[index].first, FGroups[index].second);
}

TRegex::TRegex(std::wstring_view pattern, uint32_t options) : FCompiled(std::make_unique<TCompiled>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  FCompiled->Code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
  if (FCompiled->Code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, 256);
    std::wstring text;
    // The message is copied one code unit at a time up to its terminating zero.
    for (const PCRE2_UCHAR* c = message; *c != 0; ++c) text += static_cast<wchar_t>(*c);
    throw ERegexError(L"pattern error at " + std::to_wstring(offset) + L": " + text);
  }
  // Without a JIT on this platform matching falls back to the interpreter.
  pcre2_jit_compile(FCompiled->Code, PCRE2_JIT_COMPLETE);
  FCompiled->MatchData = pcre2_match_data_create_from_pattern(FCompiled->Code, nullptr);
  if (FCompiled->MatchData == nullptr) throw ERegexError(L"out of memory for match data");
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

std::optional<TRegexMatch> TRegex::Match(std::wstring_view subject) const {
  const int result = pcre2_match(FCompiled->Code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                                 FCompiled->MatchData, nullptr);
  if (result == PCRE2_ERROR_NOMATCH) return std::nullopt;
  // Any other negative result is an error, not a miss.
  if (result < 0) throw ERegexError(L"match error " + std::to_wstring(result));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FCompiled->MatchData);
  const uint32_t count = pcre2_get_ovector_count(FCompiled->MatchData);
  std::vector<std::pair<size_t, size_t>> groups;
  for (uint32_t i = 0; i < count; ++i) {
    // A group that took no part keeps PCRE2_UNSET as its start and 0 as its length.
    if (ovector[2 * i] == PCRE2_UNSET)
      groups.emplace_back(PCRE2_UNSET, 0);
    else
      groups.emplace_back(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
  }
  return TRegexMatch(subject, std::move(groups));
}
