#pragma once
// The Software key of every profile loaded under HKEY_USERS, without the
// users' classes keys.
#include "Scanners.h"

class THKUScanner : public TScanner {
public:
  void Scan() override;
};
