#pragma once
// The running processes and their program files.
#include "WinApi.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Told why a step failed, in words for a log.
using TProcessFailure = std::function<void(const std::wstring&)>;

// Every process ID, however many there are; empty when the system does not tell.
std::optional<std::vector<DWORD>> ProcessIds(const TProcessFailure& failed = {});
// The program file of the process: its first module, or where that cannot
// be read (a process of the other bitness, a protected one) the image path
// the system keeps; empty when neither can be had.
std::wstring ProcessProgramFile(DWORD id, const TProcessFailure& failed = {});
