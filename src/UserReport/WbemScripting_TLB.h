#pragma once
// Instances of a WMI class of the local computer, read through WMI's COM
// interfaces on the calling thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Told each property of each instance, in the order WMI gives them; the
// value as text, empty when it is null.
using TWmiProperty =
    std::function<void(size_t instance, const std::wstring& name, const std::optional<std::wstring>& value)>;

// Every instance of the class in root\CIMV2. Raises EComError when a call of
// WMI fails, EReportError when it does not answer within its time-out.
void EnumerateWmiInstances(const std::wstring& className, const TWmiProperty& visit);
