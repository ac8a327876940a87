#pragma once
// TScanProduct: one line of the results check list.
//
// Contract. The finder creates the problem and hands it to the window at
// once. The window asks GetCaption for the line's text and calls Fix once
// during the repair run, on the user-interface thread. Fix repairs what it
// can and says whether everything was repaired; what it could not repair is
// left as it was. SaveBackup writes a record of what Fix changes into the
// backup store; RestoreBackup puts a record back. A class that has no use
// for an operation leaves it to this base, which raises EAbstractCall.
#include "BackupsManagerUnit.h"

#include <cstdint>
#include <stdexcept>
#include <string>

class EAbstractCall : public std::logic_error {
public:
  explicit EAbstractCall(const char* operation) : std::logic_error(std::string("abstract call: ") + operation) {}
};

enum : int32_t { RegistryProblemKind = 1, FileProblemKind = 2 };

class TScanProduct {
public:
  TScanProduct() = default;
  virtual ~TScanProduct() = default;
  TScanProduct(const TScanProduct&) = delete;
  TScanProduct& operator=(const TScanProduct&) = delete;

  virtual bool Fix() { throw EAbstractCall("Fix"); }
  virtual bool SaveBackup(TBackupsManager&) { throw EAbstractCall("SaveBackup"); }
  virtual void RestoreBackup(TBackupsManager&, int32_t) { throw EAbstractCall("RestoreBackup"); }
  virtual std::wstring GetDescription() const { throw EAbstractCall("GetDescription"); }
  virtual std::wstring GetCaption() const { throw EAbstractCall("GetCaption"); }
  virtual std::wstring GetTypeName() const { throw EAbstractCall("GetTypeName"); }
  virtual int32_t GetKind() const { throw EAbstractCall("GetKind"); }
};
