#include "WbemScripting_TLB.h"

#include "ReportUtils.h"
#include "common/Com.h"
#include "common/Win32Error.h"

#include <oleauto.h>
#include <wbemcli.h>

namespace {

// How long one instance may take to arrive before WMI counts as hanging.
constexpr LONG InstanceTimeout = 30000;

class TBstr {
public:
  explicit TBstr(const std::wstring& text) : FText(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  TBstr() = default;
  ~TBstr() { ::SysFreeString(FText); }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  BSTR Get() const noexcept { return FText; }
  BSTR* Receive() noexcept {
    ::SysFreeString(FText);
    FText = nullptr;
    return &FText;
  }
  std::wstring Text() const { return FText == nullptr ? std::wstring() : std::wstring(FText, ::SysStringLen(FText)); }

private:
  BSTR FText = nullptr;
};

class TVariant {
public:
  TVariant() { ::VariantInit(&FValue); }
  ~TVariant() { ::VariantClear(&FValue); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  VARIANT* Get() noexcept { return &FValue; }
  std::optional<std::wstring> Text() {
    if (FValue.vt == VT_NULL || FValue.vt == VT_EMPTY) return std::nullopt;
    TVariant text;
    if (FAILED(::VariantChangeType(text.Get(), &FValue, 0, VT_BSTR))) return std::wstring();
    return std::wstring(text.FValue.bstrVal, ::SysStringLen(text.FValue.bstrVal));
  }

private:
  VARIANT FValue;
};

}  // namespace

void EnumerateWmiInstances(const std::wstring& className, const TWmiProperty& visit) {
  const TComApartment apartment;
  TComPtr<IWbemLocator> locator;
  CheckResult(
      ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.ReceiveVoid()),
      L"CoCreateInstance(WbemLocator)", className);
  TComPtr<IWbemServices> services;
  const TBstr space(L"\\\\.\\root\\CIMV2");
  CheckResult(locator->ConnectServer(space.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Receive()),
              L"IWbemLocator::ConnectServer", L"root\\CIMV2");
  // Without impersonation a process that did not set COM security up itself may be refused.
  ::CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  TComPtr<IEnumWbemClassObject> instances;
  const TBstr name(className);
  CheckResult(services->CreateInstanceEnum(name.Get(), WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, nullptr,
                                           instances.Receive()),
              L"IWbemServices::CreateInstanceEnum", className);
  for (size_t index = 0;; ++index) {
    TComPtr<IWbemClassObject> instance;
    ULONG returned = 0;
    const HRESULT next = instances->Next(InstanceTimeout, 1, instance.Receive(), &returned);
    if (next == WBEM_S_TIMEDOUT) throw EReportError(L"WMI did not answer in time");
    CheckResult(next, L"IEnumWbemClassObject::Next", className);
    if (returned == 0) return;
    CheckResult(instance->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY), L"IWbemClassObject::BeginEnumeration", className);
    for (;;) {
      TBstr property;
      TVariant value;
      const HRESULT got = instance->Next(0, property.Receive(), value.Get(), nullptr, nullptr);
      CheckResult(got, L"IWbemClassObject::Next", className);
      if (got == WBEM_S_NO_MORE_DATA) break;
      visit(index, property.Text(), value.Text());
    }
    instance->EndEnumeration();
  }
}
