/*
 * Gives every file finding the localized type name for files.
 */
#include "FileCheck.h"

#include "core/LanguageManager.h"

std::wstring TFileCheck::GetTypeName() const { return LangManager().Text(TTextId::File); }
