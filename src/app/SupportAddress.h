#pragma once
// The vendor's support web page, opened from "Contact Support" and from the
// success page. A value of the build.
constexpr const wchar_t* SupportAddress = L"https://support.pathmender.example/";
