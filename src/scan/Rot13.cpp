/*
 * Shifts each ASCII letter 13 places within its case and leaves other characters as they are; for
 * example 'x' (23) becomes (23+13)%26 = 10, which is 'k'.
 */
#include "Rot13.h"

std::wstring Rot13(std::wstring_view text) {
  std::wstring result(text);
  for (auto& c : result) {
    if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(L'a' + (c - L'a' + 13) % 26);
    else if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(L'A' + (c - L'A' + 13) % 26);
  }
  return result;
}
