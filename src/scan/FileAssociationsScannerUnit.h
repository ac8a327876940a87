#pragma once
// File types and programmatic identifiers under HKEY_CLASSES_ROOT (their
// icon, by file or by class, and the value names of their verbs), the
// shell's MUI cache and the Windows Installer lists.
#include "Scanners.h"

class TFileAssociationsScanner : public TScanner {
public:
  void Scan() override;

private:
  void ScanTypes();
  // The class identifier an icon text is, braces included, when the whole
  // text (trimmed) is one; such an icon is the class's, found by its key.
  std::optional<std::wstring> ClassReference(const std::wstring& icon) const;

  TRegex FBracePattern{LR"(\{[\w-]+\})"};
};
