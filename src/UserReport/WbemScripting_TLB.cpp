/*
 * Enumerates every instance of a named WMI class in the local root\CIMV2 namespace and hands each
 * non-system property to a callback as name and text value. The work runs in a fixed chain:
 * locator, then services connection, then a proxy blanket on that connection, then an instance
 * enumerator. Each instance is fetched one at a time and its properties are walked before the next
 * is asked for. Failures are turned into exceptions.
 */
#include "WbemScripting_TLB.h"

#include "ReportUtils.h"
#include "common/Com.h"
#include "common/Win32Error.h"

#include <oleauto.h>
#include <wbemcli.h>

namespace {

// How long one instance may take to arrive before WMI counts as hanging.
constexpr LONG InstanceTimeout = 30000;

}  // namespace

void EnumerateWmiInstances(const std::wstring& className, const TWmiProperty& visit) {
  // Kept alive to the end of the function, so the apartment outlasts every COM pointer declared
  // after it.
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
  // Numbers instances from 0 in the order WMI returns them; this is the `instance` argument the
  // callback receives.
  for (size_t index = 0;; ++index) {
    TComPtr<IWbemClassObject> instance;
    ULONG returned = 0;
    const HRESULT next = instances->Next(InstanceTimeout, 1, instance.Receive(), &returned);
    if (next == WBEM_S_TIMEDOUT) throw EReportError(L"WMI did not answer in time");
    CheckResult(next, L"IEnumWbemClassObject::Next", className);
    // At the end Next returns WBEM_S_FALSE, a success code, with nothing returned, so the end is
    // judged by the count.
    if (returned == 0) return;
    // WBEM_FLAG_NONSYSTEM_ONLY leaves out the double-underscore system properties.
    CheckResult(instance->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY), L"IWbemClassObject::BeginEnumeration", className);
    for (;;) {
      TBstr property;
      TVariant value;
      const HRESULT got = instance->Next(0, property.Receive(), value.Get(), nullptr, nullptr);
      CheckResult(got, L"IWbemClassObject::Next", className);
      // WBEM_S_NO_MORE_DATA is a success code, so it reaches this test after the check.
      if (got == WBEM_S_NO_MORE_DATA) break;
      visit(index, property.Text(), value.Text());
    }
    instance->EndEnumeration();
  }
}
